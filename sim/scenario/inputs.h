// The simulator's input formats: the window-count list, the pulse file and
// the events file. Each throws ParseError with one line that says where and
// what is wrong.
#pragma once

#include <stdint.h>

#include <istream>
#include <string>
#include <vector>

#include "sim/scenario/input_file.h"
#include "virtual_board/virtual_board.h"

// "13*30,0*5,200": counts, each optionally repeated, kept as runs so that a
// long repeat costs nothing.
std::vector<vb::WindowRun> parseWindowCounts(const std::string& list);

// One pulse time per line, in seconds since power-on; blank lines and lines
// starting with '#' are skipped. `name` names the input in messages.
std::vector<vb::Cycles> parsePulses(std::istream& in, const std::string& name);
std::vector<vb::Cycles> readPulseFile(const std::string& path, const std::string& option = "--pulses");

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
std::vector<Event> readEventsFile(const std::string& path, const std::string& option = "--events");
// The next event of `lines`; false at the end.
bool readEvent(LineReader& lines, Event& event);

// An events file, checked whole when opened; then read again event by
// event as the run goes, so that a long one costs no memory.
class EventsFile {
public:
    // Throws ParseError at the first bad line.
    explicit EventsFile(const std::string& path, const std::string& option = "--events");
    const std::string& path() const { return file_.path(); }
    // Every event's time at or after the one before it.
    bool inTimeOrder() const { return inTimeOrder_; }
    bool hasRateEvents() const { return hasRateEvents_; }
    double highestRate() const { return highestRate_; }
    // From the first event again.
    void rewind();
    // The next event as the file holds it now. Throws ParseError when the
    // file no longer holds the events it held when it was checked (cut
    // short, grown or rewritten while the run reads it).
    bool next(Event& event);

private:
    InputFile file_;
    uint64_t checkedEvents_ = 0;
    uint64_t checkedHash_ = 0;
    uint64_t readEvents_ = 0;
    uint64_t readHash_ = 0;
    bool inTimeOrder_ = true;
    bool hasRateEvents_ = false;
    double highestRate_ = 0;
};

vb::Charger parseCharger(const std::string& text, const std::string& what);
// Millivolts, 0 to the converter's full scale.
uint16_t parseBatteryMillivolts(const std::string& text, const std::string& what);
