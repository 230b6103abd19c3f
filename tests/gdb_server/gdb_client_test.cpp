// Debian's GDB attached over TCP to the server driving the in-memory core:
// what a user does at the bench, in batch mode.
#include <gtest/gtest.h>
#include <stdio.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_target.h"
#include "gdb_server/server.h"

namespace {

// Runs a real GDB as a child process against FakeCortexM, then compares what GDB printed and the
// state the target was left in. runGdb() serves one connection on a second thread while the
// calling thread reads GDB's output to its end and joins the server. Each test prepares the
// target, passes a list of GDB commands and looks for fragments of the output. The $1, $2 and so
// on in those fragments number the print commands of that one GDB run, so adding a print shifts
// the ones after it.
struct GdbRun {
    std::string output;
    std::optional<gdb::SessionEnd> end;
};

// Serves one connection while gdb-multiarch runs the commands.
GdbRun runGdb(FakeCortexM& target, const std::vector<std::string>& commands)
{
    // Made before the thread starts and before GDB's command line is built, because where() below
    // has to name the port that GDB connects to.
    gdb::DebuggerPort listener(gdb::ListenAddress{});
    GdbRun run;
    std::ostringstream note;
    // The thread writes run.end and note through references, so neither may be read before the
    // join.
    std::thread server([&] { run.end = gdb::serveDebugger(listener, target, note, "orvane-sim: "); });
    // A hung GDB is stopped, and its connection closing ends the session.
    std::string line = "timeout 60 " ORVANE_GDB " -q -batch -nx -ex 'target remote " + listener.where() + "'";
    for (const std::string& c : commands) {
        // The quotes are for the shell popen() starts, so a command must not contain a single
        // quote itself.
        line += " -ex '" + c + "'";
    }
    // GDB's error messages go into the same text, which lets a test look for a refusal as well as
    // for a result.
    line += " 2>&1";
    FILE* gdb = popen(line.c_str(), "r");
    char buffer[4096];
    size_t got;
    // Reads until GDB closes its output. Stopping earlier could leave GDB blocked on a full pipe
    // and the server waiting for it.
    while (gdb && (got = fread(buffer, 1, sizeof buffer, gdb)) > 0) {
        run.output.append(buffer, got);
    }
    if (gdb) {
        pclose(gdb);
    }
    server.join();
    // Compares the whole note, so the server may write this one line and nothing more during the
    // session.
    EXPECT_EQ(note.str(), "orvane-sim: waiting for GDB on 127.0.0.1:" + std::to_string(listener.port()) +
                              " (target remote 127.0.0.1:" + std::to_string(listener.port()) + ")\n");
    return run;
}

TEST(GdbClient, RegistersMemoryBreakpointStepMonitorAndDetach)
{
    FakeCortexM target;
    target.registers[4] = 0x1234;
    // The bytes of 0xdeadbeef, lowest first, as the core keeps a word; x/1xw puts them together
    // again.
    const uint8_t word[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    target.writeMemory(FakeCortexM::kRam, word, 4);
    GdbRun run = runGdb(target, {
                                    "info registers r4 sp pc xpsr",
                                    "x/1xw 0x20000000",
                                    "break *0x08000120",
                                    "continue",
                                    "print/x $pc",
                                    "monitor time",
                                    "stepi",
                                    "print/x $pc",
                                    "set var *(unsigned *)0x20000004 = 0xcafe",
                                    "detach",
                                });
    SCOPED_TRACE(run.output);
    EXPECT_NE(run.output.find("r4             0x1234"), std::string::npos);
    EXPECT_NE(run.output.find("sp             0x20003f00"), std::string::npos);
    EXPECT_NE(run.output.find("0x20000000:\t0xdeadbeef"), std::string::npos);
    EXPECT_NE(run.output.find("Breakpoint 1, 0x08000120"), std::string::npos);
    EXPECT_NE(run.output.find("$1 = 0x8000120"), std::string::npos);
    // From 0x08000100 to 0x08000120 are 0x20 bytes, so 16 two-byte instructions.
    EXPECT_NE(run.output.find("16 instructions"), std::string::npos);
    EXPECT_NE(run.output.find("$2 = 0x8000122"), std::string::npos);
    EXPECT_NE(run.output.find("detached"), std::string::npos);
    EXPECT_EQ(run.end, gdb::SessionEnd::Detached);
    // 0xcafe written by GDB to 0x20000004 arrives lowest byte first, at offsets 4 and 5 of the
    // RAM.
    EXPECT_EQ(target.ram[4], 0xFE);
    EXPECT_EQ(target.ram[5], 0xCA);
    // GDB never deleted the breakpoint, so it has to be gone by way of the detach.
    EXPECT_TRUE(target.breakpoints.empty());
    EXPECT_EQ(target.instructions, 17u);  // nothing ran but continue and stepi
}

TEST(GdbClient, WatchpointOnRamAndTheRunReachingItsEnd)
{
    FakeCortexM target;
    // The eighth instruction after the entry address, so r0 is 8 when the first pass stores it.
    // The next pass would store 136, which is why the watchpoint is deleted before the run to the
    // end.
    target.storeAt[0x08000110] = 0x20000040;
    target.endAfter = 1000;
    GdbRun run = runGdb(target, {
                                    "watch *(unsigned *)0x20000040",
                                    "continue",
                                    "print/x *(unsigned *)0x20000040",
                                    "delete",
                                    "continue",
                                });
    SCOPED_TRACE(run.output);
    EXPECT_NE(run.output.find("Hardware watchpoint 1: *(unsigned *)0x20000040"), std::string::npos);
    EXPECT_NE(run.output.find("New value = 8"), std::string::npos);
    EXPECT_NE(run.output.find("$1 = 0x8"), std::string::npos);
    EXPECT_NE(run.output.find("exited normally"), std::string::npos);
    EXPECT_EQ(run.end, gdb::SessionEnd::TargetExited);
    // The count stops at endAfter exactly, since the end is checked before an instruction runs.
    EXPECT_EQ(target.instructions, 1000u);
}

TEST(GdbClient, ReverseStepAndContinueGoBackAndForwardRunsAsTheFirstTime)
{
    FakeCortexM target;
    // Without this the target says it cannot go back, and GDB declines the reverse commands by
    // itself.
    target.keepHistory = true;
    GdbRun run = runGdb(target, {
                                    "break *0x08000110",
                                    "continue",
                                    "stepi",
                                    "stepi",
                                    "reverse-stepi",
                                    "print/x $pc",
                                    "print $r0",
                                    "reverse-continue",
                                    "print/x $pc",
                                    "print $r0",
                                    "reverse-continue",
                                    "print/x $pc",
                                    "continue",
                                    "print $r0",
                                    "detach",
                                });
    SCOPED_TRACE(run.output);
    // The breakpoint is reached after 8 instructions. Two steps lead to 0x08000114 with r0 = 10,
    // and one step back gives 0x08000112 with r0 = 9.
    EXPECT_NE(run.output.find("$1 = 0x8000112"), std::string::npos);
    EXPECT_NE(run.output.find("$2 = 9"), std::string::npos);
    // The first reverse-continue finds the breakpoint one instruction back, where r0 is 8 again.
    EXPECT_NE(run.output.find("$3 = 0x8000110"), std::string::npos);
    EXPECT_NE(run.output.find("$4 = 8"), std::string::npos);
    // The second one leaves that breakpoint and goes back over the first 8 instructions to the
    // entry, where the history is empty.
    EXPECT_NE(run.output.find("No more reverse-execution history."), std::string::npos);
    EXPECT_NE(run.output.find("$5 = 0x8000100"), std::string::npos);
    // Running forward from the restored start reaches the breakpoint with the same r0 as the first
    // time.
    EXPECT_NE(run.output.find("$6 = 8"), std::string::npos);
    EXPECT_EQ(run.end, gdb::SessionEnd::Detached);
}

TEST(GdbClient, ReverseExecutionTheTargetRefusesSaysWhyAndMovesNothing)
{
    FakeCortexM refusing;
    refusing.refuseReverse = "reverse execution needs a run without --window";
    GdbRun run = runGdb(refusing, {"stepi", "reverse-stepi", "print/x $pc", "reverse-continue", "print/x $pc"});
    EXPECT_NE(run.output.find("reverse execution needs a run without --window"), std::string::npos) << run.output;
    // $2 is the print after both refusals: the PC is still where the one stepi left it.
    EXPECT_NE(run.output.find("$2 = 0x8000102"), std::string::npos) << run.output;
    EXPECT_EQ(refusing.instructions, 1u);

    // Here the target does not offer to go back at all, so the text expected is GDB's own and not
    // one from the target.
    FakeCortexM forwardOnly;
    run = runGdb(forwardOnly, {"reverse-stepi"});
    EXPECT_NE(run.output.find("Target remote does not support this command."), std::string::npos) << run.output;
}

// How the run ended, as GDB reads it: an exit status, or a signal.
TEST(GdbClient, TheRunsEndIsShownAsItCame)
{
    struct Case {
        int status, signal;
        const char* shown;
    };
    // The fake target reports a signal whenever endSignal is not 0, otherwise the exit status. GDB
    // prints the status as two octal digits, hence 01.
    for (const Case& c : {Case{0, 0, "exited normally]"}, Case{1, 0, "exited with code 01]"},
                          Case{0, 15, "Program terminated with signal SIGTERM, Terminated."},
                          Case{0, 2, "Program terminated with signal SIGINT, Interrupt."}}) {
        FakeCortexM target;
        target.endAfter = 100;
        target.endStatus = c.status;
        target.endSignal = c.signal;
        GdbRun run = runGdb(target, {"continue"});
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << run.output;
        EXPECT_EQ(run.end, gdb::SessionEnd::TargetExited);
    }
}

}  // namespace
