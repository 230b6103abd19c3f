// orvane-sim --window as a user runs it, on a virtual X screen (xvfb-run):
// Space and '.' hold device time without changing what the run writes, and
// a key tapped while paused reaches nothing; a
// key held 0.6 s at --speed 10 is a 0.6 s press on either backend; without
// a display the run refuses in one line and touches no file; the log goes
// to standard output only when asked; the default zoom fits the screen.
// Every wait polls for what it waits for: no figure here depends on how
// fast the machine is, only on the order of what happens.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string scratch(const std::string& name)
{
    std::string dir = std::string(ORVANE_SCRATCH) + "/" + name;
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    return dir;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Shell {
    int status = -1;
    std::string out;
};

// `command` through bash, its standard output (and error, 2>&1) kept.
Shell shell(const std::string& command)
{
    Shell r;
    FILE* p = popen(("bash -c '" + command + "' 2>&1").c_str(), "r");
    char buffer[4096];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0) {
        r.out.append(buffer, n);
    }
    int status = p ? pclose(p) : -1;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The rest of the line after `label` in `text`, "" if none.
std::string after(const std::string& text, const std::string& label)
{
    size_t at = text.find(label);
    if (at == std::string::npos) {
        return "";
    }
    at += label.size();
    return text.substr(at, text.find('\n', at) - at);
}

// Device seconds of a title "orvane  H:MM:SS  ..."; -1 if it has none.
long titleSeconds(const std::string& title)
{
    unsigned h, m, s;
    return sscanf(title.c_str(), "orvane %u:%u:%u", &h, &m, &s) == 3 ? long(h * 3600 + m * 60 + s) : -1;
}

bool haveXvfb()
{
    return system("command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v xwininfo >/dev/null") ==
           0;
}

const std::string kSim = ORVANE_SIM;
const std::string kScripts = ORVANE_TEST_SOURCE;

TEST(WindowRun, PausedTimeStandsStillAStepIsOneCycleAndTheOutputsAreTheSame)
{
    if (!haveXvfb()) {
        GTEST_SKIP() << "no xvfb-run, xdotool or xwininfo";
    }
    std::string dir = scratch("pause");
    Shell session = shell("xvfb-run -a " + kScripts + "/pause_session.sh " + kSim + " " + dir);
    ASSERT_EQ(session.status, 0) << session.out;
    EXPECT_NE(session.out.find("exit status 0"), std::string::npos) << "the run reached its end: " << session.out;

    // Paused: device time and the log stand still.
    std::string paused = after(session.out, "paused: "), still = after(session.out, "still paused: ");
    EXPECT_EQ(still, paused) << session.out;
    EXPECT_EQ(after(session.out, "points still paused: "), after(session.out, "points paused: ")) << session.out;
    // P tapped while paused lasts no device time: it never reaches the
    // device (the power key's pin keeps its value from the start), and the
    // window says so until time runs again.
    EXPECT_NE(after(session.out, "tapped: ").find("P ignored (pressed and let go while paused)"), std::string::npos)
        << session.out;
    std::string trace = readText(dir + "/window.vcd");
    EXPECT_EQ(trace.substr(trace.find("#0\n")).find("0!"), std::string::npos) << trace;
    EXPECT_EQ(after(session.out, "stepped: ").find("ignored"), std::string::npos) << session.out;
    // '.': one cycle more, and paused there (it stayed so for a second).
    long points = std::stol("0" + after(session.out, "points paused: "));
    EXPECT_EQ(std::stol("0" + after(session.out, "points stepped: ")), points + 1) << session.out;
    std::string stepped = after(session.out, "stepped: ");
    EXPECT_NE(stepped.find("PAUSED"), std::string::npos) << session.out;
    EXPECT_GE(titleSeconds(stepped) - titleSeconds(paused), 0) << session.out;
    EXPECT_LE(titleSeconds(stepped) - titleSeconds(paused), 2) << "one cycle, a second: " << session.out;

    // Resumed: device time goes on from where it stood at 10x of the wall
    // time since Space (and a second of the title's rounding), not by the
    // pause's length made up at once.
    std::string resumed = after(session.out, "resumed: ");
    double start = 0, end = 0;
    ASSERT_EQ(sscanf(after(session.out, "resume wall: ").c_str(), "%lf %lf", &start, &end), 2) << session.out;
    EXPECT_GE(titleSeconds(resumed), titleSeconds(stepped)) << "the window is still there: " << session.out;
    EXPECT_LE(double(titleSeconds(resumed) - titleSeconds(stepped)), 10 * (end - start) + 1) << session.out;

    // Pauses and a step change nothing the run writes.
    Shell plain = shell(kSim + " --for 20s --log " + dir + "/plain.log");
    ASSERT_EQ(plain.status, 0) << plain.out;
    std::string log = readText(dir + "/window.log");
    EXPECT_GT(log.size(), 1000u);
    EXPECT_TRUE(log == readText(dir + "/plain.log")) << "the window's log differs from a plain run's";
}

class WindowHold : public testing::TestWithParam<int> {};

// The first press of the power key in a pin trace of PB5 alone (low while
// pressed): its length in device seconds, -1 if none.
double firstPressSeconds(const std::string& vcd)
{
    std::istringstream in(vcd);
    double now = 0, down = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 1 && line[0] == '#') {
            now = std::stod(line.substr(1)) * 1e-9;
        } else if (line == "0!" && down < 0) {
            down = now;
        } else if (line == "1!" && down >= 0) {
            return now - down;
        }
    }
    return -1;
}

// P held 0.5 s on the keyboard at --speed 10 would be 5 s of device time, a
// long press into standby, if holds counted in device time. The window also
// says what the firmware holds: muted, by the events file.
TEST_P(WindowHold, APressLastsItsWallTimeAtAnySpeed)
{
    if (!haveXvfb()) {
        GTEST_SKIP() << "no xvfb-run, xdotool or xwininfo";
    }
    std::string image;
    if (GetParam() == 1) {
#ifdef ORVANE_IMAGE
        image = " --image " ORVANE_IMAGE;
#else
        GTEST_SKIP() << "no chip image in this build";
#endif
    }
    std::string dir = scratch(GetParam() ? "hold_chip" : "hold_board");
    Shell session = shell("xvfb-run -a " + kScripts + "/hold_session.sh " + kSim + " " + dir + image);
    ASSERT_EQ(session.status, 0) << session.out;
    EXPECT_NE(after(session.out, "muted: ").find("  muted"), std::string::npos) << session.out;
    EXPECT_EQ(after(session.out, "after P: ").find("standby"), std::string::npos) << session.out;
    EXPECT_NE(session.out.find("exit status 0"), std::string::npos) << session.out;
    // No longer on the device than on the keyboard: 0.5 s (and the moments
    // the key events take to arrive; less where the host cannot keep 1x, as
    // the emulated chip under the sanitizers), far from a long press's 2 s.
    double press = firstPressSeconds(readText(dir + "/keys.vcd"));
    EXPECT_GT(press, 0) << session.out;
    EXPECT_LT(press, 2.0) << session.out;
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowHold, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& i) { return i.param ? "EmulatedChip" : "VirtualBoard"; });

// No display to show a window on: one line naming the cause, exit 2, and
// the run's files as they were (the log keeps its bytes, no WAV is made).
TEST(WindowRun, WithoutADisplayOneLineExit2AndNoFileTouched)
{
    std::string dir = scratch("no_display");
    struct Case {
        const char* environment;
        const char* says;
    };
    const Case cases[] = {
        {"env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER",
         "orvane-sim: --window: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
        // SDL would draw into memory, and say nothing.
        {"env -u WAYLAND_DISPLAY DISPLAY=:0 SDL_VIDEODRIVER=dummy",
         "orvane-sim: --window: cannot open a window: SDL_VIDEODRIVER=dummy shows no window"},
        {"env -u WAYLAND_DISPLAY DISPLAY=:0 SDL_VIDEODRIVER=offscreen",
         "orvane-sim: --window: cannot open a window: SDL_VIDEODRIVER=offscreen shows no window"},
        // A display named that nothing answers on.
        {"env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4097",
         "orvane-sim: --window: cannot open a window: the display DISPLAY=:4097 does not answer"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir + "/log.txt") << "kept\n";
        unlink((dir + "/new.wav").c_str());
        // Under the sanitizers, D-Bus (which SDL loads) keeps an allocation
        // to the end: leak checks of our code are the other tests' job.
        Shell r = shell(std::string(c.environment) + " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " + kSim +
                        " --window --for 1s --log " + dir + "/log.txt --audio " + dir + "/new.wav");
        EXPECT_EQ(r.status, 2) << c.environment << ": " << r.out;
        EXPECT_EQ(r.out, std::string(c.says) + "\n") << c.environment;
        EXPECT_EQ(readText(dir + "/log.txt"), "kept\n") << c.environment;
        EXPECT_NE(access((dir + "/new.wav").c_str(), F_OK), 0) << c.environment;
    }
}

TEST(WindowRun, TheLogGoesToStandardOutputOnlyWhenAsked)
{
    if (!haveXvfb()) {
        GTEST_SKIP() << "no xvfb-run, xdotool or xwininfo";
    }
    std::string dir = scratch("log");
    std::string run = "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" xvfb-run -a " + kSim +
                      " --window --speed 10 --for 3s";
    ASSERT_EQ(shell(run + " >" + dir + "/quiet.txt").status, 0);
    EXPECT_EQ(readText(dir + "/quiet.txt"), "") << "the window shows the screen: no log unless asked";
    ASSERT_EQ(shell(run + " --log - >" + dir + "/asked.txt").status, 0);
    // Without the window the log to standard output stays the default.
    ASSERT_EQ(shell(kSim + " --for 3s >" + dir + "/plain.txt").status, 0);
    EXPECT_NE(readText(dir + "/plain.txt"), "");
    EXPECT_TRUE(readText(dir + "/asked.txt") == readText(dir + "/plain.txt"));
}

TEST(WindowRun, TheDefaultZoomFitsTheScreenAndZoomWins)
{
    if (!haveXvfb()) {
        GTEST_SKIP() << "no xvfb-run, xdotool or xwininfo";
    }
    struct Case {
        const char* screen;
        const char* args;
        const char* size;
    };
    const Case cases[] = {
        {"1920x1080", "", "800x572"},  // 1600 x 1144 would not fit
        {"1920x1200", "", "1600x1144"},
        {"3840x2160", "", "2400x1716"},
        {"1920x1080", "--zoom 2", "1600x1144"},
        {"1920x1200", "--zoom 1", "800x572"},
    };
    for (const Case& c : cases) {
        Shell r = shell(std::string("xvfb-run -a -s \"-screen 0 ") + c.screen + "x24\" " + kScripts +
                        "/window_size.sh " + kSim + " --log /dev/null " + c.args);
        EXPECT_EQ(after(r.out, "size: "), c.size) << c.screen << " " << c.args << ": " << r.out;
    }
}

}  // namespace
