// Runs measurement revision B's arithmetic over a fixed set of inputs and
// prints a digest of every result, bit for bit: the logarithm, the dead-time
// inversion on both branches and across the flat top of its peak, and whole
// cycles from windows as the tick closes them (background, steps, the peak,
// beyond it, overload, merged windows, the slow clock). Built for the host
// and for the Cortex-M3; the two outputs must be the same text.
#include <stdio.h>

#include "board/board.h"
#include "display/link.h"
#include "measure/dose.h"
#include "measure/fixftoa.h"
#include "measure/history.h"
#include "measure/measurement.h"
#include "probe_common.h"
#include "rev_b/calibration.h"
#include "rev_b/dead_time.h"
#include "rev_b/estimate.h"
#include "rev_b/windows.h"
#include "shared.h"

using namespace probe;

namespace {

// ------------------------------------------------------------ logarithm
void logOf(Digest& d, double x)
{
    d.dword(bitsOf(naturalLog(x)));
    d.items++;
}

void logArea()
{
    Digest d;
    // Every power of two from 2^-60 to 2^60 and one ulp either side: the
    // reduction's steps by halving and doubling.
    for (int e = -60; e <= 60; e++) {
        double p = 1.0;
        for (int i = 0; i < (e < 0 ? -e : e); i++) {
            p = e < 0 ? p * 0.5 : p * 2.0;
        }
        uint64_t u = bitsOf(p);
        logOf(d, fromBits64(u - 1));
        logOf(d, p);
        logOf(d, fromBits64(u + 1));
    }
    // Around the reduction's bounds, sqrt(2) and sqrt(1/2), a few ulps.
    const uint64_t bounds[] = {bitsOf(1.4142135623730951), bitsOf(0.7071067811865476)};
    for (uint64_t b : bounds) {
        for (int k = -8; k <= 8; k++) {
            logOf(d, fromBits64(b + (uint64_t)(int64_t)k));
        }
    }
    // Random mantissas over exponents 2^-40 .. 2^40.
    for (int i = 0; i < 40000; i++) {
        uint64_t mantissa = ((uint64_t)(lcg() & 0xFFFFFu) << 32) | lcg();
        uint64_t exponent = (uint64_t)(1023 - 40 + (int)(lcg() % 81));
        logOf(d, fromBits64((exponent << 52) | mantissa));
    }
    report("log", d);
    const double shown[] = {2.0, 10.0, 0.5, 1e-6, 12560.0};
    printf(" ");
    for (double x : shown) {
        uint64_t u = bitsOf(naturalLog(x));
        printf(" %08lx%08lx", (unsigned long)(uint32_t)(u >> 32), (unsigned long)(uint32_t)u);
    }
    printf("\n");
}

// ------------------------------------------------------------ dead time
constexpr double saturated = 1.0 / pulseWidthSeconds * 1000.0;
// The input's highest taken rate, 1 / (e tau), at the detector's 1 / tau.
const double peakTaken = 0.36787944117144233 / pulseWidthSeconds;

void ratesOf(Digest& d, double taken)
{
    double below = -1, above = -1;
    detectorRates(taken, saturated, &below, &above);
    d.dword(bitsOf(below));
    d.dword(bitsOf(above));
    d.dword(bitsOf(busyAt(taken, below)));
    d.dword(bitsOf(busyAt(taken, above)));
    d.items++;
}

// Both branches from nothing taken to past the peak (14715 a second), in
// even steps and at random.
void ratesArea()
{
    Digest d;
    for (int k = 0; k <= 4100; k++) {
        ratesOf(d, k * 37 / 10.0);
    }
    for (int i = 0; i < 20000; i++) {
        ratesOf(d, (double)(lcg() % 15000000u) / 1000.0);
    }
    report("rates", d);
    double below, above;
    detectorRates(1256.0, saturated, &below, &above);
    printf("  1256 taken: %lu below, %lu above (counts a second)\n", (unsigned long)below, (unsigned long)above);
}

// The flat top: a few thousand ulps of the taken rate either side of the
// peak, where the two branches meet and Newton's steps are held in their
// bracket.
void peakArea()
{
    Digest d;
    uint64_t top = bitsOf(peakTaken);
    for (int k = -3000; k <= 3000; k++) {
        ratesOf(d, fromBits64(top + (uint64_t)(int64_t)(k * 64)));
    }
    report("peak", d);
}

// ------------------------------------------------------------ whole cycles
Digest cycleDigest;
char buffer[commandBufferSize];
char numStr[6];
tWindow nextWindow;

void addState(Digest& d)
{
    d.word(cps);
    d.word(sigma);
    d.word(bitsOf(emaCPS));
    d.word(bitsOf(emaCPSMin));
    d.word(bitsOf(emaBusy));
    d.word(bitsOf(emaBusyMin));
    d.word(bitsOf(detectorCPS));
    d.word(bitsOf(doseRate));
    d.word(bitsOf(doseRateMin));
    d.dword(bitsOf(doseSum));
    d.word(bitsOf(integDose));
    d.word((isOverload ? 1u : 0u) | (isOverloadMin ? 2u : 0u));
    d.word(ringHead);
    d.word(scaleFactor);
}

// The measuring half of the firmware's cycle, as the firmware runs it, on
// one window: the cycle waits for it, and the stub of spinPoint closes it.
void cycle(uint32_t pulses, uint16_t ticks, uint16_t lowTicks, uint8_t seconds = 1)
{
    nextWindow.pulses = pulses;
    nextWindow.ticks = ticks;
    nextWindow.lowTicks = lowTicks;
    nextWindow.seconds = seconds;
    measureAndShow(buffer, numStr);
    addState(cycleDigest);
    cycleDigest.items++;
}

// A window of about `mean` counts with integer noise of about its square root.
uint32_t noisy(uint32_t mean)
{
    uint32_t spread = 2 * isqrt(mean) + 1;
    return mean + lcg() % spread - spread / 2;
}

// A detector rate as a window of 100 ticks sees it: the counts the input
// takes of it, n exp(-n tau), and the ticks that find the line low,
// 1 - exp(-n tau) of them (worked out beforehand: the probe's inputs are
// integers).
struct Level {
    uint32_t detector, taken;
    uint16_t lowTicks;
};

void steady(const Level& l, int windows)
{
    for (int c = 0; c < windows; c++) {
        cycle(noisy(l.taken), 100, l.lowTicks);
    }
}

void showState(const char* name)
{
    char rate[6];
    char avg[6];
    char dose[6];
    fixftoa(doseRate, rate);
    fixftoa(doseRateMin, avg);
    fixftoa(integDose, dose);
    printf("  after %-10s cps %u rate %s (%08lx) avg %s dose %s %s\n", name, (unsigned)cps, rate,
           (unsigned long)bitsOf(doseRate), avg, dose, isOverload ? "OVER" : "");
}

// One continuous session: background, steps up the range to its top and
// beyond the input's peak, an input held low for good, the way back, late
// cycles whose windows merged, a stretch in the menu, and a slow clock.
void cycleArea()
{
    sink = &cycleDigest;
    tickTimerCycles = 320000;
    secondTimerCycles = 32000000;
    for (int c = 0; c < 300; c++) {
        cycle(noisy(15), 100, 0);
    }
    showState("background");
    static const Level levels[] = {{0, 0, 0},         {1, 0, 0},          {38, 37, 0},
                                   {151, 150, 0},     {1256, 1217, 3},    {12560, 9175, 26},
                                   {40000, 14715, 63}, {60000, 13387, 77}, {125600, 5436, 95},
                                   {200000, 1347, 99}};
    for (const Level& l : levels) {
        steady(l, 60);
    }
    showState("steps");
    for (int c = 0; c < 30; c++) {
        cycle(0, 100, 100);
    }
    showState("held low");
    steady(levels[8], 10);
    steady(Level{15, 15, 0}, 200);
    showState("back");
    for (int c = 0; c < 200; c++) {
        // The random inputs drawn one statement at a time: the order in
        // which a call's arguments are evaluated is the compiler's.
        uint8_t s = (uint8_t)(c % 10 == 9 ? 2 + c % 20 / 10 : 1);
        uint32_t pulses = noisy(400) * s;
        uint16_t low = (uint16_t)(lcg() % 3);
        cycle(pulses, (uint16_t)(100 * s), low, s);
    }
    inMenu = true;
    for (int c = 0; c < 60; c++) {
        uint32_t pulses = lcg() % 1000;
        uint16_t low = (uint16_t)(lcg() % 5);
        cycle(pulses, 100, low);
    }
    inMenu = false;
    showState("late, menu");
    // The reset oscillator: 524 x 40 timer clocks a tick, 2097152 a second,
    // so that a second is 100 or 101 ticks.
    tickTimerCycles = 20960;
    secondTimerCycles = 2097152;
    isClockFault = true;
    for (int c = 0; c < 100; c++) {
        cycle(noisy(15), (uint16_t)(c % 20 == 19 ? 101 : 100), 0);
    }
    isClockFault = false;
    showState("slow clock");
    sink = nullptr;
    report("cycle", cycleDigest);
}

// An hour at 1 uSv/h: the dose summed in double.
void doseArea()
{
    Digest d;
    tickTimerCycles = 320000;
    secondTimerCycles = 32000000;
    for (int c = 0; c < 3600; c++) {
        cycle(126, 100, 0);
        if (c % 64 == 0) {
            d.dword(bitsOf(doseSum));
        }
    }
    d.dword(bitsOf(doseSum));
    d.items = 3600;
    report("dose", d);
    char s[6];
    fixftoa(integDose, s);
    printf("  an hour at 126 counts a second adds up to %s uSv\n", s);
}

}  // namespace

// The tick, as far as the cycle sees it: the window it waits for closes.
void spinPoint(void)
{
    volatile tWindow& w = closedWindows[windowsClosed % windowSlots];
    w.pulses = nextWindow.pulses;
    w.ticks = nextWindow.ticks;
    w.lowTicks = nextWindow.lowTicks;
    w.seconds = nextWindow.seconds;
    windowsClosed = (uint8_t)(windowsClosed + 1);
}

int main()
{
    printf("orvane arithmetic digest, measurement revision B\n");
    logArea();
    ratesArea();
    peakArea();
    cycleArea();
    doseArea();
    fixftoaArea();
    sampleArea();
    scaleArea();
    printf("end\n");
    return 0;
}
