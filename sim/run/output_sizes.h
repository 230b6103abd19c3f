// Outputs too big to be what was meant: each output's size estimated from
// the scenario before anything is written (the run's length, its Standby,
// the dose rate over time, the pins traced), and refused above a limit
// unless --large-outputs asks for it.
#pragma once

#include <string>
#include <vector>

#include "sim/outputs/outputs.h"
#include "sim/run/run_forecast.h"
#include "sim/scenario/scenario.h"

// One output (or the screenshot folder) may take this much of a disk.
constexpr double kLargeOutputBytes = 10e9;

// The device seconds the run lasts at least (a cycle takes a second at
// least), or 0 when it runs until stopped.
double leastRunSeconds(const Scenario& s);

struct OutputEstimate {
    std::string option;  // "--vcd", "--screenshots"
    double bytes;
    std::string what;    // "would take", "3600 screenshots would take"
    RunForecast run;     // what it is estimated from
};
// Each output stored on a disk (and the screenshots' folder) with the bytes
// the run is foreseen to write to it; none for a run until stopped.
std::vector<OutputEstimate> estimateOutputSizes(const Scenario& s, const std::vector<Output>& outputs);

// Throws ParseError naming the first output (of those stored on a disk)
// estimated above kLargeOutputBytes, unless the scenario allows it.
void checkOutputSizes(const Scenario& s, const std::vector<Output>& outputs);
