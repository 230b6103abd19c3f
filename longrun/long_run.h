// One long run: a scenario (generated from a seed, or read from an events
// file) played on the virtual board with every invariant checked as it goes.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "longrun/invariant_checker.h"

struct LongRun {
    uint64_t seed = 1;           // of the scenario and of the detector's pulses
    vb::Cycles duration = 0;
    std::string eventsFile;      // play this file instead of a generated scenario
    FILE* eventsOut = nullptr;   // where the generated events go, as an events file
    FILE* log = nullptr;         // the display log, as orvane-sim writes it
};

struct LongRunResult {
    uint64_t events = 0;
    uint64_t pulsesEmitted = 0, pulsesCounted = 0;
};

// The detector starts at background level, 0.12 uSv/h, as orvane-sim's does.
LongRunResult runLongRun(const LongRun& run, InvariantChecker& checker);
