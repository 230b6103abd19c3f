#pragma once
// Where exact window counts put their pulses: the same plan on the virtual
// board and on the emulated chip, each in its own unit of time.
#include <stdint.h>

#include <algorithm>

namespace vb {

// Ticks of a counting window that carry its pulses.
constexpr uint64_t kWindowTicks = 97;

struct WindowPlan {
    uint64_t start;    // the first pulse: half a tick after the tick that opened the window
    uint64_t spacing;  // between planned pulses, spread evenly over the carrying ticks
    uint64_t width;    // of each pulse: at most three quarters of the spacing
    uint64_t end;      // half a tick after the last carrying tick
};

inline WindowPlan planWindow(uint64_t now, uint64_t tick, uint32_t count, uint64_t width)
{
    uint64_t span = kWindowTicks * tick;
    WindowPlan p;
    p.spacing = span / count;
    p.width = std::min(width, p.spacing * 3 / 4);
    p.start = now + tick / 2;
    p.end = p.start + span + tick / 2;
    return p;
}

// When the pulse after the `emitted`-th, which started at `at`, is due: as
// planned, or later while that one, and a gap after it, still hold the line.
inline uint64_t nextPlannedPulse(const WindowPlan& p, uint32_t emitted, uint64_t at, uint64_t gap)
{
    return std::max(p.start + emitted * p.spacing, at + p.width + gap);
}

}  // namespace vb
