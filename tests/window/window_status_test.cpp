// The window's status line says what the detector is really given and how
// fast the run really goes; a paced run looks at the window within a frame
// at any speed; speeds below 1 keep their digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/window/speed.h"
#include "sim/window/window_status.h"

namespace {

// Joins both status lines into one string so that a table row can hold them as a single literal.
// The second line begins with a space of its own, so the " |" added here reads as " | " in the
// expected text.
std::string both(const WindowStatus& s)
{
    std::vector<std::string> lines = statusLines(s);
    EXPECT_EQ(lines.size(), 2u);
    return lines[0] + " |" + lines[1];
}

TEST(WindowStatus, SaysWhatTheDetectorIsGivenAndTheSpeedReached)
{
    struct Case {
        const char* what;
        WindowStatus status;
        std::string line, title;
    };
    // Fills only the fields these rows vary. Sound keeps its default, which is why every expected
    // line ends in "no sound". A negative `reached` stands for a speed not measured yet, as
    // SpeedMeter gives before its first whole second, and the text then stops at "asked".
    auto status = [](Detector d, double rate, uint64_t pulses, double asked, double reached, bool silent = false) {
        WindowStatus s;
        s.detectorSilent = silent;
        // The tenth shows on the status line (0:01:15.4), while the title has whole seconds
        // (0:01:15).
        s.time = 754 * kTimeUnitsPerSecond / 10;  // 75.4 s
        s.detector = d;
        s.doseRate = rate;
        s.pulsesEmitted = pulses;
        s.speedAsked = asked;
        s.speedReached = reached;
        return s;
    };
    // Only the random detector shows a dose rate; the two pulse modes show their pulse count in
    // its place, so their rate of 0 appears nowhere. The title parts its fields with two spaces
    // and leaves out the switch and the sound.
    const Case cases[] = {
        {"random", status(Detector::Random, 0.12, 9, 1, -1),
         " device time 0:01:15.4   running | dose rate 0.12 uSv/h   speed 1x asked   switch on   no sound",
         "orvane  0:01:15  dose rate 0.12 uSv/h  speed 1x asked"},
        {"window counts", status(Detector::WindowCounts, 0, 1234, 10, 9.97),
         " device time 0:01:15.4   running | exact window counts, 1234 pulses so far   speed 10x asked, 9.97x "
         "reached   switch on   no sound",
         "orvane  0:01:15  exact window counts, 1234 pulses so far  speed 10x asked, 9.97x reached"},
        {"listed pulses", status(Detector::ListedPulses, 0, 56, 1000, 428.4),
         " device time 0:01:15.4   running | listed pulses, 56 so far   speed 1000x asked, 428x reached   switch on"
         "   no sound",
         "orvane  0:01:15  listed pulses, 56 so far  speed 1000x asked, 428x reached"},
        {"slow", status(Detector::Random, 7.961783, 0, 0.01, 0.00998),
         " device time 0:01:15.4   running | dose rate 7.96 uSv/h   speed 0.01x asked, 0.00998x reached   switch on"
         "   no sound",
         "orvane  0:01:15  dose rate 7.96 uSv/h  speed 0.01x asked, 0.00998x reached"},
        {"silent", status(Detector::Random, 20000, 0, 1, -1, true),
         " device time 0:01:15.4   running | dose rate 20000 uSv/h, detector silent   speed 1x asked   switch on"
         "   no sound",
         "orvane  0:01:15  dose rate 20000 uSv/h, detector silent  speed 1x asked"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(both(c.status), c.line) << c.what;
        EXPECT_EQ(windowTitle(c.status), c.title) << c.what;
    }
    // A status left at its defaults otherwise: rate 0, speed 1x, none reached. With sound on
    // nothing is said about it, so the line ends at the switch.
    WindowStatus off;
    off.switchOn = false;
    off.sound = true;
    EXPECT_EQ(statusLines(off)[1], " dose rate 0 uSv/h   speed 1x asked   switch off");
}

// What holds device time and the firmware's own state, on the first line
// and in the title (where a test outside the window can read it). Standby
// darkens the screen and clears mute: only standby is said then. While time
// stands still no speed reached is shown (it would read 0); while a device
// key is held the run goes at 1x, and says so.
TEST(WindowStatus, SaysWhatHoldsTimeAndTheFirmwaresState)
{
    struct Case {
        const char* what;
        // A lambda that captures nothing converts to this plain function pointer; each one changes
        // just the fields its row is about.
        void (*set)(WindowStatus&);
        const char* states;
        const char* speed;
    };
    // The rows with several states fix their order: the debugger's hold, then not started or the
    // pause, then the screen, then mute. "running" appears only when there is nothing else to say,
    // so a muted run reads just "muted". A pause also outranks a held key: the 1x remark goes, as
    // the reached speed does.
    const Case cases[] = {
        {"running", [](WindowStatus&) {}, "running", "speed 10x asked, 9.9x reached"},
        {"paused", [](WindowStatus& s) { s.paused = true; }, "PAUSED", "speed 10x asked"},
        {"stepping", [](WindowStatus& s) { s.stepping = true; }, "STEPPING to the cycle's end",
         "speed 10x asked, 9.9x reached"},
        {"halted", [](WindowStatus& s) { s.halted = true; }, "HALTED by the debugger", "speed 10x asked"},
        {"muted", [](WindowStatus& s) { s.muted = true; }, "muted", "speed 10x asked, 9.9x reached"},
        {"screen off", [](WindowStatus& s) { s.screenOff = true; }, "screen off", "speed 10x asked, 9.9x reached"},
        {"standby", [](WindowStatus& s) { s.standby = s.screenOff = s.muted = true; }, "standby (W wakes)",
         "speed 10x asked, 9.9x reached"},
        {"all at once",
         [](WindowStatus& s) { s.halted = s.paused = s.muted = s.screenOff = true; },
         "HALTED by the debugger   PAUSED   screen off   muted", "speed 10x asked"},
        // Held by a debugger before the first instruction: memory not set up
        // yet reads as the screen off.
        {"not started", [](WindowStatus& s) { s.started = false, s.screenOff = s.muted = true; },
         "not started (at the reset vector)", "speed 10x asked, 9.9x reached"},
        {"held before the start", [](WindowStatus& s) { s.started = false, s.halted = s.screenOff = true; },
         "HALTED by the debugger   not started (at the reset vector)", "speed 10x asked"},
        {"key held", [](WindowStatus& s) { s.keyHeld = true; }, "running", "speed 10x asked, 1x while a key is held"},
        {"key held while paused", [](WindowStatus& s) { s.keyHeld = s.paused = true; }, "PAUSED", "speed 10x asked"},
        {"key tapped while paused", [](WindowStatus& s) { s.paused = true, s.ignoredKey = "P"; },
         "PAUSED   P ignored (pressed and let go while paused)", "speed 10x asked"},
        {"key tapped while halted", [](WindowStatus& s) { s.halted = true, s.ignoredKey = "Enter"; },
         "HALTED by the debugger   Enter ignored (pressed and let go while halted)", "speed 10x asked"},
    };
    for (const Case& c : cases) {
        WindowStatus s;
        s.time = 3 * kTimeUnitsPerSecond;
        s.speedAsked = 10;
        s.speedReached = 9.9;
        s.sound = true;
        // Runs after the common values are set, so that a row can override them.
        c.set(s);
        std::vector<std::string> lines = statusLines(s);
        EXPECT_EQ(lines[0], std::string(" device time 0:00:03.0   ") + c.states) << c.what;
        EXPECT_EQ(lines[1], std::string(" dose rate 0 uSv/h   ") + c.speed + "   switch on") << c.what;
        std::string title = std::string("orvane  0:00:03  dose rate 0 uSv/h  ") + c.speed;
        // The conversion to std::string makes this compare the text, not two pointers. "running"
        // is left out of the title; other states follow after two spaces and keep the three spaces
        // between themselves.
        EXPECT_EQ(windowTitle(s), c.states == std::string("running") ? title : title + "  " + c.states)
            << c.what;
    }
}

TEST(Speed, FiguresKeepThreeDigitsAndBelowOneTheirDecimals)
{
    struct Case {
        double value;
        const char* text;
    };
    // Rounding may carry into a new digit, 99.96 giving "100", and trailing zeros are dropped.
    // From 1000 up the whole number stays: 51234.6 gives "51235", not 51200.
    for (Case c : {Case{0, "0"}, Case{0.01, "0.01"}, Case{0.0099876, "0.00999"}, Case{0.5, "0.5"}, Case{1, "1"},
                   Case{2.5, "2.5"}, Case{12.345, "12.3"}, Case{99.96, "100"}, Case{428.4, "428"},
                   Case{51234.6, "51235"}}) {
        EXPECT_EQ(formatFigure(c.value), c.text) << c.value;
    }
}

TEST(Speed, APacedRunLooksAtTheWallClockWithinHalfAFrameAtAnySpeed)
{
    for (double speed : {0.01, 0.1, 0.5, 1.0, 1.25, 10.0, 1000.0}) {
        vb::Cycles step = pacedStep(speed);
        // Core cycles over the core's frequency are device seconds, and those over the speed are
        // wall seconds. The conversion to double comes first, so a step shorter than a second does
        // not divide to 0.
        double wallSeconds = double(step) / double(vb::kCoreHz) / speed;
        // The tiny allowance is for floating-point rounding. This bound and the 10 ms one below
        // meet at 1.25x, where 8 ms of wall time are 10 ms of device time; above that the
        // device-time bound is the tighter: at 10x it leaves 1 ms of wall time.
        EXPECT_LE(wallSeconds, 0.008 + 1e-9) << speed;
        // A step of 0 cycles would never move device time on, however slow the speed.
        EXPECT_GE(step, 1u) << speed;
        EXPECT_LE(step, vb::milliseconds(10)) << speed << ": no more looks than a fast run needs";
    }
}

TEST(Speed, MeterGivesTheSpeedOfTheLastWholeSecond)
{
    SpeedMeter meter;
    // Samples pair device time in core cycles with wall time in seconds; the first only sets where
    // measuring starts.
    meter.sample(0, 100.0);
    meter.sample(vb::seconds(300), 100.5);
    EXPECT_LT(meter.reached(), 0) << "not a second yet";
    // One second of wall time since the first sample: 428 device seconds / 1 s = 428.
    meter.sample(vb::seconds(428), 101.0);
    EXPECT_DOUBLE_EQ(meter.reached(), 428);
    meter.sample(vb::seconds(528), 101.2);
    EXPECT_DOUBLE_EQ(meter.reached(), 428) << "kept until the next whole second";
    // Measured from the sample at 101.0, which gave the last figure: (438 - 428) / (103.0 - 101.0)
    // = 5. The one at 101.2 came too early to become a new starting point.
    meter.sample(vb::seconds(438), 103.0);  // behind: only 10 device seconds in 2 s
    EXPECT_DOUBLE_EQ(meter.reached(), 5);
}

}  // namespace
