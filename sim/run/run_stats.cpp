/*
 * Builds the figures of a run as text: times and their ratio, cycles, pulses, then the front end's
 * lines and the device's own.
 */
#include "sim/run/run_stats.h"

#include <stdio.h>

#include "sim/window/speed.h"

namespace {

// Cuts a line at 159 characters; the front end's and the device's lines are appended directly, so
// this limit does not touch them.
template <typename... Values>
void addLine(std::string& text, const char* format, Values... values)
{
    char line[160];
    snprintf(line, sizeof line, format, values...);
    text += line;
}

}  // namespace

std::string runStatistics(Device& device, vb::Cycles deviceTime, double wallSeconds,
                          const std::vector<std::string>& frontEndLines)
{
    std::string text;
    double deviceSeconds = double(deviceTime) / double(vb::kCoreHz);
    addLine(text, "device time: %.3f s\n", deviceSeconds);
    addLine(text, "wall time: %.3f s\n", wallSeconds);
    addLine(text, "ratio: %s device seconds per wall second\n",
            formatFigure(wallSeconds > 0 ? deviceSeconds / wallSeconds : 0).c_str());
    addLine(text, "cycles: %u\n", device.completedCycles());
    uint64_t counted = device.pulsesCounted();
    uint64_t emitted = device.pulsesEmitted();
    addLine(text, "pulses counted: %llu of %llu", (unsigned long long)counted, (unsigned long long)emitted);
    // With no pulse emitted the share would be 0/0, so it is left out; 45 of 50 gives (90.0 %).
    if (emitted > 0) {
        addLine(text, " (%.1f %%)", 100.0 * double(counted) / double(emitted));
    }
    text += '\n';
    for (const std::string& line : frontEndLines) {
        text += line + '\n';
    }
    for (const std::string& line : device.statsLines()) {
        text += line + '\n';
    }
    return text;
}
