// What a scenario lets one foresee of its run before it runs, for the
// output-size estimates: how long the run lasts, how much of it the device
// is awake (in Standby the firmware sends nothing and its pins stand
// still), and the detector's pulses while it is. Foreseen from the
// scenario's inputs alone, by the firmware's rules for Standby: the switch
// found off at a cycle's check (about a second on), the power key held 2 s
// on its own, and a wake-up that, with the switch still off, goes back
// within 3 s. What a person does in a live window cannot be foreseen.
#pragma once

#include "sim/scenario/scenario.h"

struct RunForecast {
    double seconds = 0;       // the run's device seconds; 0: it runs until stopped
    double awakeSeconds = 0;  // of them, out of Standby
    // Pulses that start a low on the line while the device is awake (one
    // that starts while the line is still low makes no change of it).
    double pulseEdges = 0;
    // Of them, those the pulse handler takes and clicks for (edges that come
    // while it runs merge into one).
    double pulsesCounted = 0;
    double alarmSeconds = 0;  // awake at a rate the alarm beeps at
};

// Reads the events file through (and rewinds it for the run).
RunForecast forecastRun(const Scenario& s);
