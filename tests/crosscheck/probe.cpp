// Runs the firmware's measurement arithmetic over a fixed set of inputs and
// prints a digest of every result, bit for bit. Built for the host and for
// the Cortex-M3; the two outputs must be the same text.
//
// The inputs are made with integer arithmetic only, so that any difference
// comes from the firmware's code, not from the probe's own input generation.
// Hashes are 32-bit FNV-1a and are printed with %lx: the chip's C library is
// linked with its integer-only printf, as the image is.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "board/board.h"
#include "display/link.h"
#include "measure/dose.h"
#include "measure/fixftoa.h"
#include "measure/history.h"
#include "measure/measurement.h"
#include "measure/screen.h"
#include "power/beeper.h"
#include "shared.h"

namespace {

struct Digest {
    uint32_t hash = 2166136261u;
    uint32_t items = 0;

    void byte(uint8_t b)
    {
        hash ^= b;
        hash *= 16777619u;
    }
    void word(uint32_t v)
    {
        for (int i = 0; i < 4; i++) {
            byte((uint8_t)(v >> (8 * i)));
        }
    }
    void bytes(const void* p, uint32_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (uint32_t i = 0; i < n; i++) {
            byte(b[i]);
        }
    }
};

// What the stubs of the display link and the beeper saw goes here.
Digest* sink = nullptr;

uint32_t bitsOf(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

float fromBits(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

uint32_t lcgState = 20240601u;
uint32_t lcg()
{
    lcgState = lcgState * 1664525u + 1013904223u;
    return lcgState;
}

uint32_t isqrt(uint32_t n)
{
    uint32_t r = 0;
    while ((r + 1) * (r + 1) <= n) {
        r++;
    }
    return r;
}

void report(const char* area, const Digest& d)
{
    printf("%-8s fnv1a %08lx over %lu\n", area, (unsigned long)d.hash, (unsigned long)d.items);
}

// ------------------------------------------------------------ dose estimation
void addEstimates(Digest& d)
{
    d.word(cps);
    d.word(sigma);
    d.word(bitsOf(emaCPS));
    d.word(bitsOf(emaCPSMin));
    d.word(bitsOf(doseRate));
    d.word(bitsOf(doseRateMin));
}

// estimateDoseRate over every count up to beyond the cps ceiling, with one
// to three seconds per window; the averages carry from one call to the next.
void rateArea()
{
    Digest d;
    for (uint32_t k = 0; k < 90000; k++) {
        counter = k * (1 + k % 3);
        second = (uint16_t)(1 + k % 3);
        estimateDoseRate();
        addEstimates(d);
        d.items++;
    }
    report("rate", d);
}

// ------------------------------------------------------------ whole cycles
Digest cycleDigest;
char buffer[commandBufferSize];
char numStr[6];

// The measuring half of the firmware's cycle, as the firmware runs it.
void cycle(uint32_t pulses, uint16_t seconds)
{
    counter = pulses;
    second = seconds;
    measureAndShow(buffer, numStr);
    Digest& d = cycleDigest;
    addEstimates(d);
    d.word(bitsOf(integDose));
    d.word(ringHead);
    d.word(scaleFactor);
    d.word(oldMaxVal);
    d.items++;
}

// A window of about `mean` counts with integer noise of about its square root.
uint32_t noisy(uint32_t mean)
{
    uint32_t spread = 2 * isqrt(mean) + 1;
    return mean + lcg() % spread - spread / 2;
}

void showState(const char* name)
{
    char dose[6];
    char avg[6];
    char total[6];
    fixftoa(doseRate, dose);
    fixftoa(doseRateMin, avg);
    fixftoa(integDose, total);
    printf("  after %-10s cps %u rate %s (%08lx) avg %s dose %s x%u\n", name, (unsigned)cps, dose,
           (unsigned long)bitsOf(doseRate), avg, total, (unsigned)scaleFactor);
}

// One continuous session, as a device would see it: background, steady
// rates across the alarm levels and the cps ceiling, steps up and down (the
// graph rescales both ways), late cycles covering two or three seconds, a
// stretch in the menu, and a random walk of the rate.
void cycleArea()
{
    sink = &cycleDigest;
    for (int c = 0; c < 300; c++) {
        cycle(noisy(15), 1);
    }
    showState("background");
    static const uint32_t steady[] = {0, 1, 37, 38, 150, 151, 251, 2000, 65535, 70000, 88000};
    for (uint32_t r : steady) {
        for (int c = 0; c < 120; c++) {
            cycle(r, 1);
        }
    }
    showState("steady");
    for (int c = 0; c < 100; c++) cycle(13, 1);
    for (int c = 0; c < 30; c++) cycle(noisy(5000), 1);
    for (int c = 0; c < 300; c++) cycle(noisy(13), 1);
    showState("steps");
    for (int c = 0; c < 200; c++) {
        uint16_t s = (uint16_t)(c % 10 == 9 ? 2 + c % 20 / 10 : 1);
        cycle(noisy(400) * s, s);
    }
    inMenu = true;
    for (int c = 0; c < 60; c++) cycle(lcg() % 1000, 1);
    inMenu = false;
    showState("late, menu");
    // The walk's rate changes by up to a sixteenth per cycle, kept within
    // 1 .. 60000 counts per second.
    uint32_t rate = 100;
    for (int c = 0; c < 2000; c++) {
        uint32_t step = rate / 16 + 1;
        rate = rate + lcg() % (2 * step + 1) - step;
        rate = rate < 1 ? 1 : rate > 60000 ? 60000 : rate;
        cycle(noisy(rate), 1);
    }
    showState("walk");
    sink = nullptr;
    report("cycle", cycleDigest);
}

// ------------------------------------------------------------ number text
void textOf(Digest& d, float v)
{
    char s[6];
    memset(s, 0x55, sizeof s);
    fixftoa(v, s);
    d.bytes(s, sizeof s);
    d.items++;
}

void fixftoaArea()
{
    Digest d;
    static const uint32_t edges[] = {
        0x00000000u, 0x80000000u, 0x00000001u, 0x007fffffu,  // zeros, subnormals
        0xbf800000u, 0xff7fffffu, 0x7fc00000u, 0xffc00001u,  // negatives, NaNs
        0x7f800000u, 0xff800000u, 0x7f7fffffu,               // infinities, largest
    };
    for (uint32_t e : edges) {
        textOf(d, fromBits(e));
    }
    // Every digit step of each field layout, exactly and one ulp either side.
    static const uint32_t divisors[] = {1000, 100, 10, 1};
    for (uint32_t div : divisors) {
        for (uint32_t k = 0; k <= 10000; k++) {
            uint32_t u = bitsOf((float)k / (float)div);
            textOf(d, fromBits(u));
            textOf(d, fromBits(u + 1));
            if (k > 0) {
                textOf(d, fromBits(u - 1));
            }
        }
    }
    // Bit patterns spread over 0 .. 10000.
    for (int i = 0; i < 200000; i++) {
        textOf(d, fromBits(lcg() % 0x461C4001u));
    }
    report("fixftoa", d);
    static const float shown[] = {0.0f, 0.0005f, 9.9995f, 9.99999f, 10.0f, 99.999f, 999.99f, 9999.999f, 10000.0f};
    printf(" ");
    for (float v : shown) {
        char s[6];
        fixftoa(v, s);
        printf(" %s", s);
    }
    printf("\n");
}

// ------------------------------------------------------------ history sample
void sampleArea()
{
    Digest d;
    // Every sample step (1/400 uSv/h), exactly and one ulp either side.
    for (uint32_t k = 0; k <= 65536; k++) {
        uint32_t u = bitsOf((float)k / 400.0f);
        const uint32_t around[] = {u - 1, u, u + 1};
        for (uint32_t v : around) {
            if (k == 0 && v != u) {
                continue;
            }
            d.word(historySample(fromBits(v)));
            d.items++;
        }
    }
    // Bit patterns from zero to infinity.
    for (uint32_t u = 0; u <= 0x7f800000u; u += 0x4001u) {
        d.word(historySample(fromBits(u)));
        d.items++;
    }
    report("sample", d);
    printf("  0.12 -> %u, 163.8375 -> %u, 163.84 -> %u\n", (unsigned)historySample(0.12f),
           (unsigned)historySample(163.8375f), (unsigned)historySample(163.84f));
}

// ------------------------------------------------------------ graph scale
void scaleArea()
{
    Digest d;
    printf("  scale steps:");
    uint8_t last = 0;
    for (uint32_t m = 0; m <= 65535; m++) {
        uint8_t f = scaleFor((uint16_t)m);
        d.byte(f);
        d.items++;
        // Past x200 the factor grows by one every 200; only the top is shown.
        if (f != last && (f <= 201 || f == 255)) {
            printf(" %lu:x%u", (unsigned long)m, (unsigned)f);
        }
        last = f;
    }
    printf("\n");
    report("scale", d);
}

// ------------------------------------------------------------ dose plateau
// At a steady background the float sum stops growing once each second's
// share is below half an ulp of the total.
void plateauArea()
{
    Digest d;
    integDose = 0;
    doseRate = 0.12f;
    float before;
    uint32_t steps = 0;
    do {
        before = integDose;
        accumulateDose();
        steps++;
        if ((steps & 0xffff) == 0) {
            d.word(bitsOf(integDose));
        }
    } while (integDose != before);
    d.word(bitsOf(integDose));
    d.items = steps;
    report("plateau", d);
    char s[6];
    fixftoa(integDose, s);
    printf("  0.12 uSv/h stops at %s uSv (%08lx) after %lu cycles\n", s, (unsigned long)bitsOf(integDose),
           (unsigned long)steps);
}

}  // namespace

// ------------------------------------------------------------ stubs
// The display link and the beeper only record what they are given.
void sendFormatted(char* scratch, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(scratch, commandBufferSize, format, args);
    va_end(args);
    if (sink) {
        sink->bytes(scratch, (uint32_t)strlen(scratch));
    }
}

void sendWhole(char* scratch, const char* command, uint32_t length)
{
    memcpy(scratch, command, length + 1);
    if (sink) {
        sink->bytes(scratch, length);
    }
}

void UARTSend(const uint8_t* pucBuffer, uint32_t ulCount)
{
    if (sink) {
        sink->bytes(pucBuffer, ulCount);
    }
}

void beep(uint16_t length)
{
    if (sink) {
        sink->word(0xbee90000u | length);
    }
}

void Delay(volatile uint32_t) {}

int main()
{
    printf("orvane arithmetic digest\n");
    rateArea();
    cycleArea();
    fixftoaArea();
    sampleArea();
    scaleArea();
    plateauArea();
    printf("end\n");
    return 0;
}
