// The constants measurement revision B is calibrated with.
#pragma once

#include <stdint.h>

// The detector's pulse width: each pulse holds the input low this long, and
// one that starts while the line is low only stretches the low time (the
// input is paralysable: of n pulses a second it sees n * exp(-n * tau)).
constexpr double pulseWidthSeconds = 25e-6;

// 125.6 counts per second are 1 microsievert per hour.
constexpr double countsPerMicrosievertPerHour = 125.6;

// Readings are shown up to here; above it, and whenever the input is held
// low at every tick, the dose-rate fields show "OVER".
constexpr double rangeTopMicrosievertPerHour = 1000.0;

// The crystal's error in parts per million, positive when it runs fast:
// the tick then stretches a second by one tick as often as it takes.
constexpr int32_t crystalTrimPpm = 0;

// The count-rate check fires when a window's count reaches
// mean + jumpSigmas * sqrt(mean) + jumpOffset, the mean being the slow
// average before the window. For Poisson counts of 6 to 40 a second (0.05 to
// 0.3 uSv/h) that is about one false beep in 6 hours, and a step from
// background to 0.6 uSv/h still beeps in the first whole window after it.
constexpr double jumpSigmas = 4.0;
constexpr double jumpOffset = 2.0;
