// The checker's verdicts as orvane-sim gives them: one line per failure,
// a closing line with the counts and exit 1, on both backends; windows
// closed at both ends; what is still open when the run ends; the screen's
// difference written and named; the expect line quoted safely.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "expect_runs.h"

TEST(ExpectChecker, AWrongExpectationIsOneLineAndExit1OnBothBackends)
{
    for (const std::string& backend : backends()) {
        SCOPED_TRACE(backend);
        SimRun r = runEvents("wrong.events", "# a wrong value\n3s expect text mainVal \"9.999\"\n3s expect page 0\n",
                             "--for 4s" + backend);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), 2) << r.err;
        EXPECT_NE(r.err.find("wrong.events:2: at 3000.000 ms: expected text mainVal \"9.999\"; seen mainVal showing "
                             "'0.000'\n"),
                  std::string::npos)
            << r.err;
        // The run's last line, after every failure's.
        EXPECT_EQ(lastLine(r.err), "orvane-sim: 2 expectations checked, 1 held, 1 failed\n") << r.err;
    }
}

TEST(ExpectChecker, AllHeldIsExit0AndOneSummaryLine)
{
    for (const std::string& backend : backends()) {
        SCOPED_TRACE(backend);
        SimRun r = runEvents("held.events", "3s press menu 500ms\n4s expect page 1\n3s expect command \"^page 1$\" within 1s\n",
                             "--for 5s" + backend);
        EXPECT_EQ(r.status, 0) << r.err;
        // The whole error output is compared, so one additional line of any kind fails the test.
        EXPECT_EQ(r.err, "orvane-sim: 2 expectations checked, all held\n");
    }
}

// A key's probe changes at the press's exact time: an instant at it sees the
// new level, one a microsecond before sees the old.
TEST(ExpectChecker, AnInstantAtAChangeSeesTheNewLevel)
{
    for (const std::string& backend : backends()) {
        SCOPED_TRACE(backend);
        // The key is low while pressed, from 3 s up to but not including 3.5 s. The lines are not
        // in order of time, so this also needs the checker to accept them in any order.
        SimRun r = runEvents("pin.events",
                             "3s press power 500ms\n"
                             "3s expect pin PB5 low\n2.999999s expect pin PB5 high\n"
                             "3.5s expect pin PB5 high\n3.499999s expect pin PB5 low\n",
                             "--for 4s" + backend);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// A window holds what happens at its first and its last instant: found from
// a command's time (to the microsecond the messages give), then windows
// that end just before it, just after it, start just before and after it.
static void checkWindowEdges(const std::string& backend)
{
    SimRun find = runEvents("find.events", "3s press menu 500ms\n2s expect no command \"^page 1$\" for 2s\n",
                            "--for 5s" + backend);
    size_t at = find.err.find("' at ");
    ASSERT_NE(at, std::string::npos) << find.err;
    double ms = std::stod(find.err.substr(at + 5));
    auto time = [](double milliseconds) {
        char text[32];
        snprintf(text, sizeof text, "%.6fs", milliseconds / 1000);
        return std::string(text);
    };
    std::string before = time(ms - 0.001), after = time(ms + 0.002);
    const struct {
        std::string line;
        int status;
    } cases[] = {
        {"2s expect command \"^page 1$\" within " + time(ms - 2000 - 0.001), 1},
        {"2s expect command \"^page 1$\" within " + time(ms - 2000 + 0.002), 0},
        {before + " expect command \"^page 1$\" within 0.002ms", 0},
        {after + " expect no command \"^page 1$\" for 1s", 0},
        {before + " expect no command \"^page 1$\" for 1s", 1},
        {"2s expect no command \"^page 1$\" for " + time(ms - 2000 - 0.001), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SimRun r = runEvents("edge.events", "3s press menu 500ms\n" + c.line + "\n", "--for 5s" + backend);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(lines(r.err), c.status == 0 ? 1 : 2) << r.err;
    }
}

TEST(ExpectChecker, WindowsAreClosedAtBothEnds)
{
    for (const std::string& backend : backends()) {
        SCOPED_TRACE(backend);
        checkWindowEdges(backend);
    }
}

TEST(ExpectChecker, WhatTheRunEndsBeforeFails)
{
    SimRun r = runEvents("open.events", "4s expect beep within 2s\n4s expect no beep for 2s\n6s expect page 0\n",
                         "--for 5s");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 4) << r.err;
    EXPECT_NE(r.err.find("open.events:1: at 5000.000 ms: expected beep within 2s; seen the run ended at 5000.000 ms, "
                         "before its window's end at 6000.000 ms"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("open.events:2: at 5000.000 ms: expected no beep for 2s; seen the run ended"), std::string::npos);
    EXPECT_NE(r.err.find("open.events:3: at 5000.000 ms: expected page 0; seen the run ended at 5000.000 ms, before its time"),
              std::string::npos);
    EXPECT_NE(r.err.find("orvane-sim: 3 expectations checked, 0 held, 3 failed\n"), std::string::npos) << r.err;
}

// Clicks are no beeps: a pulse each cycle clicks and never beeps; the
// standby beep is one.
TEST(ExpectChecker, ClicksAreNotBeeps)
{
    // The window of 9 s from 3 s closes at 12 s, just as the run ends, and must count as complete.
    SimRun clicks = runSimulator("--for 12s --window-counts 3*20 --log /dev/null --events " +
                                 tempFile("clicks.events", "3s expect no beep for 9s\n"));
    EXPECT_EQ(clicks.status, 0) << clicks.err;
    SimRun beep = runEvents("beep.events", "4s switch off\n4s expect beep within 2s\n", "--for 8s");
    EXPECT_EQ(beep.status, 0) << beep.err;
}

TEST(ExpectChecker, ADifferentScreenIsWrittenAsADifferenceAndNamed)
{
    std::string dir = ::testing::TempDir() + "expect_screen_" + std::to_string(getpid());
    mkdir(dir.c_str(), 0755);
    ASSERT_EQ(runSimulator("--for 4s --window-counts 0 --log /dev/null --screenshot " + dir + "/main.png").status, 0);
    auto events = [&](const std::string& text) {
        std::string path = dir + "/screen.events";
        std::ofstream(path) << text;
        return "--for 5s --window-counts 0 --log /dev/null --events " + path;
    };
    EXPECT_EQ(runSimulator(events("4s expect screen main.png\n")).status, 0);
    SimRun menu = runSimulator(events("3s press menu 500ms\n4.5s expect screen main.png\n"));
    EXPECT_EQ(menu.status, 1);
    EXPECT_EQ(lines(menu.err), 2) << menu.err;
    size_t differ = menu.err.find(" pixels differ (tolerance 0); the difference is in " + dir + "/main.diff.png\n");
    ASSERT_NE(differ, std::string::npos) << menu.err;
    struct stat diff;
    EXPECT_EQ(stat((dir + "/main.diff.png").c_str(), &diff), 0);
    std::string count = menu.err.substr(menu.err.rfind(' ', differ - 1) + 1, differ - menu.err.rfind(' ', differ - 1) - 1);
    SimRun tolerated = runSimulator(events("3s press menu 500ms\n4.5s expect screen main.png tolerance " + count + "\n"));
    EXPECT_EQ(tolerated.status, 0) << tolerated.err;
    // From a pipe, a relative path is the current folder's.
    SimRun piped = runShell("cd " + dir + " && echo '4s expect screen main.png' | " + ORVANE_SIM +
                            " --for 5s --window-counts 0 --log /dev/null --events /dev/stdin");
    EXPECT_EQ(piped.status, 0) << piped.err;
}

// Each kind's failure says what was seen instead, in the same words on
// both backends.
TEST(ExpectChecker, EachKindSaysWhatItSawInstead)
{
    const struct {
        const char* line;
        const char* seen;
    } cases[] = {
        {"4s expect page 2", "at 4000.000 ms: expected page 2; seen page 1\n"},
        {"4s expect pin PA8 low", "at 4000.000 ms: expected pin PA8 low; seen PA8 high\n"},
        // Not yet driven by the firmware: neither level holds.
        {"0s expect pin PB14 high", "expected pin PB14 high; seen PB14 not driven (z), neither high nor low\n"},
        {"0s expect pin PA8 low", "expected pin PA8 low; seen PA8 not driven (z), neither high nor low\n"},
        {"4s expect beep within 1s", "at 5000.000 ms: expected beep within 1s; seen no beep\n"},
        {"4s expect alarm within 1s", "at 5000.000 ms: expected alarm within 1s; seen no \"Alarm\" in the alarm box\n"},
        {"4s expect standby within 1s", "at 5000.000 ms: expected standby within 1s; seen no standby\n"},
        // How many commands fall in the second depends on the cycles' phase.
        {"4s expect command \"^nothing$\" within 1s", " commands in it matched\n"},
        // Within the second after the press, when the loop is free of the cycle.
        {"3s expect no command \"^page 1$\" for 1s", "; seen 'page 1' at 3"},
        {"2.5s expect text mainVal \"1\" within 1s", "at 3500.000 ms: expected text mainVal \"1\" within 1s; seen mainVal not on page 1\n"},
        {"0.5s expect no beep for 1s", "expected no beep for 1s; seen a beep at 89"},  // the power-on beep
    };
    std::string events = "3s press menu 500ms\n";
    for (const auto& c : cases) events += std::string(c.line) + "\n";
    for (const std::string& backend : backends()) {
        SCOPED_TRACE(backend);
        SimRun r = runEvents("kinds.events", events, "--for 6s" + backend);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines(r.err), int(std::size(cases)) + 1) << r.err;
        for (size_t i = 0; i < std::size(cases); i++) {
            std::string where = "kinds.events:" + std::to_string(i + 2) + ": ";
            size_t line = r.err.find(where);
            ASSERT_NE(line, std::string::npos) << where << "\n" << r.err;
            EXPECT_NE(r.err.substr(line, r.err.find('\n', line) + 1 - line).find(cases[i].seen), std::string::npos)
                << r.err;
        }
    }
}

// The display is powered while PA8 drives its rail high: in Standby the pin
// floats and the display is off, for the checks as for the pin trace.
TEST(ExpectChecker, TheDisplayIsPoweredOnlyWhilePA8DrivesItHigh)
{
    for (const std::string& backend : backends()) {
        SCOPED_TRACE(backend);
        SimRun r = runEvents("powered.events",
                             "4s expect pin display_powered high\n5s press power 3s\n"
                             "6s expect standby within 3s\n9s expect pin display_powered low\n"
                             "10s wake\n14s expect pin display_powered high\n",
                             "--for 15s" + backend);
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// The checks only listen: the same outputs, the same end (here standby with
// nothing left to wake the device, before the check's time).
TEST(ExpectChecker, ARunWithChecksIsTheRunWithout)
{
    for (const std::string& backend : backends()) {
        SCOPED_TRACE(backend);
        std::string run = "--cycles 100 --window-counts 2*3 --events ";
        // The files are made empty only to obtain their paths. The two runs need different names,
        // or the second would overwrite what the first wrote.
        std::string log = tempFile("without.log", ""), checkedLog = tempFile("with.log", "");
        std::string vcd = tempFile("without.vcd", ""), checkedVcd = tempFile("with.vcd", "");
        SimRun without = runSimulator(run + tempFile("plain.events", "3s press menu 500ms\n6s switch off\n") + " --log " +
                                      log + " --vcd " + vcd + backend);
        // The same two events with two checks added. The one at 30 s comes after the device has
        // gone to standby for good, so this run must exit 1 without lasting any longer than the
        // other.
        SimRun with = runSimulator(run +
                                   tempFile("checked.events", "3s press menu 500ms\n4s expect page 1\n6s switch off\n"
                                                              "30s expect standby within 1s\n") +
                                   " --log " + checkedLog + " --vcd " + checkedVcd + backend);
        EXPECT_EQ(without.status, 0) << without.err;
        EXPECT_EQ(with.status, 1);
        auto text = [](const std::string& path) {
            std::ifstream in(path);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // EXPECT_TRUE reports only that the files differ, where EXPECT_EQ would print their
        // contents.
        EXPECT_TRUE(text(log) == text(checkedLog));
        EXPECT_TRUE(text(vcd) == text(checkedVcd));
        size_t end = without.err.find("nothing is left to wake it");
        ASSERT_NE(end, std::string::npos) << without.err;
        // All that the plain run prints from this phrase on must appear word for word in the
        // checked run, which ties both to the same end.
        EXPECT_NE(with.err.find(without.err.substr(end)), std::string::npos) << with.err;
        // The check at 30 s is the fourth line of the file, after the press, the page check and
        // the switch.
        EXPECT_NE(with.err.find("checked.events:4: "), std::string::npos) << with.err;
        EXPECT_NE(with.err.find("before its time"), std::string::npos) << with.err;
    }
}

// A verdict repeats the expect line as the log writes text: a terminal
// escape, a NUL and other control bytes as \xNN, each word cut to 80 bytes;
// a quote in a text as the events file writes it.
TEST(ExpectChecker, AVerdictQuotesTheLineAsTheLogWritesText)
{
    using namespace std::string_literals;
    std::string escape = "3s expect text mainVal \"\x1b[2J\x07gone\\\"\x00"s + "after\"\n";
    std::string longText = "3s expect text mainVal \"" + std::string(3000, 'a') + "\" within 100ms\n";
    SimRun r = runEvents("quoting.events", escape + longText, "--for 4s");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 3) << r.err;
    EXPECT_NE(r.err.find("quoting.events:1: at 3000.000 ms: expected text mainVal \"\\x1b[2J\\x07gone\\\"\\x00after\"; "
                         "seen mainVal showing '0.000'\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("quoting.events:2: at 3100.000 ms: expected text mainVal \"" + std::string(80, 'a') +
                         "...\" within 100ms; seen"),
              std::string::npos)
        << r.err;
    EXPECT_LT(r.err.size(), 600u) << r.err;
    EXPECT_EQ(std::count_if(r.err.begin(), r.err.end(), [](char c) { return (c < 0x20 && c != '\n') || c == 0x7f; }), 0);
}
