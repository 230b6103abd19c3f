// The range of every physical input the simulator takes, in one place;
// docs/simulator.md states the same figures. Outside them an input is refused.
#pragma once

#include <stdint.h>

#include "virtual_board/virtual_board.h"

// Counts per second for one microsievert per hour.
constexpr double kCountsPerMicrosievertPerHour = 125.6;

// Far beyond what the input can count (its dead time and the pulses'
// overlap take over long before): at the top, 1.256e7 pulses a second of
// 25 us, the pulse line is practically never high, the field a measurement
// of the line's busy fraction is shown in. A random wait is whole core
// cycles, rounded down: at the top the mean wait is 2.5 cycles, and the
// pulses come 6 % faster than the rate (2 % at 10,000 uSv/h).
constexpr double kMaxDoseRate = 100000;  // uSv/h
constexpr double kMaxCountRate = kMaxDoseRate * kCountsPerMicrosievertPerHour;

// The dose rates a window's + and - step through (uSv/h): a 1-2-5 ladder.
constexpr double kDoseRateLadder[] = {0.01, 0.02, 0.05, 0.1,  0.2,  0.5,   1,     2,     5,     10,     20, 50,
                                      100,  200,  500,  1000, 2000, 5000, 10000, 20000, 50000, 100000};

// Every time and duration, in whatever unit it is written.
constexpr uint64_t kMaxDays = 1000000;

// A pulse shorter than the handler's entry is never seen; one of 100 ms
// already blinds the input at background level.
constexpr vb::Cycles kMinPulseWidth = vb::microseconds(1);
constexpr vb::Cycles kMaxPulseWidth = vb::milliseconds(100);

// The converter's full scale: 4095 counts of 1.14 mV.
constexpr uint16_t kMaxBatteryMillivolts = 4668;

// Windows a --window-counts list may describe, repeats included.
constexpr uint64_t kMaxWindows = 100000000;

// Pulses a --pulses file may list: they are held in memory (8 bytes each).
constexpr size_t kMaxListedPulses = 10000000;

// Longest line of an input file.
constexpr size_t kMaxLineLength = 4096;
