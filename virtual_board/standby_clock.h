// How the clock moves while the device is in Standby, the same on the virtual
// board and on the emulated chip (each in its own time unit). Nothing runs in
// Standby and nothing sees the detector: only the scenario can act.
#pragma once

#include <algorithm>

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

}  // namespace vb
