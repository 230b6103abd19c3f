// Random scenarios of device use from a seed: key presses of every key and
// length, dose-rate changes across 0.05 to 50 uSv/h, the power switch off and
// on, wake-ups, battery and charger changes. Events come one at a time, in
// time order, so that a week-long scenario needs no memory.
#pragma once

#include <stdint.h>

#include <string>

#include "sim/scenario/input_ranges.h"
#include "sim/scenario/inputs.h"

class ScenarioGenerator {
public:
    ScenarioGenerator(uint64_t seed, vb::Cycles end);
    // The next event before the end, or false when there is none.
    bool next(Event& event);

private:
    double uniform();  // [0, 1)
    double between(double lo, double hi);
    vb::Cycles gapMs(double meanSeconds);
    void plan();
    void push(const Event& event);

    uint64_t state_;
    vb::Cycles end_;
    vb::Cycles time_ = 0;
    bool switchOff_ = false;
    bool maybeAsleep_ = false;
    vb::Cycles stayOnUntil_ = 0;
    Event queue_[12];  // the events of the activity being played out
    int queued_ = 0, taken_ = 0;
};

// The events-file line for an event, without the newline; the simulator's
// events parser reads it back as the same event (dose rates to three
// decimals, as generated).
std::string formatEvent(const Event& event);
