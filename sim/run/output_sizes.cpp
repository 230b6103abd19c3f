#include "sim/run/output_sizes.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

#include "sim/run/run_forecast.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/vcd_pins.h"

namespace {

// Bytes per awake device second, as the firmware sends at any rate (the
// log 458 to 490, the wire 360 to 386, measured from background to
// saturation), and per screenshot (the main page packs into about 25 KB).
// In Standby neither the log nor the wire gets anything; the WAV and the
// screenshots go on with device time.
constexpr double kLogBytesPerSecond = 490;
constexpr double kWireBytesPerSecond = 390;
constexpr double kAudioBytesPerSecond = 2 * 44100;
constexpr double kScreenshotBytes = 20000;

// A pin trace's changes by wire: those of every awake second (the link's
// bits, the tick, the status line's bias), of each pulse that starts a
// low (its fall and rise), of each the handler takes (its entry and exit,
// the click), and of the alarm's beeps; the other wires change too seldom to count.
double vcdChanges(const std::vector<size_t>& wires, const RunForecast& f)
{
    double changes = 0;
    for (size_t wire : wires) {
        switch (static_cast<VcdWire>(wire)) {
        case VcdWire::PB10: changes += 2210 * f.awakeSeconds; break;
        case VcdWire::TickHandler: changes += 200 * f.awakeSeconds; break;
        case VcdWire::PB14: changes += 2 * f.awakeSeconds; break;
        case VcdWire::PB0: changes += 2 * f.pulseEdges; break;
        case VcdWire::PulseHandler: changes += 2 * f.pulsesCounted; break;
        case VcdWire::PB3: changes += 2 * f.pulsesCounted + 250 * f.alarmSeconds; break;
        default: break;
        }
    }
    return changes;
}

// A time stamp's bytes ("#" and its nanoseconds, a line's end), averaged
// over the run's length: it widens by a digit every decade.
double stampBytes(double seconds)
{
    double ns = seconds * 1e9, digits = 0;
    double from = 0;
    for (double decade = 10; from < ns; decade *= 10) {
        double to = std::min(ns, decade);
        digits += (to - from) * log10(decade);
        from = to;
    }
    return 2 + (ns > 0 ? digits / ns : 1);
}

std::string gigabytes(double bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

std::string runLength(const RunForecast& f)
{
    char text[120];
    if (f.awakeSeconds < f.seconds) {
        snprintf(text, sizeof text, "%.0f s of device time, %.0f s of it out of Standby", f.seconds, f.awakeSeconds);
    } else {
        snprintf(text, sizeof text, "%.0f s of device time", f.seconds);
    }
    return text;
}

}  // namespace

double leastRunSeconds(const Scenario& s)
{
    if (s.stopAt != vb::kNever) {
        return double(s.stopAt) / double(vb::kCoreHz);
    }
    return double(s.cycles);
}

std::vector<OutputEstimate> estimateOutputSizes(const Scenario& s, const std::vector<Output>& outputs)
{
    std::vector<OutputEstimate> estimates;
    bool stored = !s.screenshotsDir.empty() ||
                  std::any_of(outputs.begin(), outputs.end(), [](const Output& out) { return out.stored; });
    if (!stored) {
        return estimates;  // nothing kept: no need to read the events through
    }
    RunForecast f = forecastRun(s);
    if (f.seconds == 0) {
        return estimates;  // runs until stopped
    }
    for (const Output& out : outputs) {
        if (!out.stored) {
            continue;  // a pipe, a terminal or /dev/null keeps nothing
        }
        double bytes = -1;
        if (out.option == "--log") {
            bytes = kLogBytesPerSecond * f.awakeSeconds;
        } else if (out.option == "--wire") {
            bytes = kWireBytesPerSecond * f.awakeSeconds;
        } else if (out.option == "--audio") {
            bytes = kAudioBytesPerSecond * f.seconds;
        } else if (out.option == "--vcd") {
            bytes = vcdChanges(s.vcdWires, f) * (3 + stampBytes(f.seconds));
        }
        if (bytes >= 0) {
            estimates.push_back({out.option, bytes, "would take", f});
        }
    }
    if (!s.screenshotsDir.empty()) {
        double count = double(uint64_t(f.seconds * double(vb::kCoreHz)) / s.screenshotEvery);
        char what[80];
        snprintf(what, sizeof what, "%.0f screenshots would take", count);
        estimates.push_back({"--screenshots", count * kScreenshotBytes, what, f});
    }
    return estimates;
}

void checkOutputSizes(const Scenario& s, const std::vector<Output>& outputs)
{
    if (s.largeOutputs) {
        return;
    }
    for (const OutputEstimate& e : estimateOutputSizes(s, outputs)) {
        if (e.bytes > kLargeOutputBytes) {
            throw ParseError(e.option + ": " + e.what + " about " + gigabytes(e.bytes) + " for " + runLength(e.run) +
                             ", above the " + gigabytes(kLargeOutputBytes) + " of one output; --large-outputs allows it");
        }
    }
}
