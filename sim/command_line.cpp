/*
 * Turns the program's arguments into a checked Scenario, in two stages. Parsing only stores each
 * option's raw text and whether it was given; the checks then refuse empty values and conflicting
 * options, convert the texts to numbers, and read the pulse and events files. Keeping the raw text
 * lets the checks tell a default from a typed value and word their own messages. Bad input is
 * reported by throwing ParseError, and a call for help by throwing HelpRequested with the help
 * text.
 */
#include "sim/command_line.h"

#include <CLI/CLI.hpp>

#include "sim/durations.h"
#include "sim/input_ranges.h"
#include "sim/parse_error.h"
#include "sim/printable.h"

namespace {

// Background level, for the built-in scenario.
constexpr double kBackgroundDoseRate = 0.12;

// An option's text as given. An empty value is a value, not an absence.
struct Given {
    std::string text;
    // Stays false for a default text such as the seed's "1", so that conflicts are counted only
    // among options really typed.
    bool given = false;
};

// The raw text of every option.
struct Options {
    Given duration, cycles, doseRate, cps, windowCounts, pulses, pulseWidth;
    // Seed, battery and charger are parsed whether given or not, so their defaults must be texts
    // that their own checks accept.
    Given seed{"1"}, log{"-"}, wire, batteryMv{"3900"}, charger{"nochg"}, events;
    bool stats = false;
};

// Registers options with the parser and remembers each name with its target, so that one loop can
// check them all. It holds a reference to the app and pointers to the targets, so both must
// outlive it.
class OptionTable {
public:
    explicit OptionTable(CLI::App& app) : app_(app) {}

    void add(const std::string& name, Given& target, const std::string& help)
    {
        // Taken as a string so that the library converts nothing. The callback runs during parse
        // and writes through the reference.
        app_.add_option_function<std::string>(
            name,
            [&target](const std::string& value) {
                target.text = value;
                target.given = true;
            },
            help);
        all_.push_back({name, &target});
    }

    // No option may be given an empty value.
    void refuseEmptyValues() const
    {
        // An option left out may have an empty text and passes; only one given with an empty value
        // is refused.
        for (const auto& [name, target] : all_) {
            if (target->given && target->text.empty()) {
                throw ParseError(name + ": the value is empty");
            }
        }
    }

private:
    CLI::App& app_;
    std::vector<std::pair<std::string, Given*>> all_;
};

// Every option, with its help. To add one: a field in Options, a line here,
// its check in checkOptions, and what it needs in Scenario.
void declareOptions(CLI::App& app, OptionTable& table, Options& o)
{
    table.add("--for", o.duration, "device time to run: a number with unit s, m, h or d, up to 1000000d");
    table.add("--cycles", o.cycles, "stop after this many measurement cycles (1 to 4294967295)");
    table.add("--dose-rate", o.doseRate, "random pulses at this dose rate, 0 to 10000 uSv/h (default 0.12)");
    table.add("--cps", o.cps, "random pulses at this many counts per second, 0 to 1256000");
    table.add("--window-counts", o.windowCounts, "exact counts per cycle, e.g. 13*30,0*5,200 (each at most 88685, 100000000 windows in all)");
    table.add("--pulses", o.pulses, "file of pulse times, one per line, in seconds");
    table.add("--pulse-width", o.pulseWidth, "how long a pulse holds the input low, 1us to 100ms (default 25us)");
    table.add("--seed", o.seed, "seed of the random pulses, 0 to 18446744073709551615 (default 1)");
    table.add("--log", o.log, "display log file, - for standard output (default)");
    table.add("--wire", o.wire, "file for the raw bytes on the display link");
    table.add("--battery-mv", o.batteryMv, "battery voltage, 0 to 4668 mV (default 3900)");
    table.add("--charger", o.charger, "charger state: nochg, chg or end (default nochg)");
    table.add("--events", o.events, "file of timed events (keys, switch, wake, battery, charger, rate)");
    // A flag takes no value, so it stays out of the table and its empty check.
    app.add_flag("--stats", o.stats, "print device time, wall time, cycles and pulses to standard error");
}

// Expects empty values to have been refused already. Conflicts between options are found before
// the values concerned are parsed.
Scenario checkOptions(const Options& o)
{
    Scenario s;
    if (o.duration.given && o.cycles.given) {
        throw ParseError("--for and --cycles: give one of them");
    }
    if (o.duration.given) {
        s.stopAt = parseDuration(o.duration.text, "s,m,h,d", "--for");
    } else if (o.cycles.given) {
        // The UINT32_MAX limit keeps the cast from cutting the number short; zero gets through the
        // parse and is refused below.
        s.cycles = static_cast<uint32_t>(parseUnsigned(o.cycles.text, UINT32_MAX, "--cycles"));
        if (s.cycles == 0) {
            throw ParseError("--cycles: must be 1 or more");
        }
    } else {
        // Until interrupted, paced to the wall clock so that it can be watched.
        s.realTime = true;
    }

    // Each flag adds 0 or 1: --cps with --pulses makes 2 and is refused, while none at all leaves
    // the background rate.
    int sources = o.doseRate.given + o.cps.given + o.windowCounts.given + o.pulses.given;
    if (sources > 1) {
        throw ParseError("--dose-rate, --cps, --window-counts and --pulses: give at most one of them");
    }
    s.rate = kBackgroundDoseRate * kCountsPerMicrosievertPerHour;
    if (o.doseRate.given) {
        // A dose rate is scaled to pulses per second, whereas --cps below is that rate already:
        // --cps 20 gives 20.
        s.rate = parseNumber(o.doseRate.text, kMaxDoseRate, "uSv/h", "--dose-rate") * kCountsPerMicrosievertPerHour;
    } else if (o.cps.given) {
        s.rate = parseNumber(o.cps.text, kMaxCountRate, "per second", "--cps");
    } else if (o.windowCounts.given) {
        s.detector = Scenario::Detector::Windows;
        s.windowRuns = parseWindowCounts(o.windowCounts.text);
    } else if (o.pulses.given) {
        s.detector = Scenario::Detector::Listed;
        s.pulses = readPulseFile(o.pulses.text);
        s.pulsesPath = o.pulses.text;
    }
    s.seed = parseUnsigned(o.seed.text, UINT64_MAX, "--seed");
    if (o.pulseWidth.given) {
        s.pulseWidth = parseDuration(o.pulseWidth.text, "us,ms", "--pulse-width");
        // Both bounds are themselves allowed.
        if (s.pulseWidth < kMinPulseWidth || s.pulseWidth > kMaxPulseWidth) {
            throw ParseError("--pulse-width: " + quoted(o.pulseWidth.text) + " is outside 1us to 100ms");
        }
    }
    s.batteryMv = static_cast<uint16_t>(parseUnsigned(o.batteryMv.text, kMaxBatteryMillivolts, "--battery-mv"));
    s.charger = parseCharger(o.charger.text, "--charger");
    if (o.events.given) {
        s.events = readEventsFile(o.events.text);
        s.eventsPath = o.events.text;
        // Must come after the detector is chosen above. A rate event has nothing to change when
        // the pulses are fixed counts or listed times, so a single one refuses the whole file
        // before anything runs.
        for (const Event& e : s.events) {
            if (e.kind == Event::Kind::Rate && s.detector != Scenario::Detector::Random) {
                throw ParseError(printable(o.events.text) + ": dose-rate and cps events need a random detector, not " +
                                 (s.detector == Scenario::Detector::Windows ? "--window-counts" : "--pulses"));
            }
        }
    }
    s.logPath = o.log.text;
    s.wirePath = o.wire.text;
    s.stats = o.stats;
    return s;
}

}  // namespace

Scenario checkCommandLine(int argc, const char* const* argv)
{
    // Declared before the app and the table, whose callbacks and pointers refer to it.
    Options o;
    CLI::App app{"Runs the orvane firmware on its virtual board and logs what it sends to the display."};
    OptionTable table(app);
    declareOptions(app, table, o);
    // The help exception derives from the library's ParseError, so it has to be caught first or
    // help would be reported as a mistake.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw HelpRequested{app.help()};
    } catch (const CLI::ParseError& e) {
        // Its messages quote the arguments as they are: make them one line.
        throw ParseError(printable(e.what(), 300));
    }
    // Comes before the other checks so that an empty value gets this message and not one from a
    // number parser or a file that fails to open.
    table.refuseEmptyValues();
    return checkOptions(o);
}
