// Every key of the live window drives its own control, and only that one,
// from the device's state as it stands (an events file may have changed it).
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>
#include <utility>
#include <vector>

#include "sim/window/window_keys.h"
#include "window/recording_controls.h"

namespace {

using Calls = std::vector<std::string>;

Calls pressAndRelease(RecordingControls& controls, SDL_Keycode code)
{
    WindowKeys keys(controls);
    keys.key(code, true);
    keys.key(code, false);
    return controls.calls;
}

TEST(WindowKeys, EachKeyDrivesItsOwnControl)
{
    struct Case {
        SDL_Keycode code;
        const char* name;
        Calls calls;
    };
    const Case cases[] = {
        {SDLK_p, "P", {"press power", "release power"}},
        {SDLK_m, "M", {"press menu", "release menu"}},
        {SDLK_UP, "Up", {"press up", "release up"}},
        {SDLK_DOWN, "Down", {"press down", "release down"}},
        {SDLK_RETURN, "Enter", {"press select", "release select"}},
        {SDLK_KP_ENTER, "keypad Enter", {"press select", "release select"}},
        {SDLK_s, "S", {"switch off"}},
        {SDLK_w, "W", {"wake"}},
        {SDLK_PLUS, "+", {"dose rate 0.2"}},
        {SDLK_EQUALS, "=", {"dose rate 0.2"}},
        {SDLK_KP_PLUS, "keypad +", {"dose rate 0.2"}},
        {SDLK_MINUS, "-", {"dose rate 0.1"}},
        {SDLK_KP_MINUS, "keypad -", {"dose rate 0.1"}},
        {SDLK_ESCAPE, "Esc", {"stop"}},
        {SDLK_x, "X", {}},
        // They hold device time, and touch no input.
        {SDLK_SPACE, "Space", {}},
        {SDLK_PERIOD, ".", {}},
    };
    for (const Case& c : cases) {
        RecordingControls controls;  // switch on, 0.12 uSv/h
        EXPECT_EQ(pressAndRelease(controls, c.code), c.calls) << c.name;
    }
}

TEST(WindowKeys, StartFromTheDevicesStateNotTheirOwn)
{
    // As an events file's "switch off" and "dose-rate 50" leave the device.
    RecordingControls controls;
    controls.switchOn = false;
    controls.rate = 50;
    WindowKeys keys(controls);
    for (SDL_Keycode code : {SDLK_s, SDLK_MINUS, SDLK_s, SDLK_PLUS, SDLK_PLUS}) {
        keys.key(code, true);
        keys.key(code, false);
    }
    EXPECT_EQ(controls.calls, (Calls{"switch on", "dose rate 20", "switch off", "dose rate 50", "dose rate 100"}));

}

TEST(WindowKeys, PlusNeverLowersARateAndMinusNeverRaisesIt)
{
    // An events file's or the command line's rate may be off the ladder.
    struct Case {
        double from;
        SDL_Keycode code;
        Calls calls;
    };
    const Case cases[] = {
        {100000, SDLK_PLUS, {}},
        {100000, SDLK_MINUS, {"dose rate 50000"}},
        {70000, SDLK_PLUS, {"dose rate 100000"}},
        {0, SDLK_PLUS, {"dose rate 0.01"}},
        {0, SDLK_MINUS, {}},
        {0.3, SDLK_PLUS, {"dose rate 0.5"}},
        {0.3, SDLK_MINUS, {"dose rate 0.2"}},
    };
    for (const Case& c : cases) {
        RecordingControls controls;
        controls.rate = c.from;
        EXPECT_EQ(pressAndRelease(controls, c.code), c.calls) << c.from << (c.code == SDLK_PLUS ? " +" : " -");
    }
}

TEST(WindowKeys, LosingTheKeyboardLetsGoOfEveryKeyAndClosingStopsOnce)
{
    RecordingControls controls;
    WindowKeys keys(controls);
    keys.key(SDLK_m, true);
    keys.focusLost();
    EXPECT_EQ(controls.calls, (Calls{"press menu", "release power", "release menu", "release up", "release down",
                                     "release select"}));
    controls.calls.clear();
    keys.key(SDLK_ESCAPE, true);
    keys.close();  // the window closed too
    keys.key(SDLK_ESCAPE, true);
    EXPECT_EQ(controls.calls, (Calls{"stop"}));
    EXPECT_TRUE(keys.closed());
}

// A device key reaches the device only while its time runs. Tapped while
// paused or held by a debugger it would last no device time: it is never
// passed on (nothing in the pin trace, nothing for the firmware) and is
// named as ignored until time runs again; held across the resume it is
// pressed when time runs. A key pressed while running and let go while
// paused has lasted device time: its release goes at once.
TEST(WindowKeys, ADeviceKeyReachesTheDeviceOnlyWhileTimeRuns)
{
    struct Case {
        const char* what;
        std::vector<std::pair<SDL_Keycode, bool>> keys;  // ',' for a debugger's hold and release
        Calls calls;
        const char* ignored;  // at the end
    };
    constexpr SDL_Keycode kHalt = SDLK_COMMA;
    const Case cases[] = {
        {"tapped while paused", {{SDLK_SPACE, true}, {SDLK_p, true}, {SDLK_p, false}}, {}, "P"},
        {"tapped while paused, then resumed",
         {{SDLK_SPACE, true}, {SDLK_RETURN, true}, {SDLK_RETURN, false}, {SDLK_SPACE, true}}, {}, nullptr},
        {"held across the resume",
         {{SDLK_SPACE, true}, {SDLK_m, true}, {SDLK_SPACE, true}, {SDLK_m, false}},
         {"press menu", "release menu"}, nullptr},
        {"held across a step", {{SDLK_SPACE, true}, {SDLK_UP, true}, {SDLK_PERIOD, true}}, {"press up"}, nullptr},
        {"pressed running, let go paused",
         {{SDLK_DOWN, true}, {SDLK_SPACE, true}, {SDLK_DOWN, false}}, {"press down", "release down"}, nullptr},
        {"tapped while halted", {{kHalt, true}, {SDLK_KP_ENTER, true}, {SDLK_KP_ENTER, false}}, {}, "Enter"},
        {"held across the debugger's release",
         {{kHalt, true}, {SDLK_p, true}, {kHalt, false}}, {"press power"}, nullptr},
        {"paused and halted: both must let go",
         {{SDLK_SPACE, true}, {kHalt, true}, {SDLK_p, true}, {SDLK_SPACE, true}, {kHalt, false}},
         {"press power"}, nullptr},
    };
    for (const Case& c : cases) {
        RecordingControls controls;
        WindowKeys keys(controls);
        for (auto [code, down] : c.keys) {
            if (code == kHalt) {
                keys.setHalted(down);
                continue;
            }
            keys.key(code, down);
            if (code == SDLK_SPACE || code == SDLK_PERIOD) {
                keys.key(code, false);
            }
        }
        EXPECT_EQ(controls.calls, c.calls) << c.what;
        EXPECT_STREQ(keys.ignoredKey() ? keys.ignoredKey() : "", c.ignored ? c.ignored : "") << c.what;
    }
}

// A hold of P, M, Up, Down or Enter is what makes the run go at 1x (so that
// it lasts its wall time on the device); S, W, + and - are no holds, and a
// key let go by losing the keyboard is no longer held.
TEST(WindowKeys, OnlyTheDevicesOwnKeysCountAsHeld)
{
    RecordingControls controls;
    WindowKeys keys(controls);
    for (SDL_Keycode code : {SDLK_s, SDLK_w, SDLK_PLUS, SDLK_MINUS, SDLK_SPACE, SDLK_x}) {
        keys.key(code, true);
        EXPECT_FALSE(keys.deviceKeyHeld()) << code;
        keys.key(code, false);
    }
    keys.key(SDLK_p, true);
    keys.key(SDLK_DOWN, true);
    keys.key(SDLK_p, false);
    EXPECT_TRUE(keys.deviceKeyHeld()) << "Down is still down";
    keys.key(SDLK_DOWN, false);
    EXPECT_FALSE(keys.deviceKeyHeld());
    keys.key(SDLK_RETURN, true);
    keys.focusLost();
    EXPECT_FALSE(keys.deviceKeyHeld());
}

constexpr DeviceTime kSecond = kTimeUnitsPerSecond;

// Space stops device time and lets it go; '.' runs it to the end of the
// next cycle (the completed cycles count on) and stops it there, from a
// pause or from a running device; Space during a step resumes.
TEST(TimeHold, SpacePausesAndResumesAndAStepEndsWithTheNextCycle)
{
    TimeHold hold;
    EXPECT_TRUE(hold.mayRun(3, 10 * kSecond));
    hold.toggle();
    EXPECT_FALSE(hold.mayRun(3, 10 * kSecond));
    EXPECT_TRUE(hold.paused());
    hold.toggle();
    EXPECT_FALSE(hold.paused());
    EXPECT_TRUE(hold.mayRun(3, 10 * kSecond));

    hold.toggle();
    hold.step(3);
    EXPECT_TRUE(hold.stepping());
    EXPECT_FALSE(hold.paused());
    EXPECT_TRUE(hold.mayRun(3, 10 * kSecond));
    EXPECT_TRUE(hold.mayRun(3, 11 * kSecond)) << "the cycle has not ended yet";
    hold.step(3);  // a second '.' during the step: still the one step
    EXPECT_FALSE(hold.mayRun(4, 11 * kSecond)) << "cycle 4 completed: paused there";
    EXPECT_TRUE(hold.paused());
    EXPECT_FALSE(hold.stepping());
    EXPECT_FALSE(hold.mayRun(5, 12 * kSecond)) << "and it stays paused";

    hold.toggle();
    hold.step(5);  // from a running device
    EXPECT_TRUE(hold.mayRun(5, 12 * kSecond));
    hold.toggle();  // Space during the step: running on
    EXPECT_FALSE(hold.stepping());
    EXPECT_FALSE(hold.paused());
    EXPECT_TRUE(hold.mayRun(6, 13 * kSecond));
}

TEST(TimeHold, AStepWhereNoCycleEndsStopsAfterItsLongest)
{
    // In standby no cycle completes: the step still ends.
    TimeHold hold;
    hold.toggle();
    hold.step(7);
    DeviceTime from = 100 * kSecond;
    EXPECT_TRUE(hold.mayRun(7, from));
    EXPECT_TRUE(hold.mayRun(7, from + TimeHold::kStepLongest - 1));
    EXPECT_FALSE(hold.mayRun(7, from + TimeHold::kStepLongest));
    EXPECT_TRUE(hold.paused());
}

// The keys drive the hold: '.' takes the cycles from the device's state.
TEST(TimeHold, SpaceAndDotAreItsKeys)
{
    RecordingControls controls;
    controls.cycles = 41;
    WindowKeys keys(controls);
    keys.key(SDLK_SPACE, true);
    keys.key(SDLK_SPACE, false);
    EXPECT_TRUE(keys.hold().paused());
    keys.key(SDLK_PERIOD, true);
    keys.key(SDLK_PERIOD, false);
    EXPECT_TRUE(keys.hold().mayRun(41, kSecond));
    EXPECT_FALSE(keys.hold().mayRun(42, kSecond));
    keys.key(SDLK_KP_PERIOD, true);
    EXPECT_TRUE(keys.hold().stepping()) << "the keypad's . too";
    EXPECT_TRUE(controls.calls.empty());
}

}  // namespace
