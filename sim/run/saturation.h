// How much of a random pulse stream the input can take: overlapping pulses
// merge into one low (each pulse's width hides what follows it), a pulse
// already gone when the handler looks is not counted, and edges during the
// handler's run merge into one.
#pragma once

#include "virtual_board/virtual_board.h"

// The expected fraction of the pulses counted, at `rate` per second of
// pulses `width` long; 1 at a rate of 0. Close for widths above the
// handler's run (25 us: within a few tenths of a percent); for pulses of a
// microsecond or two it says less than is counted, by up to half.
double fractionCounted(double rate, vb::Cycles width);

// Below this fraction the run warns at its start.
constexpr double kSaturatedFraction = 0.5;
