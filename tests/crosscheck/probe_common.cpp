/*
 * Sweeps number formatting, history sampling and graph scaling over chosen and pseudo-random
 * inputs, and condenses the results into one digest line per area, with a few readable values
 * beside it. Each area fills its own Digest and hands it to report(). The hash depends on order,
 * so reordering a loop changes the printed digest, and an extra lcg() draw shifts the inputs of
 * whatever draws later. The stubs at the end add to the digest only while sink is set.
 */
#include "probe_common.h"

#include <stdarg.h>
#include <stdio.h>

#include "board/board.h"
#include "display/link.h"
#include "measure/fixftoa.h"
#include "measure/history.h"
#include "power/beeper.h"

namespace probe {

Digest* sink = nullptr;

static uint32_t lcgState = 20240601u;
uint32_t lcg()
{
    // Unsigned arithmetic wraps modulo 2^32. Multiplier and increment are both odd, so the lowest
    // bit just alternates from draw to draw.
    lcgState = lcgState * 1664525u + 1013904223u;
    return lcgState;
}

void report(const char* area, const Digest& d)
{
    printf("%-8s fnv1a %08lx over %lu\n", area, (unsigned long)d.hash, (unsigned long)d.items);
}

// ------------------------------------------------------------ number text
static void textOf(Digest& d, float v)
{
    char s[6];
    // All six bytes are hashed, so the fill gives any byte fixftoa leaves unwritten a fixed value
    // instead of stack garbage.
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
            // At k = 0 the pattern is 0, and u - 1 would wrap to 0xffffffff, a NaN.
            if (k > 0) {
                textOf(d, fromBits(u - 1));
            }
        }
    }
    // Bit patterns spread over 0 .. 10000.
    for (int i = 0; i < 200000; i++) {
        // 0x461C4000 is 10000.0f, so this modulus includes it. Drawing patterns rather than values
        // gives small magnitudes as many samples per power of two as large ones.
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
            // Zero is sampled alone, since u - 1 wraps to a NaN pattern there.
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
    // The counter is wider than the argument: a uint16_t would wrap after 65535 and never end the
    // loop.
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

}  // namespace probe

using probe::sink;

// ------------------------------------------------------------ stubs
// The display link and the beeper only record what they are given.
void sendFormatted(char* scratch, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(scratch, commandBufferSize, format, args);
    va_end(args);
    if (sink) {
        // Hashes the text as stored, so output cut at commandBufferSize counts only up to the cut.
        sink->bytes(scratch, (uint32_t)strlen(scratch));
    }
}

void sendWhole(char* scratch, const char* command, uint32_t length)
{
    // The extra byte copies the terminator, which stays out of the digest.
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
        // The upper half marks the word as a beep: length 20 is hashed as 0xbee90014.
        sink->word(0xbee90000u | length);
    }
}

void Delay(volatile uint32_t) {}

