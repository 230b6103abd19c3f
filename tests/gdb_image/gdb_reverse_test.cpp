// GDB going back on the chip image: reverse-next, reverse-step,
// reverse-stepi, reverse-finish and reverse-continue at the source line,
// to breakpoints, to a watched variable's change and to the history's
// start, with gdb-multiarch from the checkout; then on to the end, where
// the outputs are those of a run without GDB, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "gdb_image/gdb_run.h"
#include "sim/sim_run.h"

namespace {

const std::string kPulse = "firmware/input/pulse.cpp";

struct Outputs {
    std::string log, audio;
};

// The display log and the sound of the run with `args` without GDB.
Outputs plainRun(const std::string& name, const std::string& args)
{
    std::string log = tempFile(name + "_plain.log", ""), audio = tempFile(name + "_plain.wav", "");
    SimRun r = runSimulator(std::string("--image ") + ORVANE_IMAGE + " " + args + " --log " + log + " --audio " + audio);
    EXPECT_EQ(r.status, 0) << r.err;
    Outputs o{readFile(log), readFile(audio)};
    unlink(log.c_str());
    unlink(audio.c_str());
    return o;
}

TEST(GdbGoingBack, BackByLinesIntoAndOutOfCallsThenOnToTheEndWithTheSameOutputs)
{
    int count = lineOf(kPulse, "counter = counter + 1;");
    int click = lineOf(kPulse, "Delay(clickWidthWait);");
    ASSERT_TRUE(count && click);
    std::string pulses = tempFile("reverse_lines", "1.5\n2.25\n");
    std::string audio = tempFile("reverse_lines.wav", "");
    std::string args = "--for 3s --pulses " + pulses;
    Debugged d = debugRun("reverse_lines", args + " --audio " + audio,
                          "break pulse.cpp:" + std::to_string(count) + "\n"
                          "continue\n"
                          "next\n"
                          "print counter\n"
                          "echo back a line\\n\n"
                          "reverse-next\n"
                          "print counter\n"
                          "echo back an instruction\\n\n"
                          "reverse-stepi\n"
                          "stepi\n"
                          "next\n"
                          "echo into Delay\\n\n"
                          "step\n"
                          "echo back out of Delay\\n\n"
                          "reverse-finish\n"
                          "echo back into Delay\\n\n"
                          "next\n"
                          "reverse-step\n"
                          "bt 1\n"
                          "echo back to the breakpoint\\n\n"
                          "reverse-continue\n"
                          "print counter\n"
                          "monitor time\n"
                          "monitor history\n"
                          "echo on to the second pulse\\n\n"
                          "continue\n"
                          "print counter\n"
                          "echo back to the first\\n\n"
                          "reverse-continue\n"
                          "monitor time\n"
                          "delete\n"
                          "echo back to the start\\n\n"
                          "reverse-continue\n"
                          "monitor time\n"
                          "continue\n");
    Outputs debugged{d.log, readFile(audio)};
    unlink(audio.c_str());
    Outputs plain = plainRun("reverse_lines", args);
    unlink(pulses.c_str());
    SCOPED_TRACE(d.gdb + d.simErr);
    auto after = [&](const std::string& marker) {
        size_t at = d.gdb.find(marker + "\n");
        return at == std::string::npos ? std::string() : d.gdb.substr(at);
    };
    auto lineShown = [](int n) { return "\n" + std::to_string(n) + "\t"; };
    // Forward a line, the count made; back, the count not yet made.
    EXPECT_TRUE(has(d.gdb, "\n$1 = 1\n"));
    EXPECT_TRUE(has(after("back a line"), lineShown(count)));
    EXPECT_TRUE(has(d.gdb, "\n$2 = 0\n"));
    // Into Delay and back out to its call; forward again and back into its
    // last line.
    EXPECT_TRUE(has(after("into Delay"), "Delay (nCount="));
    EXPECT_TRUE(has(after("back out of Delay"), "EXTI0_IRQHandler () at ./" + kPulse + ":" + std::to_string(click)));
    EXPECT_TRUE(has(frameLine(after("back into Delay"), 0), " Delay (")) << after("back into Delay");
    // Back to the breakpoint, the count not made; the history's figures.
    EXPECT_TRUE(has(after("back to the breakpoint"), "\nBreakpoint 1, EXTI0_IRQHandler () at ./" + kPulse));
    EXPECT_TRUE(has(d.gdb, "\n$3 = 0\n"));
    EXPECT_TRUE(has(d.gdb, " snapshots ("));
    // The second pulse counted, then back to the first one's breakpoint,
    // and to the start.
    EXPECT_TRUE(has(d.gdb, "\n$4 = 1\n"));
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(times[0], 1500.0);
    EXPECT_LT(times[0], 1501.0);
    EXPECT_EQ(times[1], times[0]);
    EXPECT_EQ(times[2], 0.0);
    EXPECT_TRUE(has(after("back to the start"), "No more reverse-execution history."));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
    EXPECT_FALSE(plain.log.empty());
    EXPECT_TRUE(debugged.log == plain.log) << "the display logs differ";
    EXPECT_TRUE(debugged.audio == plain.audio) << "the sounds differ";
}

// A watched variable, back to its change: GDB shows the change going back
// (the new value before the old), the variable as it was before the store;
// forward again the same change. A change is allowed at the furthest point
// (the history starts anew there) and refused in the past.
TEST(GdbGoingBack, BackToAWatchedChangeAndThePastUnchanged)
{
    std::string pulses = tempFile("reverse_watch", "1.5\n2.25\n");
    Debugged d = debugRun("reverse_watch", "--for 3s --pulses " + pulses,
                          "watch counter\n"
                          "continue\n"
                          "continue\n"
                          "echo back\\n\n"
                          "reverse-continue\n"
                          "print counter\n"
                          "monitor history\n"
                          "echo forward\\n\n"
                          "continue\n"
                          "print counter\n"
                          "echo changed\\n\n"
                          "set var counter = 7\n"
                          "reverse-stepi\n"
                          "delete\n"
                          "stepi\n"
                          "stepi\n"
                          "reverse-stepi\n"
                          "echo change in the past\\n\n"
                          "set var counter = 9\n");
    unlink(pulses.c_str());
    SCOPED_TRACE(d.gdb + d.simErr);
    auto after = [&](const std::string& marker) {
        size_t at = d.gdb.find(marker + "\n");
        return at == std::string::npos ? std::string() : d.gdb.substr(at);
    };
    EXPECT_TRUE(has(after("back"), "Hardware watchpoint 1: counter\n\nOld value = 2\nNew value = 1\n"));
    EXPECT_TRUE(has(after("back"), "\n$1 = 1\n"));
    EXPECT_TRUE(has(after("back"), "held in the run's past"));
    EXPECT_TRUE(has(after("forward"), "Old value = 1\nNew value = 2\n"));
    EXPECT_TRUE(has(after("forward"), "\n$2 = 2\n"));
    EXPECT_TRUE(has(after("changed"), "No more reverse-execution history."));
    EXPECT_TRUE(has(after("change in the past"), "Cannot access memory at address"));
    // GDB's script ended there: the run goes on to its end without it.
    EXPECT_EQ(d.simStatus, 0);
}

// With --coverage the run cannot go back: GDB says why, the chip stays
// where it was.
TEST(GdbGoingBack, ARunThatCannotGoBackSaysWhy)
{
    Debugged d = debugRun("reverse_coverage", "--for 1s --coverage /dev/null",
                          "stepi\np $pc\nreverse-stepi\np $pc\nmonitor history\ncontinue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "warning: Remote failure reply: E.a run with --coverage does not go back"));
    EXPECT_TRUE(has(d.gdb, "no history kept: a run with --coverage does not go back"));
    size_t first = d.gdb.find("$1 = "), second = d.gdb.find("$2 = ");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(d.gdb.substr(first + 5, d.gdb.find('\n', first) - first - 5),
              d.gdb.substr(second + 5, d.gdb.find('\n', second) - second - 5));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
}

}  // namespace
