// The simulator's input formats: the window-count list, the pulse file and
// the events file. Each throws ParseError with one line that says where and
// what is wrong.
#pragma once

#include <stdint.h>

#include <istream>
#include <string>
#include <vector>

#include "virtual_board/virtual_board.h"

// "13*30,0*5,200": counts, each optionally repeated, kept as runs so that a
// long repeat costs nothing.
std::vector<vb::WindowRun> parseWindowCounts(const std::string& list);

// One pulse time per line, in seconds since power-on; blank lines and lines
// starting with '#' are skipped. `name` names the input in messages.
std::vector<vb::Cycles> parsePulses(std::istream& in, const std::string& name);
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
std::vector<Event> parseEvents(std::istream& in, const std::string& name);
std::vector<Event> readEventsFile(const std::string& path);

vb::Charger parseCharger(const std::string& text, const std::string& what);
