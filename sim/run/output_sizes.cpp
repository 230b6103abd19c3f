#include "sim/run/output_sizes.h"

#include <stdio.h>

#include "sim/scenario/parse_error.h"
#include "sim/scenario/vcd_pins.h"

namespace {

// Bytes per device second, at the least the firmware sends (background
// level: about 490 for the log, 360 on the wire), and per screenshot (the
// main page packs into about 25 KB).
constexpr double kLogBytesPerSecond = 400;
constexpr double kWireBytesPerSecond = 300;
constexpr double kAudioBytesPerSecond = 2 * 44100;
constexpr double kScreenshotBytes = 20000;

// A pin trace's bytes per device second at background level, the least the
// firmware changes its pins, by wire (measured over ten device minutes); the
// wires not named change too seldom to count.
double vcdBytesPerSecond(const std::vector<size_t>& wires)
{
    double bytes = 0;
    for (size_t wire : wires) {
        switch (static_cast<VcdWire>(wire)) {
        case VcdWire::PB10: bytes += 34000; break;  // ten bits of each link byte
        case VcdWire::TickHandler: bytes += 3300; break;
        case VcdWire::PB3: bytes += 500; break;  // every click
        case VcdWire::PB0: bytes += 450; break;
        case VcdWire::PulseHandler: bytes += 450; break;
        case VcdWire::PB14: bytes += 30; break;
        default: break;
        }
    }
    return bytes;
}

std::string gigabytes(double bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

std::string runLength(const Scenario& s, double seconds)
{
    char text[80];
    snprintf(text, sizeof text, "%s%.0f s of device time", s.cycles ? "at least " : "", seconds);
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

void checkOutputSizes(const Scenario& s, const std::vector<Output>& outputs)
{
    double seconds = leastRunSeconds(s);
    if (s.largeOutputs || seconds == 0) {
        return;
    }
    auto refuse = [&](const std::string& option, double bytes, const std::string& what) {
        if (bytes > kLargeOutputBytes) {
            throw ParseError(option + ": " + what + " about " + gigabytes(bytes) + " for " + runLength(s, seconds) +
                             ", above the " + gigabytes(kLargeOutputBytes) + " of one output; --large-outputs allows it");
        }
    };
    for (const Output& out : outputs) {
        if (!out.stored) {
            continue;  // a pipe, a terminal or /dev/null keeps nothing
        }
        if (out.option == "--log") {
            refuse(out.option, kLogBytesPerSecond * seconds, "would take");
        } else if (out.option == "--wire") {
            refuse(out.option, kWireBytesPerSecond * seconds, "would take");
        } else if (out.option == "--audio") {
            refuse(out.option, kAudioBytesPerSecond * seconds, "would take");
        } else if (out.option == "--vcd") {
            refuse(out.option, vcdBytesPerSecond(s.vcdWires) * seconds, "would take");
        }
    }
    if (!s.screenshotsDir.empty()) {
        double count = double(uint64_t(seconds * double(vb::kCoreHz)) / s.screenshotEvery);
        char what[80];
        snprintf(what, sizeof what, "%.0f screenshots would take", count);
        refuse("--screenshots", count * kScreenshotBytes, what);
    }
}
