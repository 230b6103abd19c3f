// Outputs too big to be what was meant: each output's size estimated from
// the run's length before anything is written, and refused above a limit
// unless --large-outputs asks for it.
#pragma once

#include <vector>

#include "sim/outputs/outputs.h"
#include "sim/scenario/scenario.h"

// One output (or the screenshot folder) may take this much of a disk.
constexpr double kLargeOutputBytes = 10e9;

// The device seconds the run lasts at least (a cycle takes a second at
// least), or 0 when it runs until stopped.
double leastRunSeconds(const Scenario& s);

// Throws ParseError naming the first output (of those stored on a disk)
// estimated above kLargeOutputBytes, unless the scenario allows it.
void checkOutputSizes(const Scenario& s, const std::vector<Output>& outputs);
