// Inside the emulated chip: a debugger's step back and continue back. The
// board restores a snapshot and replays from it: passes find where to stop
// (the last boundary before the point it left, or the last breakpoint or
// watched access before it, looking further back a snapshot at a time);
// the last replays to there and holds. Nothing is replayed from the run's
// start.
#pragma once

#include <stdint.h>

#include "emulated_chip/chip_debugger.h"
#include "emulated_chip/device_time.h"
#include "emulated_chip/history.h"

namespace emu {

enum class GoBack { Step, ToStop };

// What the board does at a replayed boundary.
struct BackNext {
    enum class What { Replay, Restart, Arrive } what = What::Replay;
    Hold hold;  // for Arrive
};

// Starts going back from now (`from`, the PC there): restores the snapshot
// the first pass replays; false when the history holds nothing before.
bool goBackBegin(GoBack how, Time from, DebugFlags& flags);
bool goingBack();
// Right after a restore, before the core runs on from the snapshot.
BackNext goBackRestored();
// A pass single-steps (else the core runs freely, as in the run).
bool goBackSteps();
// The time the core must stop at for the pass (kNever: none), an event of
// the world's (event_sources.cpp).
Time goBackStopTime();
// At a boundary of the run loop (awake; a step done when stepping), `pc`
// there. Restart: another snapshot has been restored (the run loop starts
// again from it).
BackNext goBackAtBoundary(uint32_t pc, DebugFlags& flags);
// The core is at a WFI, about to sleep, running freely.
BackNext goBackAtSleep();
// At a boundary of a sleep (WFI or standby): a pass may end there.
BackNext goBackAsleep(DebugFlags& flags);
// A debugger's breakpoint stopped the core.
BackNext goBackBreakpoint();
// A watched access in the code just run.
void goBackWatchHit(const Hold& hit);
// The debugger ended the run or the session while it went back.
void goBackCancel();

}  // namespace emu
