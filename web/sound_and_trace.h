// The page's sound of the beeper and its pin trace, made by the simulator's
// own code: BeeperSound's samples, as orvane-sim --audio writes them, and
// VcdTrace's Value Change Dump of every wire, as orvane-sim --vcd writes it.
#pragma once

#include <stdint.h>

#include "virtual_board/virtual_board.h"

namespace web {

// At a power-on anew: the trace from time 0, no sound until it is asked for.
void startSoundAndTrace();
// A start refused: no run, so neither sound nor trace.
void dropSoundAndTrace();
void pinChanged(const vb::Edge& edge);
void probed(vb::Cycles t, vb::Probe probe, bool level);
void linkByte(vb::Cycles start, uint8_t byte);
// The run reached a time the page granted: the samples up to it wait for
// the page, and a trace grown to its bound is cut there.
void timeReached(vb::Cycles t);
void runEnded(vb::Cycles t);

}  // namespace web
