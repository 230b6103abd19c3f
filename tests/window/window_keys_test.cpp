// Every key of the live window drives its own control, and only that one,
// from the device's state as it stands (an events file may have changed it).
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <string>
#include <vector>

#include "sim/window_keys.h"
#include "window/recording_controls.h"

namespace {

using Calls = std::vector<std::string>;

Calls pressAndRelease(RecordingControls& controls, SDL_Keycode code)
{
    frontend::WindowKeys keys(controls);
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
        {SDLK_SPACE, "Space", {}},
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
    frontend::WindowKeys keys(controls);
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
        {5000, SDLK_PLUS, {}},
        {5000, SDLK_MINUS, {"dose rate 100"}},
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
    frontend::WindowKeys keys(controls);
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

}  // namespace
