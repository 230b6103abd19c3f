/*
 * Composes the two status lines and the title from a WindowStatus snapshot, with no state of its
 * own. Both outputs take the detector and speed texts from the same helpers and differ in the
 * clock: tenths of a second in the lines, whole seconds in the title.
 */
#include "sim/window_status.h"

#include <stdio.h>

#include "sim/speed.h"

namespace frontend {

namespace {

// What the detector is given: a random detector's rate, or the fixed
// pulses that the keys + and - cannot change.
std::string detectorText(const WindowStatus& s)
{
    std::string pulses = std::to_string(s.pulsesEmitted);
    switch (s.detector) {
    case Detector::WindowCounts: return "exact window counts, " + pulses + " pulses so far";
    case Detector::ListedPulses: return "listed pulses, " + pulses + " so far";
    // A random detector goes on to the dose rate below; the other two kinds have returned with
    // their pulse count.
    case Detector::Random: break;
    }
    return "dose rate " + formatFigure(s.doseRate) + " uSv/h";
}

std::string speedText(const WindowStatus& s)
{
    std::string text = formatFigure(s.speedAsked) + "x asked";
    // A speed not yet measured is negative and is left out; a measured 0 is shown as "0x reached".
    if (s.speedReached >= 0) {
        text += ", " + formatFigure(s.speedReached) + "x reached";
    }
    return text;
}

}  // namespace

std::vector<std::string> statusLines(const WindowStatus& s)
{
    // Whole tenths, the rest cut off: 754 tenths give 0 hours, 1 minute, 75 % 60 = 15 seconds and
    // 4 tenths, shown as 0:01:15.4.
    uint64_t tenths = s.time / (kTimeUnitsPerSecond / 10);
    char clock[48];
    snprintf(clock, sizeof clock, "%llu:%02llu:%02llu.%llu", (unsigned long long)(tenths / 36000),
             (unsigned long long)(tenths / 600 % 60), (unsigned long long)(tenths / 10 % 60),
             (unsigned long long)(tenths % 10));
    return {std::string(" device time ") + clock + "   " + detectorText(s),
            " speed " + speedText(s) + "   switch " + (s.switchOn ? "on" : "off") +
                (s.screenDark ? "   screen dark" : "") + (s.sound ? "" : "   no sound")};
}

std::string windowTitle(const WindowStatus& s)
{
    uint64_t seconds = s.time / kTimeUnitsPerSecond;
    char clock[48];
    // Hours are not wrapped at 24, so a long run goes on to 25:00:00.
    snprintf(clock, sizeof clock, "%llu:%02llu:%02llu", (unsigned long long)(seconds / 3600),
             (unsigned long long)(seconds / 60 % 60), (unsigned long long)(seconds % 60));
    return std::string("orvane  ") + clock + "  " + detectorText(s) + "  speed " + speedText(s);
}

}  // namespace frontend
