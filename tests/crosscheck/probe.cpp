// Runs revision A's measurement arithmetic over a fixed set of inputs and
// prints a digest of every result, bit for bit. Built for the host and for
// the Cortex-M3; the two outputs must be the same text.
#include <stdio.h>

#include "display/link.h"
#include "measure/dose.h"
#include "measure/fixftoa.h"
#include "measure/history.h"
#include "measure/measurement.h"
#include "measure/screen.h"
#include "probe_common.h"
#include "shared.h"

using namespace probe;

namespace {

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
