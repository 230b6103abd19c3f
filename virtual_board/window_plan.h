#pragma once
// Where exact window counts put their pulses: the same plan on the virtual
// board and on the emulated chip, each in its own unit of time.
#include <stdint.h>

#include <algorithm>

namespace vb {

// Ticks of a counting window that carry its pulses.
constexpr uint64_t kWindowTicks = 97;

template <class Time>
struct BasicWindowPlan {
    Time start;    // the first pulse: half a tick after the tick that opened the window
    Time spacing;  // between planned pulses, spread evenly over the carrying ticks
    Time width;    // of each pulse: at most three quarters of the spacing
    Time end;      // half a tick after the last carrying tick
};
using WindowPlan = BasicWindowPlan<uint64_t>;

template <class Time>
BasicWindowPlan<Time> planWindow(Time now, Time tick, uint32_t count, Time width)
{
    Time span = kWindowTicks * tick;
    BasicWindowPlan<Time> p;
    p.spacing = span / count;
    p.width = std::min(width, p.spacing * 3 / 4);
    p.start = now + tick / 2;
    p.end = p.start + span + tick / 2;
    return p;
}

// When the pulse after the `emitted`-th, which started at `at`, is due: as
// planned, or later while that one, and a gap after it, still hold the line.
template <class Time>
Time nextPlannedPulse(const BasicWindowPlan<Time>& p, uint32_t emitted, Time at, Time gap)
{
    return std::max(p.start + emitted * p.spacing, at + p.width + gap);
}

}  // namespace vb
