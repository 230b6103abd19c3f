/*
 * Turns the options for a run's length, detector, battery, charger and events into their Scenario
 * fields. Declaring ties each option to a text member; once the line is parsed, the check settles
 * the length, then the detector, and last the inputs that may depend on the detector. A conflict
 * or a bad value ends the check with a ParseError, and the pulse and events files are read during
 * it.
 */
#include "sim/scenario/scenario_options.h"

#include "sim/scenario/durations.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

namespace {

// Background level, for the built-in scenario.
constexpr double kBackgroundDoseRate = 0.12;

// held, or silent:U with U in uSv/h: the pulse rate above which the detector
// gives none (HUGE_VAL for held).
double parseSaturation(const std::string& text, const std::string& what)
{
    if (text == "held") {
        // No finite rate is above this, so the detector is never silenced.
        return HUGE_VAL;
    }
    const std::string silent = "silent:";
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    if (text.rfind(silent, 0) == 0) {
        return parseNumber(text.substr(silent.size()), kMaxDoseRate, "uSv/h", what) * kCountsPerMicrosievertPerHour;
    }
    throw ParseError(what + ": " + quoted(text) + " is not a saturation (held, or silent:U with U in uSv/h)");
}

// Names the option behind a detector that is not random. Both callers rule out Detector::Random
// first; it would come out as "--pulses" here.
const char* otherDetector(Detector d)
{
    return d == Detector::WindowCounts ? "--window-counts" : "--pulses";
}

class ScenarioOptions : public OptionRoom {
public:
    const char* heading() const override { return "The run and its inputs"; }

    void declare(OptionTable& t) override
    {
        t.add("--for", duration_, "device time to run: a number with unit s, m, h or d, up to 1000000d");
        t.add("--cycles", cycles_, "stop after this many measurement cycles (1 to 4294967295)");
        t.add("--dose-rate", doseRate_, "random pulses at this dose rate, 0 to 100000 uSv/h (default 0.12)");
        t.add("--cps", cps_, "random pulses at this many counts per second, 0 to 12560000");
        t.add("--window-counts", windowCounts_,
              "exact counts per cycle, e.g. 13*30,0*5,200 (each at most " + std::to_string(vb::maxWindowCount()) +
                  ", 100000000 windows in all)");
        t.add("--pulses", pulses_, "file of pulse times, one per line, in seconds");
        t.add("--pulse-width", pulseWidth_, "how long a pulse holds the input low, 1us to 100ms (default 25us)");
        t.add("--detector-saturation", saturation_,
              "the detector in a field too strong to count: held (its pulses hold the input low; default) or "
              "silent:U (no pulses at all above U uSv/h, 0 to 100000)");
        t.add("--seed", seed_, "seed of the random pulses, 0 to 18446744073709551615 (default 1)");
        t.add("--battery-mv", batteryMv_, "battery voltage, 0 to 4668 mV (default 3900)");
        t.add("--charger", charger_, "charger state: nochg, chg or end (default nochg)");
        t.add("--events", events_,
              "file of timed events (keys, switch, wake, battery, charger, rate) and expect lines that check the run");
    }

    void check(Scenario& s) const override
    {
        // The detector must be settled before the events file is looked at, because rate events
        // are refused according to s.detector.
        checkLength(s);
        checkDetector(s);
        // Parsed even when the option is absent, since the member then still holds its default
        // text; the battery and charger below work the same way.
        s.seed = parseUnsigned(seed_.text, UINT64_MAX, "--seed");
        // Without the option the field stays 0, which stands for the board's default width, so the
        // range check must not run on it.
        if (pulseWidth_.given) {
            s.pulseWidth = parseDuration(pulseWidth_.text, "us,ms", "--pulse-width");
            if (s.pulseWidth < kMinPulseWidth || s.pulseWidth > kMaxPulseWidth) {
                throw ParseError("--pulse-width: " + quoted(pulseWidth_.text) + " is outside 1us to 100ms");
            }
        }
        s.batteryMv = parseBatteryMillivolts(batteryMv_.text, "--battery-mv");
        s.charger = parseCharger(charger_.text, "--charger");
        if (events_.given) {
            // Opening the file checks it whole, so a bad line stops the program here and not in
            // the middle of a run.
            s.events = std::make_shared<EventsFile>(events_.text);
            if (s.events->hasRateEvents() && s.detector != Detector::Random) {
                throw ParseError(printable(events_.text) + ": dose-rate and cps events need a random detector, not " +
                                 otherDetector(s.detector));
            }
        }
    }

private:
    void checkLength(Scenario& s) const
    {
        if (duration_.given && cycles_.given) {
            throw ParseError("--for and --cycles: give one of them");
        }
        if (duration_.given) {
            s.stopAt = parseDuration(duration_.text, "s,m,h,d", "--for");
        } else if (cycles_.given) {
            s.cycles = static_cast<uint32_t>(parseUnsigned(cycles_.text, UINT32_MAX, "--cycles"));
            // Zero is what the field holds when --cycles is absent, so it cannot also serve as a
            // count.
            if (s.cycles == 0) {
                throw ParseError("--cycles: must be 1 or more");
            }
        } else {
            // Until interrupted, paced to the wall clock so that it can be watched.
            s.realTime = true;
        }
    }

    void checkDetector(Scenario& s) const
    {
        // Each flag adds 0 or 1: --cps together with --pulses gives 2 and is refused, while none
        // at all gives 0 and leaves the background rate.
        int sources = doseRate_.given + cps_.given + windowCounts_.given + pulses_.given;
        if (sources > 1) {
            throw ParseError("--dose-rate, --cps, --window-counts and --pulses: give at most one of them");
        }
        // Set before the options are looked at, so it holds when no source is given. With window
        // counts or listed pulses it stays in the field, and s.detector tells which source
        // applies.
        s.rate = kBackgroundDoseRate * kCountsPerMicrosievertPerHour;
        if (doseRate_.given) {
            s.rate = parseNumber(doseRate_.text, kMaxDoseRate, "uSv/h", "--dose-rate") * kCountsPerMicrosievertPerHour;
        } else if (cps_.given) {
            s.rate = parseNumber(cps_.text, kMaxCountRate, "per second", "--cps");
        } else if (windowCounts_.given) {
            s.detector = Detector::WindowCounts;
            s.windowRuns = parseWindowCounts(windowCounts_.text);
        } else if (pulses_.given) {
            s.detector = Detector::ListedPulses;
            s.pulses = readPulseFile(pulses_.text);
            s.pulsesPath = pulses_.text;
        }
        // Must follow the choice of source above, which is what moves s.detector away from Random.
        if (saturation_.given) {
            if (s.detector != Detector::Random) {
                throw ParseError(std::string("--detector-saturation: only with a random detector, not ") +
                                 otherDetector(s.detector));
            }
            s.silentAbove = parseSaturation(saturation_.text, "--detector-saturation");
        }
    }

    Given duration_, cycles_, doseRate_, cps_, windowCounts_, pulses_, pulseWidth_, saturation_;
    // The preset texts go through the same parsers as typed ones, and `given` stays false for
    // them.
    Given seed_{"1"}, batteryMv_{"3900"}, charger_{"nochg"}, events_;
};

}  // namespace

std::unique_ptr<OptionRoom> scenarioOptions()
{
    return std::make_unique<ScenarioOptions>();
}
