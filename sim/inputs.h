// The simulator's input formats: the window-count list, the pulse file and
// the events file. Each throws ParseError with a line that says where and
// what is wrong.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "virtual_board/virtual_board.h"

// "13*30,0*5,200": counts, each optionally repeated.
std::vector<uint32_t> parseWindowCounts(const std::string& list);

// One pulse time per line, in seconds since power-on; blank lines and lines
// starting with '#' are skipped.
std::vector<vb::Cycles> readPulseFile(const std::string& path);

// One scripted event: what happens to the device's surroundings and when.
struct Event {
    enum class Kind { Press, Switch, Wake, Battery, Charger, Rate };
    vb::Cycles time;
    Kind kind;
    std::vector<vb::Key> keys;   // Press
    vb::Cycles duration = 0;     // Press
    bool on = false;             // Switch
    uint16_t millivolts = 0;     // Battery
    vb::Charger charger = vb::Charger::NotCharging;
    double rate = 0;             // Rate, counts per second
};

// "TIME EVENT [ARGS]" per line, '#' starts a comment.
std::vector<Event> readEventsFile(const std::string& path);

vb::Charger parseCharger(const std::string& text, const std::string& what);

// Counts per second for one microsievert per hour.
constexpr double kCountsPerMicrosievertPerHour = 125.6;
