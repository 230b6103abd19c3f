/*
 * Declares the rooms' options in one CLI11 app, parses the command line into text and flags the
 * rooms hold, and then has each room check its part into one Scenario. Parsing only stores text;
 * the rooms judge it afterwards, so a syntax error or an empty value is reported before a room's
 * check runs.
 */
#include "sim/scenario/option_table.h"

#include <CLI/CLI.hpp>

#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

void OptionTable::add(const std::string& name, Given& target, const std::string& help)
{
    // The callback keeps a reference to `target`, so the room that holds it must stay in place
    // until parsing ends.
    app_.add_option_function<std::string>(
            name,
            [&target](const std::string& value) {
                target.text = value;
                target.given = true;
            },
            help)
        ->group(heading_);
    all_.push_back({name, &target});
}

void OptionTable::flag(const std::string& name, bool& target, const std::string& help)
{
    app_.add_flag(name, target, help)->group(heading_);
}

void OptionTable::refuseEmptyValues() const
{
    for (const auto& [name, target] : all_) {
        if (target->given && target->text.empty()) {
            throw ParseError(name + ": the value is empty");
        }
    }
}

Scenario parseCommandLine(int argc, const char* const* argv, const std::string& about,
                          const std::vector<std::unique_ptr<OptionRoom>>& rooms)
{
    CLI::App app{about};
    OptionTable table(app, "");
    for (const auto& room : rooms) {
        table.startRoom(room->heading());
        room->declare(table);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw HelpRequested{app.help()};
    } catch (const CLI::ParseError& e) {
        // Its messages quote the arguments as they are: make them one line.
        throw ParseError(printable(e.what(), 300));
    }
    table.refuseEmptyValues();
    Scenario s;
    for (const auto& room : rooms) {
        room->check(s);
    }
    return s;
}
