/*
 * Composes the window's text from a WindowStatus snapshot alone, keeping no state between calls.
 * The status lines and the title share the same helpers for the detector, the speed and the
 * device's states, so the two cannot disagree for one snapshot. The states are a list of those
 * that apply, with "running" standing for an empty list.
 */
#include "sim/window/window_status.h"

#include <stdio.h>

#include "sim/window/speed.h"

namespace {

// What the detector is given: a random detector's rate, or the fixed
// pulses that the keys + and - cannot change.
std::string detectorText(const WindowStatus& s)
{
    std::string pulses = std::to_string(s.pulsesEmitted);
    switch (s.detector) {
    case Detector::WindowCounts: return "exact window counts, " + pulses + " pulses so far";
    case Detector::ListedPulses: return "listed pulses, " + pulses + " so far";
    // Leaves the switch for the dose rate text below, the one case that shows no pulse count.
    case Detector::Random: break;
    }
    return "dose rate " + formatFigure(s.doseRate) + " uSv/h" + (s.detectorSilent ? ", detector silent" : "");
}

std::string speedText(const WindowStatus& s)
{
    std::string text = formatFigure(s.speedAsked) + "x asked";
    // While time stands still neither the 1x note nor a measured speed is shown, only the speed
    // asked. A step is not counted as held, since time runs during it.
    bool held = s.paused || s.halted;
    if (s.keyHeld && !held) {
        text += ", 1x while a key is held";
    } else if (s.speedReached >= 0 && !held) {
        text += ", " + formatFigure(s.speedReached) + "x reached";
    }
    return text;
}

}  // namespace

std::string statesText(const WindowStatus& s)
{
    std::string text;
    auto add = [&text](bool on, const std::string& what) {
        if (on) {
            // The gap goes before every state but the first, giving "PAUSED   muted".
            text += (text.empty() ? "" : "   ") + what;
        }
    };
    add(s.halted, "HALTED by the debugger");
    add(s.paused, "PAUSED");
    add(s.stepping, "STEPPING to the cycle's end");
    if (s.ignoredKey) {
        // A pause is named as the cause even when a debugger holds the chip as well.
        add(true, std::string(s.ignoredKey) + " ignored (pressed and let go while " + (s.paused ? "paused" : "halted") +
                      ")");
    }
    // Before the firmware's first instruction (held there by a debugger)
    // its memory says nothing yet: a screen "off" would be a guess.
    add(!s.started, "not started (at the reset vector)");
    // Standby darkens the screen too: only the one that holds is said.
    bool firmware = s.started && !s.standby;
    add(s.standby && s.started, "standby (W wakes)");
    add(s.screenOff && firmware, "screen off");
    add(s.muted && firmware, "muted");
    return text.empty() ? "running" : text;
}

std::vector<std::string> statusLines(const WindowStatus& s)
{
    // Cut to whole tenths, not rounded: 37255 tenths give 1 hour, 62 % 60 = 2 minutes, 3725 % 60 =
    // 5 seconds and 5 tenths, shown as 1:02:05.5.
    uint64_t tenths = s.time / (kTimeUnitsPerSecond / 10);
    char clock[48];
    snprintf(clock, sizeof clock, "%llu:%02llu:%02llu.%llu", (unsigned long long)(tenths / 36000),
             (unsigned long long)(tenths / 600 % 60), (unsigned long long)(tenths / 10 % 60),
             (unsigned long long)(tenths % 10));
    return {std::string(" device time ") + clock + "   " + statesText(s),
            " " + detectorText(s) + "   speed " + speedText(s) + "   switch " + (s.switchOn ? "on" : "off") +
                (s.sound ? "" : "   no sound")};
}

std::string windowTitle(const WindowStatus& s)
{
    uint64_t seconds = s.time / kTimeUnitsPerSecond;
    char clock[48];
    snprintf(clock, sizeof clock, "%llu:%02llu:%02llu", (unsigned long long)(seconds / 3600),
             (unsigned long long)(seconds / 60 % 60), (unsigned long long)(seconds % 60));
    std::string states = statesText(s);
    return std::string("orvane  ") + clock + "  " + detectorText(s) + "  speed " + speedText(s) +
           (states == "running" ? "" : "  " + states);
}
