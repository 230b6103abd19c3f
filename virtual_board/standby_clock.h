// How the clock moves while the device is in Standby, and what the detector
// makes of the standby at the next power-on: the same on the virtual board
// and on the emulated chip (each in its own time unit). Nothing runs in
// Standby and nothing sees the detector: only the scenario can act.
#pragma once

#include <algorithm>
#include <vector>

namespace vb {

template <class Time>
struct StandbyRun {
    Time now, stopTime;
    Time nextAction;  // `never` when none is scheduled
    Time never;
    bool live;  // a person may change the inputs at any progress step
    Time progressInterval;
};

// The time the clock goes to next from `r.now`, or `r.never` when nothing is
// left that could end the standby. A live run steps by its progress interval
// and looks between steps, since its person may wake the device before the
// next scheduled action or with none left. Any other run jumps straight to the
// next action or its end; its progress listener, which only observes, is
// called there once (`nextProgress` moved up to it) rather than at every
// interval in between, so that a standby costs the same whatever its length.
template <class Time>
Time nextStandbyStop(const StandbyRun<Time>& r, Time& nextProgress)
{
    Time next = std::min(r.stopTime, r.nextAction);
    if (r.live) {
        return r.now + std::max<Time>(1, std::min(r.progressInterval, next - r.now));
    }
    if (next != r.never) {
        nextProgress = std::max(nextProgress, next);
    }
    return next;
}

// At a power-on, the detector after what went before: nothing counted the
// pulses while the chip slept. A window cut short by standby is gone with the
// firmware that opened it; the line is back high if its pulse ended
// meanwhile; the random stream draws on from now (the wait to a Poisson pulse
// has no memory); listed pulses that fell in standby are passed over.
template <class Detector, class Time, class DrawFromNow>
void detectorAtPowerOn(Detector& d, Time now, Time never, DrawFromNow nextRandomFromNow)
{
    d.windowRemaining = 0;
    d.nextWindowPulse = never;
    if (d.riseAt < now) {
        d.riseAt = never;
        d.lineLow = false;
    }
    if (d.nextRandom < now) {
        d.nextRandom = nextRandomFromNow();
    }
    auto from = d.listed.begin() + static_cast<long>(d.nextListed);
    d.nextListed = static_cast<size_t>(std::lower_bound(from, d.listed.end(), now) - d.listed.begin());
}

}  // namespace vb
