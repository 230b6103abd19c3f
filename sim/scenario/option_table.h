// The one command-line parser, and the table each room declares its options
// in: an option, its help and its check live in the room whose work it is,
// so adding one touches that room's *_options.cpp and the Scenario field.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/scenario/scenario.h"

namespace CLI {
class App;
}

// An option's text as given. An empty value is a value, not an absence.
struct Given {
    std::string text;
    bool given = false;
};

// What the rooms declare their options into.
class OptionTable {
public:
    OptionTable(CLI::App& app, std::string heading) : app_(app), heading_(std::move(heading)) {}

    // An option with a value; its text lands in `target`.
    void add(const std::string& name, Given& target, const std::string& help);
    // An option without one.
    void flag(const std::string& name, bool& target, const std::string& help);

    // No option may be given an empty value.
    void refuseEmptyValues() const;

    // The heading the room's options are listed under in --help.
    void startRoom(std::string heading) { heading_ = std::move(heading); }

private:
    CLI::App& app_;
    std::string heading_;
    std::vector<std::pair<std::string, const Given*>> all_;
};

// One room's options: declared (with their help) into the table, then,
// once the whole line is parsed, checked into the scenario. The rooms are
// checked in the order handed to the parser, so a room may rely on the
// fields of the rooms before it.
class OptionRoom {
public:
    virtual ~OptionRoom() = default;
    virtual const char* heading() const = 0;
    virtual void declare(OptionTable& table) = 0;
    virtual void check(Scenario& s) const = 0;
};

// The help text was asked for (--help).
struct HelpRequested {
    std::string text;
};

// Parses the whole command line into `rooms` and checks each, in order;
// reads every input file the options name and opens no output. Throws
// ParseError with a one-line message, or HelpRequested.
Scenario parseCommandLine(int argc, const char* const* argv, const std::string& about,
                          const std::vector<std::unique_ptr<OptionRoom>>& rooms);
