// GDB at the source line on the chip image: line breakpoints, `next`,
// variables with their types, locals, `list`, backtraces with file and
// line, `finish` and a breakpoint on a function, with gdb-multiarch run
// from the checkout as a user runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "gdb_image/gdb_run.h"
#include "sim/sim_run.h"

namespace {

// GDB's line of a source line it shows: "N\t<the line as written>".
std::string shown(const std::string& file, int n)
{
    std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/" + file);
    std::string line;
    for (int i = 1; i <= n && std::getline(in, line); i++) {
    }
    return "\n" + std::to_string(n) + "\t" + line + "\n";
}

// Every frame of the first backtrace after `from` in GDB's output names
// its file and line, but the exception frame, which has none on the chip
// either. The frames' lines, in order.
std::vector<std::string> framesWithoutFileAndLine(const std::string& gdbOutput, size_t from)
{
    std::vector<std::string> bare;
    std::string rest = gdbOutput.substr(from);
    for (int n = 0; !frameLine(rest, n).empty(); n++) {
        std::string frame = frameLine(rest, n);
        size_t at = frame.rfind(" at ./");
        bool fileAndLine = at != std::string::npos && frame.find_first_not_of("0123456789", frame.rfind(':') + 1) ==
                                                          std::string::npos;
        if (!fileAndLine && frame != "#" + std::to_string(n) + "  <signal handler called>") {
            bare.push_back(frame);
        }
    }
    return bare;
}

TEST(GdbAtTheSourceLine, ThePulseHandlerByItsLinesFromTheCountToItsReturn)
{
    const std::string pulse = "firmware/input/pulse.cpp";
    int count = lineOf(pulse, "counter = counter + 1;");
    int click = lineOf(pulse, "Delay(clickWidthWait);");
    int beeperOff = lineOf(pulse, "GPIOB->ODR = (uint16_t)(GPIOB->ODR | beeperPin);");
    int clear = lineOf(pulse, "EXTI_ClearITPendingBit(EXTI_Line0);");
    ASSERT_TRUE(count && click && beeperOff && clear);
    std::string pulses = tempFile("source_pulse", "1.5\n");
    Debugged d = debugRun("source_pulse", "--for 3s --pulses " + pulses,
                          "break pulse.cpp:" + std::to_string(count) + "\n"
                          "continue\n"
                          "print counter\n"
                          "whatis counter\n"
                          "echo backtrace\\n\n"
                          "bt\n"
                          "next\n"
                          "next\n"
                          "next\n"
                          "print counter\n"
                          "echo listing\\n\n"
                          "list EXTI0_IRQHandler\n"
                          "echo finishing\\n\n"
                          "finish\n"
                          "monitor time\n"
                          "delete\n"
                          "continue\n");
    unlink(pulses.c_str());
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "Breakpoint 1 at 0x") &&
                has(d.gdb, ": file ./" + pulse + ", line " + std::to_string(count) + ".\n"));
    EXPECT_TRUE(has(d.gdb, "\nBreakpoint 1, EXTI0_IRQHandler () at ./" + pulse + ":" + std::to_string(count) + "\n"));
    // The count before the pulse's own, and after it; the variable's type
    // as declared.
    EXPECT_TRUE(has(d.gdb, "\n$1 = 0\n"));
    EXPECT_TRUE(has(d.gdb, "\ntype = volatile uint32_t\n"));
    EXPECT_TRUE(has(d.gdb, "\n$2 = 1\n"));
    size_t backtrace = d.gdb.find("backtrace\n");
    ASSERT_NE(backtrace, std::string::npos);
    EXPECT_TRUE(has(frameLine(d.gdb.substr(backtrace), 0), "EXTI0_IRQHandler () at ./" + pulse + ":"));
    EXPECT_TRUE(has(d.gdb.substr(backtrace), " main () at ./firmware/main.cpp:"));
    EXPECT_EQ(framesWithoutFileAndLine(d.gdb, backtrace), std::vector<std::string>{});
    // `next` line by line, over the call of Delay.
    size_t at = d.gdb.find(shown(pulse, count), backtrace);
    for (int line : {click, beeperOff, clear}) {
        size_t next = d.gdb.find(shown(pulse, line), at == std::string::npos ? 0 : at);
        EXPECT_NE(next, std::string::npos) << "line " << line;
        at = next;
    }
    size_t listing = d.gdb.find("listing\n");
    ASSERT_NE(listing, std::string::npos);
    EXPECT_TRUE(has(d.gdb.substr(listing), shown(pulse, lineOf(pulse, "extern \"C\" void EXTI0_IRQHandler(void)"))));
    // Out of the handler, where it returns: in the code the pulse
    // interrupted, at once (it took 20000 rounds of Delay).
    size_t finishing = d.gdb.find("finishing\n");
    ASSERT_NE(finishing, std::string::npos);
    EXPECT_TRUE(has(d.gdb.substr(finishing), " in Delay (nCount=") || has(d.gdb.substr(finishing), "\nDelay (nCount="));
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_GE(times[0], 1500.0);
    EXPECT_LT(times[0], 1510.0);
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
}

// A function with locals, called from the measurement cycle: the locals
// by name with their values, a backtrace through the cycle to main with
// file and line in every frame, and the value `finish` brings back.
TEST(GdbAtTheSourceLine, LocalsBacktraceAndTheValueAFunctionReturns)
{
    const std::string battery = "firmware/power/battery.cpp";
    int average = lineOf(battery, "return (uint16_t)(uint32_t)((double)(float)average * 1.14);");
    ASSERT_NE(average, 0);
    Debugged d = debugRun("source_locals", "--for 3s",
                          "break battery.cpp:" + std::to_string(average) + "\n"
                          "continue\n"
                          "info locals\n"
                          "echo backtrace\\n\n"
                          "bt\n"
                          "delete\n"
                          "finish\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "\nBreakpoint 1, batVoltage () at ./" + battery + ":" + std::to_string(average) + "\n"));
    size_t sumAt = d.gdb.find("\nsum = ");
    size_t averageAt = d.gdb.find("\naverage = ");
    ASSERT_NE(sumAt, std::string::npos);
    ASSERT_NE(averageAt, std::string::npos);
    unsigned sum = unsigned(std::stoul(d.gdb.substr(sumAt + 7)));
    unsigned mean = unsigned(std::stoul(d.gdb.substr(averageAt + 11)));
    // 16 samples of the battery's 3.9 V: the average of the sum, as the code has it.
    EXPECT_EQ(mean, sum >> 4);
    EXPECT_GT(mean, 3000u);
    size_t backtrace = d.gdb.find("backtrace\n");
    ASSERT_NE(backtrace, std::string::npos);
    EXPECT_TRUE(has(frameLine(d.gdb.substr(backtrace), 1), " updateBatteryGauge (buffer="));
    EXPECT_TRUE(has(d.gdb.substr(backtrace), " main () at ./firmware/main.cpp:"));
    EXPECT_EQ(framesWithoutFileAndLine(d.gdb, backtrace), std::vector<std::string>{});
    // The value returned, from the same average.
    EXPECT_TRUE(has(d.gdb, "\nValue returned is $1 = " + std::to_string(unsigned(double(float(mean)) * 1.14)) + "\n"));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
}

// `break Delay` stops where its count reads as the caller passed it and
// outside its loop: `finish`, with the breakpoint still there, stops in
// the caller, not at the loop's next round.
TEST(GdbAtTheSourceLine, ABreakpointOnDelayAndFinishOutOfIt)
{
    Debugged d = debugRun("source_delay", "--for 3s",
                          "break Delay\n"
                          "continue\n"
                          "print nCount\n"
                          "echo finishing\\n\n"
                          "finish\n"
                          "echo caller\\n\n"
                          "bt 1\n"
                          "delete\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "Breakpoint 1 at 0x") && has(d.gdb, ": file ./chip/delay.cpp, line "));
    const std::string stop = "\nBreakpoint 1, Delay (nCount=nCount@entry=";
    size_t hit = d.gdb.find(stop);
    ASSERT_NE(hit, std::string::npos);
    // The count the caller passed, as the frame and the variable say it.
    size_t from = hit + stop.size();
    std::string passed = d.gdb.substr(from, d.gdb.find(')', from) - from);
    EXPECT_NE(passed.find_first_of("0123456789"), std::string::npos) << passed;
    EXPECT_TRUE(has(d.gdb, "\n$1 = " + passed + "\n"));
    size_t finishing = d.gdb.find("finishing\n");
    size_t caller = d.gdb.find("caller\n");
    ASSERT_NE(finishing, std::string::npos);
    ASSERT_NE(caller, std::string::npos);
    std::string finished = d.gdb.substr(finishing, caller - finishing);
    EXPECT_FALSE(has(finished, "Breakpoint 1, ")) << "the breakpoint hit again before Delay returned";
    EXPECT_FALSE(has(frameLine(d.gdb.substr(caller), 0), " Delay ("));
    EXPECT_TRUE(has(frameLine(d.gdb.substr(caller), 0), " at ./firmware/"));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
}

}  // namespace
