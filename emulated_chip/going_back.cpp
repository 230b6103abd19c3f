// Going back: the passes over the history that find where a step back or a
// continue back stops, and the replay to there. A boundary is named by its
// device time: each instruction and each exception entry takes time, so
// no two boundaries of a run share one.
//
// A coarse pass runs freely (Delay's countdown in one step, as in the run)
// from a snapshot to the point left, stopping there as at any event, and
// keeps snapshots on the way; it sees breakpoints where they stop the
// core, and a watched access at the end of the run of code it was in. A
// fine pass single-steps from the snapshot closest before the place to
// look at, for the boundary before a point and the instruction that made a
// watched access. The replay runs freely to the boundary found.
#include "emulated_chip/going_back.h"

#include "emulated_chip/core.h"
#include "emulated_chip/state.h"

namespace emu {

namespace {

enum class Pass { None, Coarse, Fine, Replay };

Pass pass = Pass::None;
GoBack how = GoBack::Step;
Time end = 0;         // a pass looks before this
Time boundary = 0;    // the last boundary passed
Time lastBefore = 0;  // the fine pass's last boundary before `end`
struct Hit {
    bool found = false;
    Time at = 0;        // the boundary it holds at
    Time sliceFrom = 0;  // a watched access seen coarsely: made after this
    Hold hold;
};
Hit hit;      // the coarse pass's, the last before `end`
Hit fineHit;  // the fine pass's
Time target = 0;  // the replay holds here
Hold arrival;

void found(Time at, const Hold& h, Time sliceFrom = 0);

void started(Pass p, Time before)
{
    pass = p;
    end = before;
    boundary = lastBefore = historyRestoredAt();
    (p == Pass::Fine ? fineHit : hit) = Hit{};
}

BackNext restart() { return {BackNext::What::Restart, {}}; }

// Replays freely from the latest snapshot up to `at`, to hold there.
BackNext replayTo(Time at, const Hold& h, DebugFlags& flags)
{
    pass = Pass::Replay;
    target = at;
    arrival = h;
    coreSuspendDebugBreakpoints(h.why != Hold::Why::Breakpoint);
    historyRestoreBefore(at + 1, flags);
    return restart();
}

BackNext fineFrom(Time before, Time upTo, DebugFlags& flags)
{
    historyRestoreBefore(before + 1, flags);
    started(Pass::Fine, upTo);
    return restart();
}

BackNext arrive()
{
    pass = Pass::None;
    coreSuspendDebugBreakpoints(false);
    eventsChanged();  // the replay's stop is gone
    return {BackNext::What::Arrive, arrival};
}

BackNext coarseOver(DebugFlags& flags)
{
    if (how == GoBack::Step) {
        return fineFrom(end - 1, end, flags);
    }
    if (hit.found) {
        if (hit.hold.why == Hold::Why::Breakpoint) {
            return replayTo(hit.at, hit.hold, flags);
        }
        // The watched access came in the slice from `sliceFrom`: which
        // instruction, single steps tell.
        return fineFrom(hit.sliceFrom, hit.at, flags);
    }
    // Nothing since this snapshot: look in the interval before it.
    Time at = historyRestoredAt();
    if (historyRestoreBefore(at, flags, true)) {
        started(Pass::Coarse, at);
        return restart();
    }
    return replayTo(at, {Hold::Why::HistoryStart}, flags);
}

BackNext fineOver(DebugFlags& flags)
{
    if (how == GoBack::Step) {
        return replayTo(lastBefore, {Hold::Why::Step}, flags);
    }
    const Hit& last = fineHit.found ? fineHit : hit;
    return replayTo(last.at, last.hold, flags);
}

void found(Time at, const Hold& h, Time sliceFrom)
{
    Hit& into = pass == Pass::Fine ? fineHit : hit;
    into.found = true;
    into.at = at;
    into.hold = h;
    into.sliceFrom = sliceFrom;
}

}  // namespace

bool goBackBegin(GoBack h, Time from, DebugFlags& flags)
{
    // A step back looks from the closest snapshot; a continue back a whole
    // interval at a time.
    if (!historyRestoreBefore(from, flags, h == GoBack::ToStop)) {
        return false;
    }
    how = h;
    started(Pass::Coarse, from);
    return true;
}

bool goingBack() { return pass != Pass::None; }

bool goBackSteps() { return pass == Pass::Fine; }

Time goBackStopTime()
{
    // Also where the core sleeps: a pass ends there even in a standby
    // nothing would wake before the run's end.
    if (pass == Pass::Coarse || pass == Pass::Fine) {
        return end;
    }
    // A breakpoint's own stop holds the replay there, before anything due
    // at the same time is served.
    if (pass == Pass::Replay && arrival.why != Hold::Why::Breakpoint) {
        return target;
    }
    return kNever;
}

BackNext goBackRestored()
{
    eventsChanged();  // the pass's stop
    Time t = historyRestoredAt();
    if (pass == Pass::Replay && t >= target) {
        return arrive();
    }
    if (how == GoBack::ToStop && pass != Pass::Replay && coreIsDebugBreakpoint(coreRegisterValue(15))) {
        found(t, {Hold::Why::Breakpoint});
    }
    return {};
}

BackNext goBackAtBoundary(uint32_t pc, DebugFlags& flags)
{
    Time t = timeNow();
    if (pass == Pass::Replay) {
        return t >= target ? arrive() : BackNext{};
    }
    if (t >= end) {
        return pass == Pass::Coarse ? coarseOver(flags) : fineOver(flags);
    }
    boundary = t;
    if (pass == Pass::Fine) {
        lastBefore = t;
        if (how == GoBack::ToStop && coreIsDebugBreakpoint(pc)) {
            found(t, {Hold::Why::Breakpoint});
        }
    }
    return {};
}

BackNext goBackAtSleep()
{
    return pass == Pass::Replay && timeNow() >= target ? arrive() : BackNext{};
}

BackNext goBackAsleep(DebugFlags& flags)
{
    if ((pass == Pass::Coarse || pass == Pass::Fine) && timeNow() >= end) {
        // The last boundary before is the one the core went to sleep at.
        return pass == Pass::Coarse ? coarseOver(flags) : fineOver(flags);
    }
    return {};
}

BackNext goBackBreakpoint()
{
    Time t = timeNow();
    if (pass == Pass::Replay) {
        return t >= target ? arrive() : BackNext{};
    }
    if (pass == Pass::Coarse && how == GoBack::ToStop && t < end) {
        found(t, {Hold::Why::Breakpoint});
    }
    return {};
}

void goBackWatchHit(const Hold& h)
{
    if (how != GoBack::ToStop) {
        return;
    }
    if (pass == Pass::Coarse) {
        found(timeNow(), h, boundary);
    } else if (pass == Pass::Fine) {
        // Going back, the access is seen before its instruction: at the
        // boundary the step that made it began at.
        found(boundary, h);
    }
}

void goBackCancel()
{
    pass = Pass::None;
    coreSuspendDebugBreakpoints(false);
}

}  // namespace emu
