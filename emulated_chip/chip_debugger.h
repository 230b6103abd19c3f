// A debugger holding the emulated chip: where the board's run loop lets it
// stop the core, and what it may do then. The run loop calls it on its own
// thread; nothing here knows the debugger's protocol (gdb_target.h does).
#pragma once

#include <stdint.h>

#include <string>

namespace emu {

struct Hold {
    // HistoryStart: going back, the earliest point the history holds came first.
    enum class Why { Start, Step, Breakpoint, Watchpoint, Interrupted, Fault, HistoryStart } why = Why::Start;
    int watchKind = 0;  // for Watchpoint: 0 write, 1 read, 2 access
    uint32_t watchAddress = 0;
};

// How the debugger lets the chip go.
enum class Release {
    Run,     // on until the next stop
    Step,    // one instruction, or into the handler of an interrupt due first
    Reset,   // the chip reset (the board and the scenario go on), held again at its first instruction
    Detach,  // on to the run's end, without the debugger
    Kill,    // the run ends here
    // Back (with the history kept, attachDebugger): to the instruction
    // before, or to the last breakpoint or watched access before now.
    StepBack,
    RunBack,
};

class ChipDebugger {
public:
    // The chip is held, device time standing still, until this returns.
    virtual Release hold(const Hold& why) = 0;
    // Asked between the run's slices (one each time the core stops for an
    // event): true to hold the chip there.
    virtual bool stopRequested() = 0;
    // The run reached its end (or a fault ended it) while the chip ran.
    virtual void runEnded() = 0;

protected:
    ~ChipDebugger() = default;
};

// From the next run on, the chip is held before its first instruction and
// then wherever the debugger's stops say. nullptr: no debugger.
// `keepHistory`: snapshots are kept for going back (history.h).
void attachDebugger(ChipDebugger* debugger, bool keepHistory = false);

// Held where the run has been before (it went back): a change by the
// debugger would make a past the run did not have, and is refused.
bool chipInItsPast();
// A debugger changed the chip where the run is furthest: the history so
// far no longer leads here, and is forgotten.
void chipChangedByDebugger();
// The snapshots kept, their memory and reach, in one line.
std::string chipHistoryFigures();

}  // namespace emu
