// What both revisions' probes share: the digest, the integer-only input
// generators, the areas of the code both revisions share (number text,
// history samples, graph scale) and the stubs of the display link and the
// beeper, which feed what they are given to the digest in `sink`.
//
// The inputs are made with integer arithmetic only, so that any difference
// comes from the firmware's code, not from the probe's own input generation.
// Hashes are 32-bit FNV-1a and are printed with %lx: the chip's C library is
// linked with its integer-only printf, as the image is.
#pragma once

#include <stdint.h>
#include <string.h>

namespace probe {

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
    void dword(uint64_t v)
    {
        word((uint32_t)v);
        word((uint32_t)(v >> 32));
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
extern Digest* sink;

inline uint32_t bitsOf(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

inline uint64_t bitsOf(double x)
{
    uint64_t u;
    memcpy(&u, &x, sizeof u);
    return u;
}

inline float fromBits(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

inline double fromBits64(uint64_t u)
{
    double x;
    memcpy(&x, &u, sizeof x);
    return x;
}

// One random stream for the whole run, so that an area's inputs do not
// depend on which probe runs it.
uint32_t lcg();

inline uint32_t isqrt(uint32_t n)
{
    uint32_t r = 0;
    while ((r + 1) * (r + 1) <= n) {
        r++;
    }
    return r;
}

void report(const char* area, const Digest& d);

// The areas of the shared code, each printing its digest line.
void fixftoaArea();
void sampleArea();
void scaleArea();

}  // namespace probe
