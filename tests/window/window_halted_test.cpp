// A debugger holding the chip shows in the window at once (its title, as
// the status line), and is gone when it lets go; while the chip is held,
// serving the window still answers its keys: Esc stops the run.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "sim/run/front_end.h"
#include "window/recording_controls.h"
#include "window/x_screen.h"

namespace {

std::string scratch(const std::string& name)
{
    std::string dir = std::string(ORVANE_SCRATCH) + "/" + name;
    system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// The libraries SDL loads (D-Bus, X) keep a few allocations to the end:
// leak checks of our code are the other tests' job (as in
// tests/front_end/window_session.sh).
struct LibrariesMayKeepMemory {
#ifdef __SANITIZE_ADDRESS__
    LibrariesMayKeepMemory() { __lsan_disable(); }
    ~LibrariesMayKeepMemory() { __lsan_enable(); }
#endif
};

// The title of the simulator's window on `display`, "" if none.
std::string windowTitle(const std::string& display)
{
    std::string command = "DISPLAY=" + display + " xdotool search --name '^orvane' getwindowname 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    std::string text;
    char buffer[512];
    while (p && fgets(buffer, sizeof buffer, p)) {
        text += buffer;
    }
    if (p) {
        pclose(p);
    }
    return text;
}

TEST(WindowHalted, ShownAtOnceGoneWhenLetGoAndTheWindowStillAnswers)
{
    if (!haveXvfb()) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    XScreen screen("1920x1200", scratch("halted"));
    ASSERT_NE(screen.display(), "") << "Xvfb did not start";
    setenv("DISPLAY", screen.display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RecordingControls controls;
    FrontEndPlan plan;
    plan.window = true;
    plan.zoom = 1;
    plan.paced = true;
    {
        [[maybe_unused]] LibrariesMayKeepMemory sdl;
        FrontEnd front(plan, controls);
        front.open({});
        EXPECT_EQ(windowTitle(screen.display()).find("HALTED"), std::string::npos);
        front.setHalted(true);
        EXPECT_NE(windowTitle(screen.display()).find("HALTED by the debugger"), std::string::npos);
        front.setHalted(false);
        EXPECT_EQ(windowTitle(screen.display()).find("HALTED"), std::string::npos);

        front.setHalted(true);
        std::string key = "DISPLAY=" + screen.display() +
                          " xdotool search --name '^orvane' windowfocus --sync key Escape >/dev/null 2>&1";
        ASSERT_EQ(system(key.c_str()), 0);
        // Served as a debugger's wait would: until the key has come (not a
        // measure of how soon).
        for (int i = 0; i < 1000 && controls.calls.empty(); i++) {
            front.serveWindow();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(controls.calls, (std::vector<std::string>{"stop"}));
        front.finish(0);
    }
    unsetenv("DISPLAY");
}

}  // namespace
