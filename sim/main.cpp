// orvane-sim: runs the firmware on the virtual board and prints what it sends
// to the display.
#include <signal.h>
#include <stdio.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <thread>

#include "sim/durations.h"
#include "sim/inputs.h"
#include "sim/log_format.h"
#include "sim/parse_error.h"
#include "virtual_board/virtual_board.h"

namespace {

// Background level, for the built-in scenario.
constexpr double kBackgroundDoseRate = 0.12;

struct Options {
    std::string duration, cycles, doseRate, cps, windowCounts, pulses, seed = "1", log = "-", wire;
    std::string batteryMv = "3900", charger = "nochg", events, pulseWidth;
    bool stats = false;
};

volatile sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
}

// Everything the scenario needs, checked before anything runs.
struct Scenario {
    vb::Cycles stopAt = vb::kNever;
    uint32_t cycles = 0;
    bool realTime = false;
    double rate = kBackgroundDoseRate * kCountsPerMicrosievertPerHour;
    bool poisson = true;
    std::vector<uint32_t> windowCounts;
    std::vector<vb::Cycles> pulses;
    bool windowMode = false;
    uint64_t seed = 1;
    uint16_t batteryMv = 3900;
    vb::Charger charger = vb::Charger::NotCharging;
    std::vector<Event> events;
    vb::Cycles pulseWidth = 0;
};

Scenario checkOptions(const Options& o)
{
    Scenario s;
    if (!o.duration.empty() && !o.cycles.empty()) {
        throw ParseError("--for and --cycles: give one of them");
    }
    if (!o.duration.empty()) {
        s.stopAt = parseDuration(o.duration, "s,m,h,d", "--for");
    } else if (!o.cycles.empty()) {
        s.cycles = static_cast<uint32_t>(parseUnsigned(o.cycles, UINT32_MAX, "--cycles"));
        if (s.cycles == 0) {
            throw ParseError("--cycles: must be 1 or more");
        }
    } else {
        // Until interrupted, paced to the wall clock so that it can be watched.
        s.realTime = true;
    }
    int sources = !o.doseRate.empty() + !o.cps.empty() + !o.windowCounts.empty() + !o.pulses.empty();
    if (sources > 1) {
        throw ParseError("--dose-rate, --cps, --window-counts and --pulses: give at most one of them");
    }
    if (!o.doseRate.empty()) {
        s.rate = parseNumber(o.doseRate, "--dose-rate") * kCountsPerMicrosievertPerHour;
    } else if (!o.cps.empty()) {
        s.rate = parseNumber(o.cps, "--cps");
    } else if (!o.windowCounts.empty()) {
        s.poisson = false;
        s.windowMode = true;
        s.windowCounts = parseWindowCounts(o.windowCounts);
    } else if (!o.pulses.empty()) {
        s.poisson = false;
        s.pulses = readPulseFile(o.pulses);
    }
    s.seed = parseUnsigned(o.seed, UINT64_MAX, "--seed");
    s.batteryMv = static_cast<uint16_t>(parseUnsigned(o.batteryMv, 65535, "--battery-mv"));
    s.charger = parseCharger(o.charger, "--charger");
    if (!o.pulseWidth.empty()) {
        s.pulseWidth = parseDuration(o.pulseWidth, "us,ms", "--pulse-width");
        if (s.pulseWidth == 0) {
            throw ParseError("--pulse-width: must be longer than 0");
        }
    }
    if (!o.events.empty()) {
        s.events = readEventsFile(o.events);
        for (const Event& e : s.events) {
            if (e.kind == Event::Kind::Rate && !s.poisson) {
                throw ParseError(o.events + ": dose-rate and cps events need a random detector, not " +
                                 (s.windowMode ? "--window-counts" : "--pulses"));
            }
        }
    }
    return s;
}

void scheduleEvents(const std::vector<Event>& events)
{
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Kind::Press:
            vb::at(e.time, [keys = e.keys] {
                for (vb::Key k : keys) vb::setKey(k, true);
            });
            vb::at(e.time + e.duration, [keys = e.keys] {
                for (vb::Key k : keys) vb::setKey(k, false);
            });
            break;
        case Event::Kind::Switch:
            vb::at(e.time, [on = e.on] { vb::setPowerSwitch(on); });
            break;
        case Event::Kind::Wake:
            vb::at(e.time, [] { vb::wakeUp(); });
            break;
        case Event::Kind::Battery:
            vb::at(e.time, [mv = e.millivolts] { vb::setBatteryMillivolts(mv); });
            break;
        case Event::Kind::Charger:
            vb::at(e.time, [c = e.charger] { vb::setCharger(c); });
            break;
        case Event::Kind::Rate:
            vb::at(e.time, [rate = e.rate] { vb::changePulseRate(rate); });
            break;
        }
    }
}

FILE* openOutput(const std::string& path, const char* what)
{
    if (path == "-") {
        return stdout;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        throw ParseError(std::string(what) + ": cannot write '" + path + "'");
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    CLI::App app{"Runs the orvane firmware on its virtual board and logs what it sends to the display."};
    app.add_option("--for", o.duration, "device time to run: a number with unit s, m, h or d");
    app.add_option("--cycles", o.cycles, "stop after this many measurement cycles");
    app.add_option("--dose-rate", o.doseRate, "random pulses at this dose rate, uSv/h (default 0.12)");
    app.add_option("--cps", o.cps, "random pulses at this many counts per second");
    app.add_option("--window-counts", o.windowCounts, "exact counts per cycle, e.g. 13*30,0*5,200");
    app.add_option("--pulses", o.pulses, "file of pulse times, one per line, in seconds");
    app.add_option("--pulse-width", o.pulseWidth, "how long a pulse holds the input low, with unit us or ms (default 25us)");
    app.add_option("--seed", o.seed, "seed of the random pulses (default 1)");
    app.add_option("--log", o.log, "display log file, - for standard output (default)");
    app.add_option("--wire", o.wire, "file for the raw bytes on the display link");
    app.add_option("--battery-mv", o.batteryMv, "battery voltage in mV (default 3900)");
    app.add_option("--charger", o.charger, "charger state: nochg, chg or end (default nochg)");
    app.add_option("--events", o.events, "file of timed events (keys, switch, wake, battery, charger, rate)");
    app.add_flag("--stats", o.stats, "print device time, wall time, cycles and pulses to standard error");

    Scenario s;
    FILE* log = nullptr;
    FILE* wire = nullptr;
    try {
        app.parse(argc, argv);
        s = checkOptions(o);
        log = openOutput(o.log, "--log");
        wire = o.wire.empty() ? nullptr : openOutput(o.wire, "--wire");
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    } catch (const ParseError& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    }

    vb::reset();
    vb::recordEdges(false);
    vb::keepTransfers(false);
    vb::keepWire(false);
    vb::setBatteryMillivolts(s.batteryMv);
    vb::setCharger(s.charger);
    if (s.pulseWidth) {
        vb::setPulseWidth(s.pulseWidth);
    }
    if (s.poisson) {
        vb::setPulseRate(s.rate, s.seed);
    } else if (s.windowMode) {
        vb::setWindowCounts(s.windowCounts);
    } else {
        vb::addPulses(s.pulses);
    }
    scheduleEvents(s.events);
    if (s.stopAt != vb::kNever) {
        vb::stopAt(s.stopAt);
    }
    if (s.cycles) {
        vb::stopAfterCycles(s.cycles);
    }
    if (s.realTime) {
        setvbuf(log, nullptr, _IOLBF, 0);
    }
    vb::onTransfer([log](const vb::Transfer& t) { fputs(formatLogLine(t).c_str(), log); });
    if (wire) {
        vb::onWireByte([wire](vb::Cycles, uint8_t byte) { fputc(byte, wire); });
    }

    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    auto wallStart = std::chrono::steady_clock::now();
    // Paced in steps of 10 ms; a fast run only looks for an interrupt now and then.
    vb::onProgress(s.realTime ? vb::milliseconds(10) : vb::seconds(1), [&](vb::Cycles now) {
        if (interrupted) {
            vb::requestStop();
            return;
        }
        if (s.realTime) {
            // The one place wall-clock time is used: to pace a live run.
            auto due = wallStart + std::chrono::microseconds(now / (vb::kCoreHz / 1000000));
            std::this_thread::sleep_until(due);
        }
    }, s.realTime);

    vb::RunEnd end = vb::run();
    double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    fflush(log);
    if (wire) {
        fclose(wire);
    }
    if (log != stdout) {
        fclose(log);
    }

    if (end == vb::RunEnd::NothingToWake) {
        fprintf(stderr, "orvane-sim: the device is in standby and nothing is left to wake it (at %s ms)\n",
                formatMilliseconds(vb::now()).c_str());
    }
    if (o.stats) {
        double deviceSeconds = double(vb::now()) / double(vb::kCoreHz);
        fprintf(stderr, "device time: %.3f s\n", deviceSeconds);
        fprintf(stderr, "wall time: %.3f s\n", wallSeconds);
        fprintf(stderr, "ratio: %.0f device seconds per wall second\n", wallSeconds > 0 ? deviceSeconds / wallSeconds : 0);
        fprintf(stderr, "cycles: %u\n", vb::completedCycles());
        fprintf(stderr, "pulses counted: %llu of %llu\n", (unsigned long long)vb::pulsesCounted(),
                (unsigned long long)vb::pulsesEmitted());
    }
    // Whatever the hardware would not have honoured, or a count that did not
    // fit its window, must not pass unnoticed.
    for (const std::string& f : vb::faults()) {
        fprintf(stderr, "orvane-sim: board fault: %s\n", f.c_str());
    }
    return vb::faults().empty() ? 0 : 1;
}
