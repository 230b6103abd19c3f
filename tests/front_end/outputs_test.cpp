// Every output file under abuse: a refused run touches none, a lost one is
// named and the others end whole, and every way a run can end (its end, a
// signal, a reader gone, a display lost, an input changed) leaves each
// output holding the run up to there, on both backends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "front_end/run_sim.h"
#include "front_end/sim_process.h"

namespace {

bool oneLine(const Finished& f)
{
    return f.errLines().size() == 1;
}

// The last line of a log is whole, and no later than `ms`.
void expectWholeLog(const std::string& path, double ms, const std::string& what)
{
    std::string log = readText(path);
    ASSERT_FALSE(log.empty()) << what;
    EXPECT_EQ(log.back(), '\n') << what << ": the log ends in the middle of a line";
    size_t start = log.rfind('\n', log.size() - 2);
    double last = atof(log.c_str() + (start == std::string::npos ? 0 : start + 1));
    EXPECT_LE(last, ms) << what;
}

// A WAV of the run up to `ms`, to the sample (a sample is whole once its
// interval is over).
void expectWavUpTo(const std::string& path, double ms, const std::string& what)
{
    long expected = long(ms * 44.1 + 1e-6);
    long frames = wavFrames(path);
    EXPECT_NEAR(double(frames), double(expected), 1.0) << what << ": " << path;
}

void expectPng(const std::string& path, const std::string& what)
{
    Image image = readPng(path);
    EXPECT_EQ(image.width, 800) << what;
    EXPECT_EQ(image.height, 480) << what;
}

}  // namespace

TEST(Outputs, ARefusedRunTouchesNoFileAndSaysOneLine)
{
    std::string d = scratchFolder("refused");
    const std::string kept = "keep me\n";
    std::string image = chipImage();
    struct Case {
        std::string command;
        std::string says;
        bool needsImage = false;
    } cases[] = {
        // The image is an input, however its output is spelt.
        {"SIM --for 1s --image D/image.elf --log D/image.elf", "--log: 'D/image.elf' is the file of --image", true},
        {"SIM --for 1s --image D/image.elf --wire D/./image.elf", "--wire:", true},
        // An image refused after the log was emptied emptied it.
        {"SIM --for 1s --image D/keep.txt --log D/log.txt", "--image:"},
        {"SIM --for 1s --log D/log.txt --audio D/fifo", "--audio: 'D/fifo' is not a regular file"},
        {"SIM --for 1s --log D/log.txt --audio D/shots", "--audio:"},
        // A valid events file as an output: refused before anything runs.
        {"SIM --for 3s --log D/ok.events --events D/ok.events", "--log: 'D/ok.events' is the file of --events"},
        {"SIM --for 3s --log D/symlink.events --events D/ok.events", "is the file of --events"},
        {"SIM --for 3s --wire D/hardlink.events --events D/ok.events", "--wire:"},
        {"SIM --for 3s --display-log D/../refused/pulses.txt --pulses D/pulses.txt --log D/log.txt",
         "--display-log:"},
        {"SIM --for 3s --events D/ok.events 1>>D/ok.events", "--log: standard output is the file of --events"},
        // A screenshot's name in the folder that is one of the run's files.
        {"SIM --for 3s --log D/log.txt --screenshots D/shots --every 1s --events D/shots/000001.000s.png",
         "--screenshots: 'D/shots/000001.000s.png' is the file of --events"},
        {"SIM --for 3s --log D/shots/000002.000s.png --screenshots D/shots --every 1s",
         "'D/shots/000002.000s.png' is the file of --log"},
        {"SIM --for 3s --log D/log.txt --screenshots D/shots --every 1s --events D/ok.events",
         "'D/shots/000003.000s.png' is the file of --events"},
        // Far more than any disk should take.
        {"SIM --for 1h --log D/log.txt --screenshots D/shots --every 1ms", "--screenshots: 3600000 screenshots"},
        {"SIM --for 40h --log D/log.txt --audio D/new.wav", "--audio: would take about 12.7 GB"},
        {"SIM --for 1000d --log D/new.log", "--log: would take about"},
        // The dose rate's pulses: eight hours at 50 uSv/h trace some 15 GB.
        {"SIM --for 8h --dose-rate 50 --log D/log.txt --vcd D/new.vcd", "--vcd: would take about 18.7 GB"},
        // Standby keeps the log small, not the sound, which goes on.
        {"SIM --for 7000d --events D/off.events --log D/log.txt --audio D/new.wav",
         "--audio: would take about 53343.4 GB for 604800000 s of device time, 11 s of it out of Standby"},
        // The window opens before any file is emptied.
        {"env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 SIM --for 1s --window --log D/log.txt",
         "cannot open a window"},
        // Standard output closed: nothing takes its place.
        {"SIM --for 1s --wire D/new.wire >&-", "--log: standard output is closed"},
    };
    for (const Case& c : cases) {
        if (c.needsImage && image.empty()) {
            continue;
        }
        ASSERT_EQ(system(("rm -rf " + d + "/* && mkdir " + d + "/shots && mkfifo " + d + "/fifo").c_str()), 0);
        writeFile(d + "/keep.txt", kept);
        writeFile(d + "/log.txt", kept);
        writeFile(d + "/ok.events", "1s wake\n");
        writeFile(d + "/off.events", "10s switch off\n");
        writeFile(d + "/pulses.txt", "1.5\n");
        writeFile(d + "/shots/000001.000s.png", "1s wake\n");
        writeFile(d + "/shots/000002.000s.png", kept);
        ASSERT_EQ(symlink((d + "/ok.events").c_str(), (d + "/symlink.events").c_str()), 0);
        ASSERT_EQ(link((d + "/ok.events").c_str(), (d + "/hardlink.events").c_str()), 0);
        std::string command = c.command;
        if (command.find("000003") != std::string::npos || c.says.find("000003") != std::string::npos) {
            ASSERT_EQ(symlink((d + "/ok.events").c_str(), (d + "/shots/000003.000s.png").c_str()), 0);
        }
        std::string original;
        if (!image.empty()) {
            ASSERT_EQ(system(("cp " + image + " " + d + "/image.elf").c_str()), 0);
            original = readText(d + "/image.elf");
        }
        std::string says = c.says;
        for (std::string* text : {&command, &says}) {
            for (size_t at; (at = text->find("D/")) != std::string::npos;) {
                text->replace(at, 1, d);
            }
        }
        Finished f = runShell(command);
        EXPECT_EQ(f.status, 2) << command << ": " << f.err;
        EXPECT_TRUE(oneLine(f)) << command << ": " << f.err;
        EXPECT_NE(f.err.find(says), std::string::npos) << command << ": " << f.err;
        for (const char* name : {"/keep.txt", "/log.txt", "/shots/000002.000s.png"}) {
            EXPECT_EQ(readText(d + name), kept) << command << ": " << name << " touched";
        }
        EXPECT_EQ(readText(d + "/ok.events"), "1s wake\n") << command;
        EXPECT_EQ(readText(d + "/pulses.txt"), "1.5\n") << command;
        EXPECT_EQ(readText(d + "/shots/000001.000s.png"), "1s wake\n") << command;
        if (!image.empty()) {
            EXPECT_TRUE(readText(d + "/image.elf") == original) << command << ": the image touched";
        }
        for (const char* name : {"/new.wav", "/new.wire", "/new.log", "/shots/000000.001s.png"}) {
            EXPECT_EQ(access((d + name).c_str(), F_OK), -1) << command << ": " << name << " created";
        }
    }
}

// Outputs estimated from the scenario: a device switched off at 10 s sleeps
// through 7000 days, writing a few kilobytes of log and trace, which are not
// refused as if it had been awake; on both backends.
TEST(Outputs, AStandbyOfThousandsOfDaysIsNoLargeOutput)
{
    std::string d = scratchFolder("long_standby");
    writeFile(d + "/off.events", "10s switch off\n");
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        Finished f = runShell("SIM --for 7000d --events " + d + "/off.events --log " + d + "/log.txt --wire " + d +
                              "/wire.bin --vcd " + d + "/pins.vcd" + backendArgument(backend));
        EXPECT_EQ(f.status, 0) << backendName(backend) << ": " << f.err;
        EXPECT_GT(readText(d + "/log.txt").size(), 2000u) << backendName(backend);
        EXPECT_LT(readText(d + "/log.txt").size(), 10000u) << backendName(backend);
        EXPECT_LT(readText(d + "/pins.vcd").size(), 1000000u) << backendName(backend);
    }
}

TEST(Outputs, StandardStreamsClosedTakeNoOutputsBytes)
{
    std::string d = scratchFolder("closed");
    // The run writes on standard error too (a warning, the figures).
    const std::string run = "SIM --for 60s --cps 100000 --stats --log " + d + "/log2.txt --wire " + d + "/wire2.bin ";
    ASSERT_EQ(runShell("SIM --for 60s --cps 100000 --log " + d + "/log.txt --wire " + d + "/wire.bin").status, 0);
    // Whichever is closed, no output takes its number and gets what was
    // meant for it.
    for (const char* closing : {"2>&-", ">&- 2>&-", "<&- >&-", "<&- >&- 2>&-"}) {
        Finished f = runShell(run + closing);
        EXPECT_EQ(f.status, 0) << closing << ": " << f.err;
        EXPECT_TRUE(readText(d + "/wire2.bin") == readText(d + "/wire.bin")) << closing;
        EXPECT_TRUE(readText(d + "/log2.txt") == readText(d + "/log.txt")) << closing;
    }
}

TEST(Outputs, AnOutputLongerThanTheRunsHoldsOnlyTheRunsBytes)
{
    std::string fresh = scratchFolder("fresh"), old = scratchFolder("old");
    for (const std::string& d : {fresh, old}) {
        ASSERT_EQ(mkdir((d + "/shots").c_str(), 0777), 0);
    }
    const char* names[] = {"/log.txt", "/wire.bin", "/end.png", "/beeper.wav", "/display.log", "/shots/000002.000s.png"};
    std::string junk(3 << 20, 'x');
    for (const char* name : names) {
        writeFile(old + name, junk);
    }
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        for (const std::string& d : {fresh, old}) {
            Finished f = runShell("SIM --for 5s" + backendArgument(backend) + " --log " + d + "/log.txt --wire " + d +
                                  "/wire.bin --screenshot " + d + "/end.png --audio " + d + "/beeper.wav --display-log " +
                                  d + "/display.log --screenshots " + d + "/shots --every 2s");
            ASSERT_EQ(f.status, 0) << f.err;
        }
        for (const char* name : names) {
            EXPECT_GT(fileSize(fresh + name), 0) << name;
            EXPECT_EQ(fileSize(old + name), fileSize(fresh + name)) << backendName(backend) << name;
            EXPECT_TRUE(readText(old + name) == readText(fresh + name)) << backendName(backend) << name;
        }
    }
}

TEST(Outputs, ALostOutputIsNamedInOneLineAndTheOthersEndWhole)
{
    std::string d = scratchFolder("lost");
    ASSERT_EQ(runShell("SIM --for 20s --log " + d + "/reference.log").status, 0);
    struct Case {
        std::string lost;    // the output that cannot be written
        std::string others;  // the outputs that must end whole
        std::string says;
    } cases[] = {
        {"--log /dev/full", "--wire D/wire.bin --audio D/a.wav --screenshot D/end.png", "--log: cannot write '/dev/full'"},
        {"--wire /dev/full", "--log D/log.txt --audio D/a.wav --screenshot D/end.png", "--wire: cannot write '/dev/full'"},
        {"--display-log /dev/full", "--log D/log.txt --audio D/a.wav --screenshot D/end.png",
         "--display-log: cannot write '/dev/full'"},
        // libpng's own complaint is not printed: one line, ours.
        {"--screenshot /dev/full", "--log D/log.txt --audio D/a.wav", "--screenshot: cannot write '/dev/full'"},
        // A reader gone away: the rest of the log is lost, the others whole.
        {"--log - | head -c 300 >/dev/null; exit ${PIPESTATUS[0]}", "--audio D/a.wav --screenshot D/end.png",
         "--log: cannot write standard output (Broken pipe)"},
    };
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        for (const Case& c : cases) {
            ASSERT_EQ(system(("rm -f " + d + "/a.wav " + d + "/end.png " + d + "/log.txt").c_str()), 0);
            std::string others = c.others;
            for (size_t at; (at = others.find("D/")) != std::string::npos;) others.replace(at, 1, d);
            std::string what = std::string(backendName(backend)) + " " + c.lost;
            Finished f = runShell("SIM --for 20s" + backendArgument(backend) + " " + others + " " + c.lost);
            EXPECT_EQ(f.status, 1) << what << ": " << f.err;
            EXPECT_TRUE(oneLine(f)) << what << ": " << f.err;
            EXPECT_NE(f.err.find(c.says), std::string::npos) << what << ": " << f.err;
            // Stopped where the loss was seen, or at the end.
            double ms = f.err.find("the run stopped there") != std::string::npos ? atMilliseconds(f.err) : 20000;
            if (others.find("a.wav") != std::string::npos) expectWavUpTo(d + "/a.wav", ms, what);
            if (others.find("end.png") != std::string::npos) expectPng(d + "/end.png", what);
            if (others.find("log.txt") != std::string::npos) {
                expectWholeLog(d + "/log.txt", ms, what);
                if (ms == 20000 && backend == 0) {
                    EXPECT_TRUE(readText(d + "/log.txt") == readText(d + "/reference.log")) << what;
                }
            }
        }
    }
}

TEST(Outputs, AScreenshotThatCannotBeWrittenGivesOneLineAndLeavesNoPart)
{
    std::string d = scratchFolder("shots_lost");
    // Files may not grow past 10 KB here (and the signal for it is ignored,
    // so a write fails instead): no PNG of a screen fits.
    Finished f = runShell("trap '' XFSZ; ulimit -f 20; SIM --for 3s --log /dev/null --screenshots " + d + " --every 1s");
    EXPECT_EQ(f.status, 1) << f.err;
    EXPECT_TRUE(oneLine(f)) << f.err;
    EXPECT_NE(f.err.find("--screenshots: cannot write '" + d + "/000001.000s.png' (File too large)"), std::string::npos)
        << f.err;
    ASSERT_EQ(runShell("ls -A " + d + " >&2").err, "") << "no half-written screenshot, no temporary file left";
}

TEST(Outputs, ARunStoppedByASignalSaysWhenAndLeavesEveryOutputWhole)
{
    std::string d = scratchFolder("signals");
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
            std::string what = std::string(backendName(backend)) + " " + strsignal(sig);
            ASSERT_EQ(system(("rm -f " + d + "/*").c_str()), 0);
            SimProcess run("--for 30d --large-outputs" + backendArgument(backend) + " --log " + d + "/log.txt --wire " + d +
                           "/wire.bin --audio " + d + "/a.wav --screenshot " + d + "/end.png --display-log " + d +
                           "/display.log");
            ASSERT_TRUE(run.waitForBytes(d + "/log.txt", 20000)) << what;
            run.signal(sig);
            Finished f = run.wait();
            EXPECT_EQ(f.status, 128 + sig) << what << ": " << f.err;
            ASSERT_TRUE(oneLine(f)) << what << ": " << f.err;
            EXPECT_EQ(f.err.rfind(std::string("orvane-sim: stopped by SIG"), 0), 0u) << what << ": " << f.err;
            EXPECT_NE(f.err.find(" ms of device time"), std::string::npos) << f.err;
            double ms = atMilliseconds(f.err);
            ASSERT_GT(ms, 0) << f.err;
            expectWholeLog(d + "/log.txt", ms, what);
            expectWavUpTo(d + "/a.wav", ms, what);
            expectPng(d + "/end.png", what);
        }
    }
}

// However heavy the expect lines' checks (here 50,000 screens compared at
// 3.5 s), a signal is served at once: the checks stop, the run with them,
// every output whole, and what was not decided is said in one line. The
// check before them fails, so that its line says they have begun.
TEST(Outputs, ASignalDuringHeavyExpectChecksIsServedAtOnce)
{
    std::string d = scratchFolder("signal_checks");
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        std::string what = backendName(backend);
        ASSERT_EQ(system(("rm -f " + d + "/*").c_str()), 0);
        std::string run = "--window-counts 0" + backendArgument(backend);
        ASSERT_EQ(runShell("SIM " + run + " --for 3.5s --log /dev/null --screenshot " + d + "/main.png").status, 0);
        std::string lines = "3.5s expect page 7\n";
        for (int i = 0; i < 50000; i++) lines += "3.5s expect screen main.png\n";
        writeFile(d + "/heavy.events", lines);
        SimProcess sim(run + " --for 10s --events " + d + "/heavy.events --log " + d + "/log.txt");
        ASSERT_TRUE(sim.waitForBytes(sim.errPath(), 1)) << what;
        auto asked = std::chrono::steady_clock::now();
        sim.signal(SIGINT);
        Finished f = sim.wait();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_LT(seconds, 3.0) << what << ": the stop took that long";
        EXPECT_EQ(f.status, 128 + SIGINT) << what;
        std::string err = f.err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << what << ": " << err;
        EXPECT_NE(err.find("heavy.events:1: at 3500.000 ms: expected page 7; seen page 0\n"), std::string::npos) << err;
        EXPECT_NE(err.find(" expectations not decided: the run was stopped at "), std::string::npos) << err;
        size_t stopped = err.find("orvane-sim: stopped by SIGINT at ");
        ASSERT_NE(stopped, std::string::npos) << err;
        expectWholeLog(d + "/log.txt", atMilliseconds(err.substr(stopped)), what);
    }
}

TEST(Outputs, AWindowWhoseDisplayIsLostEndsTheRunWithItsOutputsWhole)
{
    if (system("command -v Xvfb >/dev/null") != 0) {
        GTEST_SKIP() << "no Xvfb";
    }
    std::string d = scratchFolder("display_lost");
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        std::string what = backendName(backend);
        ASSERT_EQ(system(("rm -f " + d + "/*").c_str()), 0);
        XServer server(d);
        ASSERT_NE(server.display(), "") << "Xvfb did not start";
        SimProcess run("--window --for 60s" + backendArgument(backend) + " --log " + d + "/log.txt --audio " + d +
                           "/a.wav --screenshot " + d + "/end.png",
                       "DISPLAY=" + server.display() + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0");
        // The start-up's display resets are in the log: the window is up.
        bool up = run.waitForBytes(d + "/log.txt", 20);
        server.stop();
        ASSERT_TRUE(up) << what;
        Finished f = run.wait();
        EXPECT_EQ(f.status, 1) << what << ": " << f.err;
        EXPECT_TRUE(oneLine(f)) << what << ": " << f.err;
        EXPECT_NE(f.err.find("--window: the connection to the display was lost (at "), std::string::npos) << f.err;
        double ms = atMilliseconds(f.err);
        ASSERT_GT(ms, 0) << f.err;
        expectWholeLog(d + "/log.txt", ms, what);
        expectWavUpTo(d + "/a.wav", ms, what);
        expectPng(d + "/end.png", what);
    }
}

TEST(Outputs, AnEventsFileChangedDuringTheRunEndsItsOutputsWhole)
{
    std::string d = scratchFolder("events_changed");
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        // More events than one reading takes: the file is read again at
        // the 1025th, well after it is rewritten here (about 5.7 device
        // hours in on the virtual board, 17 minutes on the slower chip).
        int spacing = backend == 0 ? 20 : 1;
        std::string events;
        for (int i = 1; i <= 3000; i++) {
            events += std::to_string(spacing * i) + "s battery " + (i % 2 ? "3700" : "3900") + "\n";
        }
        ASSERT_EQ(system(("rm -f " + d + "/*").c_str()), 0);
        writeFile(d + "/run.events", events);
        SimProcess run("--for 20h" + backendArgument(backend) + " --events " + d + "/run.events --log " + d +
                       "/log.txt --screenshot " + d + "/end.png");
        ASSERT_TRUE(run.waitForBytes(d + "/log.txt", 1));
        writeFile(d + "/run.events", "1s wake\n");
        Finished f = run.wait();
        std::string what = backendName(backend);
        EXPECT_EQ(f.status, 1) << what << ": " << f.err;
        EXPECT_TRUE(oneLine(f)) << what << ": " << f.err;
        EXPECT_NE(f.err.find("(the file changed during the run; the outputs end there)"), std::string::npos) << f.err;
        expectPng(d + "/end.png", what);
        std::string log = readText(d + "/log.txt");
        ASSERT_FALSE(log.empty()) << what;
        EXPECT_EQ(log.back(), '\n') << what;
    }
}

TEST(Outputs, ScreenshotNamesSortInTimeOrderOverTheRunsWholeLength)
{
    std::string d = scratchFolder("names");
    // Twelve days, mostly in standby (a switch off, then on again with a
    // wake-up near the end): screenshots past a million seconds.
    writeFile(d + "/sleep.events", "1s switch off\n1036000s switch on\n1036000s wake\n");
    ASSERT_EQ(mkdir((d + "/long").c_str(), 0777), 0);
    Finished f = runShell("SIM --for 12d --log /dev/null --events " + d + "/sleep.events --screenshots " + d +
                          "/long --every 6d");
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_GT(fileSize(d + "/long/0518400.000s.png"), 0);
    EXPECT_GT(fileSize(d + "/long/1036800.000s.png"), 0);
    // A short run keeps six digits; one without a known end takes the
    // widest that --for allows.
    ASSERT_EQ(mkdir((d + "/short").c_str(), 0777), 0);
    ASSERT_EQ(runShell("SIM --for 2s --log /dev/null --screenshots " + d + "/short --every 1s").status, 0);
    EXPECT_GT(fileSize(d + "/short/000001.000s.png"), 0);
    ASSERT_EQ(mkdir((d + "/cycles").c_str(), 0777), 0);
    ASSERT_EQ(runShell("SIM --cycles 1 --log /dev/null --screenshots " + d + "/cycles --every 1s").status, 0);
    EXPECT_GT(fileSize(d + "/cycles/00000000001.000s.png"), 0);
}

TEST(Outputs, TheWindowsZoomAndSpeedRunAtEitherBound)
{
    if (system("command -v Xvfb >/dev/null") != 0) {
        GTEST_SKIP() << "no Xvfb";
    }
    std::string d = scratchFolder("window_bounds");
    XServer server(d);
    ASSERT_NE(server.display(), "") << "Xvfb did not start";
    for (const char* args : {"--zoom 8 --speed 1000 --for 2s", "--zoom 1 --speed 0.01 --for 0.01s"}) {
        Finished f = runShell("DISPLAY=" + server.display() + " SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 SIM --window " +
                              args + " --log " + d + "/log.txt");
        EXPECT_EQ(f.status, 0) << args << ": " << f.err;
    }
}
