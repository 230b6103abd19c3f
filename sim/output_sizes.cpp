/*
 * Estimates how many bytes each stored output of a run would take and throws ParseError when one
 * of them passes the limit. The run's length comes from leastRunSeconds and is multiplied by a
 * rate per kind of output, low ones for the log and the wire. Outputs must have been through
 * openOutputs first, which sets `stored`; on a throw they are still open and left to the caller.
 */
#include "sim/output_sizes.h"

#include <stdio.h>

#include "sim/parse_error.h"

namespace {

// Bytes per device second, at the least the firmware sends (background
// level: about 490 for the log, 360 on the wire), and per screenshot (the
// main page packs into about 25 KB).
constexpr double kLogBytesPerSecond = 400;
constexpr double kWireBytesPerSecond = 300;
constexpr double kAudioBytesPerSecond = 2 * 44100;
constexpr double kScreenshotBytes = 20000;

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
    // A stop time wins over the cycle count. Without one, each cycle counts as one second; a
    // result of 0 makes checkOutputSizes check nothing.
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
        // The limit holds for one output, not for their sum. A day of audio is 88200 * 86400
        // bytes, told as "7.6 GB".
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
        }
    }
    if (!s.screenshotsDir.empty()) {
        // Whole intervals only: 10 s at one per 3 s gives 3. The division needs an interval above
        // 0, which OutputOptions ensures by refusing less than 1 ms.
        double count = double(uint64_t(seconds * double(vb::kCoreHz)) / s.screenshotEvery);
        char what[80];
        snprintf(what, sizeof what, "%.0f screenshots would take", count);
        refuse("--screenshots", count * kScreenshotBytes, what);
    }
}
