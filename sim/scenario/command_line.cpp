/*
 * Turns the command line into a checked Scenario, or throws: HelpRequested with the help text,
 * ParseError with a message for a value or combination it refuses. CLI11 merely stores the raw
 * text of the options in Options; parsing, ranges and combinations come afterwards in
 * checkOptions, which fills the Scenario step by step. The order matters there: the run's length
 * and the detector are settled first, since later checks read them from the Scenario. Options left
 * out keep their default text, so the same parsers handle defaults and given values.
 */
#include "sim/scenario/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "gdb_server/tcp.h"
#include "sim/scenario/durations.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"
#include "sim/scenario/vcd_pins.h"

namespace {

// Background level, for the built-in scenario.
constexpr double kBackgroundDoseRate = 0.12;

// An option's text as given. An empty value is a value, not an absence.
struct Given {
    // Holds the default from Options until the option is given; for one without a default it stays
    // empty, which for an output's path reads as no output.
    std::string text;
    // Tells a value typed by the user from a default: --log - on the command line differs from the
    // same text left by default once --window or --display-log - is present.
    bool given = false;
};

// The raw text of every option.
struct Options {
    Given duration, cycles, doseRate, cps, windowCounts, pulses, pulseWidth, saturation;
    Given seed{"1"}, log{"-"}, wire, batteryMv{"3900"}, charger{"nochg"}, events;
    Given screenshot, screenshots, every, audio, displayLog, zoom, speed;
    Given image, crystal, gdb;
    Given vcd, vcdPins;
    bool stats = false;
    bool window = false;
    bool largeOutputs = false;
};

// Links each option that takes a value with its Given, so that one entry serves both CLI11's
// callback and the later search for empty values. It holds references and pointers into the app
// and Options, so both must outlive it and Options must not move.
class OptionTable {
public:
    explicit OptionTable(CLI::App& app) : app_(app) {}

    void add(const std::string& name, Given& target, const std::string& help)
    {
        // CLI11 runs the callback during parse, and just for options present on the command line;
        // the others keep their default text and given stays false.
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
        // A default is not looked at, so an unset path may stay empty. Flags are not in the list:
        // they take no text.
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
    table.add("--dose-rate", o.doseRate, "random pulses at this dose rate, 0 to 100000 uSv/h (default 0.12)");
    table.add("--cps", o.cps, "random pulses at this many counts per second, 0 to 12560000");
    // The count limit in this help comes from maxWindowCount, and the pin names of --vcd-pins from
    // vcdWireNames, so both follow the code; the other ranges are typed text and must be changed
    // along with their checks.
    table.add("--window-counts", o.windowCounts,
              "exact counts per cycle, e.g. 13*30,0*5,200 (each at most " + std::to_string(vb::maxWindowCount()) +
                  ", 100000000 windows in all)");
    table.add("--pulses", o.pulses, "file of pulse times, one per line, in seconds");
    table.add("--pulse-width", o.pulseWidth, "how long a pulse holds the input low, 1us to 100ms (default 25us)");
    table.add("--detector-saturation", o.saturation,
              "the detector in a field too strong to count: held (its pulses hold the input low; default) or "
              "silent:U (no pulses at all above U uSv/h, 0 to 100000)");
    table.add("--seed", o.seed, "seed of the random pulses, 0 to 18446744073709551615 (default 1)");
    table.add("--log", o.log, "display log file, - for standard output (default, but none with --window)");
    table.add("--wire", o.wire, "file for the raw bytes on the display link");
    table.add("--vcd", o.vcd, "Value Change Dump of the board's pins as they change, - for standard output");
    table.add("--vcd-pins", o.vcdPins, "the pins of --vcd, comma-separated (default all: " + vcdWireNames() + ")");
    table.add("--battery-mv", o.batteryMv, "battery voltage, 0 to 4668 mV (default 3900)");
    table.add("--charger", o.charger, "charger state: nochg, chg or end (default nochg)");
    table.add("--events", o.events, "file of timed events (keys, switch, wake, battery, charger, rate) and expect lines that check the run");
    // Flags go to CLI11 directly, as a bool has no text to be empty or to parse.
    app.add_flag("--large-outputs", o.largeOutputs, "write outputs estimated above 10 GB each (refused without it)");
    app.add_flag("--stats", o.stats, "print device time, wall time, cycles and pulses to standard error");
    table.add("--image", o.image, "run this chip image (orvane.elf) on the emulated STM32L151 instead of the virtual board");
    table.add("--gdb", o.gdb,
              "with --image: wait for GDB on [HOST:]PORT (loopback unless a host is given) before the first instruction");
    table.add("--crystal", o.crystal, "the 8 MHz crystal: ok, missing, or late:N (ready only after N polls, N from 1; default ok)");
    table.add("--screenshot", o.screenshot, "PNG file of the screen at the end of the run");
    table.add("--screenshots", o.screenshots, "directory for one PNG of the screen per --every of device time");
    table.add("--every", o.every, "interval of --screenshots, 1ms to 1000000d, with unit ms, s, m, h or d");
    app.add_flag("--window", o.window, "show the screen live in a window, with the keys and the beeper's sound");
    table.add("--zoom", o.zoom, "window pixels per screen pixel, 1 to 8 (default: the largest that fits the screen)");
    table.add("--speed", o.speed, "device seconds per wall second of a paced run, 0.01 to 1000 (default 1)");
    table.add("--audio", o.audio, "WAV file of the beeper pin, 44.1 kHz");
    table.add("--display-log", o.displayLog, "file of the display's answers and what it lost, - for standard output");
}

// The front ends' options; `s` already holds the run's length.
void checkFrontEndOptions(const Options& o, Scenario& s)
{
    // The whole text is compared with -, so a file of that name can still be reached as ./-.
    for (const Given* file : {&o.screenshot, &o.audio}) {
        if (file->given && file->text == "-") {
            throw ParseError(std::string(file == &o.audio ? "--audio" : "--screenshot") +
                             ": needs a file, not standard output");
        }
    }
    s.screenshotPath = o.screenshot.text;
    s.audioPath = o.audio.text;
    s.displayLogPath = o.displayLog.text;
    if (o.screenshots.given != o.every.given) {
        throw ParseError("--screenshots and --every: give both or neither");
    }
    if (o.screenshots.given) {
        struct stat st;
        // stat follows symbolic links, so a link to a directory passes. Checking here refuses a
        // wrong folder before the run starts.
        if (stat(o.screenshots.text.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            throw ParseError("--screenshots: " + quoted(o.screenshots.text, 200) + " is not a directory");
        }
        if (access(o.screenshots.text.c_str(), W_OK) != 0) {
            throw ParseError("--screenshots: cannot write into " + quoted(o.screenshots.text, 200));
        }
        s.screenshotsDir = o.screenshots.text;
        s.screenshotEvery = parseDuration(o.every.text, "ms,s,m,h,d", "--every");
        // The interval is later a divisor when screenshots are counted, so it must not be 0; with
        // --every 500ms a 60 s run counts 120 pictures.
        if (s.screenshotEvery < vb::milliseconds(1)) {
            throw ParseError("--every: " + quoted(o.every.text) + " is shorter than 1ms");
        }
    }
    s.window = o.window;
    if (o.zoom.given) {
        if (!o.window) {
            throw ParseError("--zoom: only with --window");
        }
        s.zoom = static_cast<int>(parseUnsigned(o.zoom.text, 8, "--zoom"));
        if (s.zoom < 1) {
            throw ParseError("--zoom: " + quoted(o.zoom.text) + " is outside 1 to 8");
        }
    }
    if (o.speed.given) {
        // realTime must already be set by checkOptions: it is true when neither --for nor --cycles
        // was given, and then --speed is accepted even without a window.
        if (!o.window && !s.realTime) {
            throw ParseError("--speed: only for a paced run (--window, or neither --for nor --cycles)");
        }
        s.speed = parseNumber(o.speed.text, 1000, "device seconds per second", "--speed");
        if (s.speed < 0.01) {
            throw ParseError("--speed: " + quoted(o.speed.text) + " is outside 0.01 to 1000");
        }
    }
}

// ok, missing, or late:N with N from 1 up: the polls that find it not ready.
emu::Crystal parseCrystal(const std::string& text, const std::string& what)
{
    emu::Crystal c;
    if (text == "ok") {
        return c;
    }
    if (text == "missing") {
        c.kind = emu::CrystalKind::Missing;
        return c;
    }
    const std::string late = "late:";
    // rfind from position 0 can match at the start only, so this is a prefix test: late:5 passes,
    // and 5 is what remains to parse.
    if (text.rfind(late, 0) == 0) {
        uint64_t polls = 0;
        try {
            polls = parseUnsigned(text.substr(late.size()), UINT32_MAX, what);
        } catch (const ParseError&) {
            // Text that is no number, or one out of range, ends as 0 as well, so one message
            // covers it and late:0.
            polls = 0;
        }
        if (polls == 0) {
            throw ParseError(what + ": " + quoted(text) + " needs a whole number of polls from 1 to 4294967295");
        }
        c.kind = emu::CrystalKind::Late;
        c.polls = static_cast<uint32_t>(polls);
        return c;
    }
    throw ParseError(what + ": " + quoted(text) + " is not a crystal (ok, missing or late:N)");
}

// held, or silent:U with U in uSv/h: the pulse rate above which the detector
// gives none (HUGE_VAL for held).
double parseSaturation(const std::string& text, const std::string& what)
{
    if (text == "held") {
        // No finite rate lies above infinity, so a comparison with this limit never silences the
        // detector.
        return HUGE_VAL;
    }
    const std::string silent = "silent:";
    if (text.rfind(silent, 0) == 0) {
        // The limit is stored in counts per second, the unit of the Scenario's rate, so the two
        // can be compared directly.
        return parseNumber(text.substr(silent.size()), kMaxDoseRate, "uSv/h", what) * kCountsPerMicrosievertPerHour;
    }
    throw ParseError(what + ": " + quoted(text) + " is not a saturation (held, or silent:U with U in uSv/h)");
}

void checkImageOptions(const Options& o, Scenario& s)
{
    if (o.image.given) {
        if (access(o.image.text.c_str(), R_OK) != 0) {
            throw ParseError("--image: cannot read " + quoted(o.image.text, 200));
        }
        s.imagePath = o.image.text;
    }
    if (o.crystal.given) {
        s.crystal = parseCrystal(o.crystal.text, "--crystal");
    }
    if (o.gdb.given) {
        if (!o.image.given) {
            throw ParseError("--gdb: only with --image (the debugger attaches to the emulated chip)");
        }
        // The address parser reports trouble as std::invalid_argument; it becomes a ParseError so
        // that the caller handles one kind of refusal.
        try {
            s.gdb = gdb::parseListenAddress(o.gdb.text);
        } catch (const std::invalid_argument& e) {
            throw ParseError("--gdb: " + printable(e.what(), 200));
        }
    }
}

Scenario checkOptions(const Options& o)
{
    Scenario s;
    if (o.duration.given && o.cycles.given) {
        throw ParseError("--for and --cycles: give one of them");
    }
    if (o.duration.given) {
        s.stopAt = parseDuration(o.duration.text, "s,m,h,d", "--for");
    } else if (o.cycles.given) {
        s.cycles = static_cast<uint32_t>(parseUnsigned(o.cycles.text, UINT32_MAX, "--cycles"));
        // The forecast reads 0 cycles as a run with no cycle limit, so a 0 let through here would
        // change its meaning.
        if (s.cycles == 0) {
            throw ParseError("--cycles: must be 1 or more");
        }
    } else {
        // Until interrupted, paced to the wall clock so that it can be watched.
        s.realTime = true;
    }

    // Each bool adds 0 or 1: --cps with --pulses gives 2 and is refused, none gives 0 and leaves
    // random pulses at background.
    int sources = o.doseRate.given + o.cps.given + o.windowCounts.given + o.pulses.given;
    if (sources > 1) {
        throw ParseError("--dose-rate, --cps, --window-counts and --pulses: give at most one of them");
    }
    s.rate = kBackgroundDoseRate * kCountsPerMicrosievertPerHour;
    if (o.doseRate.given) {
        s.rate = parseNumber(o.doseRate.text, kMaxDoseRate, "uSv/h", "--dose-rate") * kCountsPerMicrosievertPerHour;
    } else if (o.cps.given) {
        s.rate = parseNumber(o.cps.text, kMaxCountRate, "per second", "--cps");
    } else if (o.windowCounts.given) {
        s.detector = Detector::WindowCounts;
        s.windowRuns = parseWindowCounts(o.windowCounts.text);
    } else if (o.pulses.given) {
        s.detector = Detector::ListedPulses;
        s.pulses = readPulseFile(o.pulses.text);
        // The path stays with the times so that inputsOf can name the file among those the run
        // reads.
        s.pulsesPath = o.pulses.text;
    }
    if (o.saturation.given) {
        // Has to follow the choice of detector above; listed times and exact counts have no rate
        // to compare with the limit.
        if (s.detector != Detector::Random) {
            throw ParseError(std::string("--detector-saturation: only with a random detector, not ") +
                             (s.detector == Detector::WindowCounts ? "--window-counts" : "--pulses"));
        }
        s.silentAbove = parseSaturation(o.saturation.text, "--detector-saturation");
    }
    s.seed = parseUnsigned(o.seed.text, UINT64_MAX, "--seed");
    if (o.pulseWidth.given) {
        s.pulseWidth = parseDuration(o.pulseWidth.text, "us,ms", "--pulse-width");
        if (s.pulseWidth < kMinPulseWidth || s.pulseWidth > kMaxPulseWidth) {
            throw ParseError("--pulse-width: " + quoted(o.pulseWidth.text) + " is outside 1us to 100ms");
        }
    }
    s.batteryMv = parseBatteryMillivolts(o.batteryMv.text, "--battery-mv");
    s.charger = parseCharger(o.charger.text, "--charger");
    if (o.events.given) {
        s.events = std::make_shared<EventsFile>(o.events.text);
        // Rate events change a random detector's rate, so they clash with fixed pulses; the file
        // object is made first because the answer comes from it.
        if (s.events->hasRateEvents() && s.detector != Detector::Random) {
            throw ParseError(printable(o.events.text) + ": dose-rate and cps events need a random detector, not " +
                             (s.detector == Detector::WindowCounts ? "--window-counts" : "--pulses"));
        }
    }
    // By default this is - for standard output; the next two tests can clear it, and an empty path
    // means no log.
    s.logPath = o.log.text;
    if (!o.log.given && o.displayLog.given && o.displayLog.text == "-") {
        // The display's log takes standard output, the default place of this
        // one, which was not asked for: no log then.
        s.logPath.clear();
    }
    if (!o.log.given && o.window) {
        // The window shows the screen: its log would only flood the terminal.
        s.logPath.clear();
    }
    s.wirePath = o.wire.text;
    if (o.vcdPins.given && !o.vcd.given) {
        throw ParseError("--vcd-pins: only with --vcd");
    }
    s.vcdPath = o.vcd.text;
    // The list is filled even without --vcd; then vcdPath is empty and outputsOf names no such
    // output.
    s.vcdWires = o.vcdPins.given ? parseVcdPins(o.vcdPins.text) : allVcdWires();
    s.stats = o.stats;
    s.largeOutputs = o.largeOutputs;
    checkImageOptions(o, s);
    checkFrontEndOptions(o, s);
    return s;
}

}  // namespace

Scenario checkCommandLine(int argc, const char* const* argv)
{
    Options o;
    CLI::App app{"Runs the orvane firmware on its virtual board and logs what it sends to the display."};
    OptionTable table(app);
    declareOptions(app, table, o);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // CLI::CallForHelp derives from CLI::ParseError, so it must be caught first, or asking for
        // help would be reported as an error.
        throw HelpRequested{app.help()};
    } catch (const CLI::ParseError& e) {
        // Its messages quote the arguments as they are: make them one line.
        throw ParseError(printable(e.what(), 300));
    }
    // Runs after parse, which sets given, and before checkOptions, where an empty path would pass
    // for an option not used.
    table.refuseEmptyValues();
    return checkOptions(o);
}
