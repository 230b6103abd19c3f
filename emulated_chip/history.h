// Inside the emulated chip: the run's history, for a debugger that goes
// back. Snapshots of the whole board (the core, its RAM, every model, the
// world around the chip with the scenario's position) are taken at the
// run loop's boundaries; the board goes back by restoring one and replaying
// forward from it (emulated_board.cpp). What the run gives out (pins,
// bytes, transfers, probes, progress) is given once: replayed ground is
// quiet until the run passes the furthest point it had reached.
#pragma once

#include <stdint.h>

#include <string>

#include "emulated_chip/device_time.h"

namespace emu {

// The board's own flags of a debugged run, kept with each snapshot.
struct DebugFlags {
    bool holdAtStart;
    bool stepping;
};

// From the next boundary on, snapshots are kept (or, `on` false, none).
void historyKeep(bool on);
bool historyKept();
// Everything forgotten: a new run, or a change the past did not have (a
// debugger's write or reset at the furthest point reached).
void historyForget();

// At a boundary of the run loop (the core between instructions, awake):
// a snapshot when one is due. `replaying` boundaries take the replay's
// own, closer-spaced snapshots of ground already run.
void historyAtBoundary(const DebugFlags& flags, bool replaying);
// The chip is held at `t`: the furthest point reached moves on.
void historyReached(Time t);
// Before the furthest point reached: the outputs are quiet, and the chip
// may not be changed.
bool historyInThePast();
// Where, in one line, for a refusal.
std::string historyWhereHeld();

// The latest snapshot taken before `t` (`firstRun`: of those taken as the
// run went there first, a whole interval apart); false when there is none.
bool historyRestoreBefore(Time t, DebugFlags& flags, bool firstRun = false);
// The time of the snapshot restored last.
Time historyRestoredAt();

// Each output the run gives, counted: true when it is new (first given).
bool outputIsNew();

// For `monitor history` and the docs: how many snapshots, their memory,
// and how far back they reach.
std::string historyFigures();

}  // namespace emu
