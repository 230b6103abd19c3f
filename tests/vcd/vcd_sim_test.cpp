// --vcd from the command line: the transmit line decoded by sigrok against
// --wire, the file as sigrok loads it, and the output's rules.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "sim/sim_run.h"
#include "vcd_read.h"

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string scratch(const std::string& name)
{
    return ::testing::TempDir() + "vcd_sim_" + std::to_string(getpid()) + "_" + name;
}

const std::string kSim = ORVANE_SIM;
// 1 MHz samples: a microsecond, plenty for 104 µs bits.
const std::string kSigrok = "sigrok-cli -I vcd:downsample=1000 -i ";

// The example session's inputs, without its expect lines (timed to the
// default build's cycles; tests/expect runs them there).
std::string sessionInputs()
{
    std::string path = scratch("session.events");
    std::ifstream in(ORVANE_SOURCE "/sim/examples/session.events");
    std::ofstream out(path);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" expect ") == std::string::npos) {
            out << line << "\n";
        }
    }
    return path;
}

TEST(VcdSim, TransmitLineDecodesToTheWireBytes)
{
    // Each ends with the line idle: after a cycle, or in standby.
    const std::string scenarios[] = {
        "--cycles 20 --dose-rate 1",
        // Slow core on the reset oscillator; the link keeps 9600 baud.
        "--crystal missing --cycles 3",
        // Keys, the screen off and on, standby and a wake-up.
        "--cycles 50 --events " + sessionInputs(),
    };
    for (const std::string backend : {"", " --image " ORVANE_IMAGE})
    for (const std::string& given : scenarios) {
        std::string scenario = given + backend;
        std::string vcd = scratch("decode.vcd"), wire = scratch("decode.wire");
        SimRun run = runShell(kSim + " " + scenario + " --log /dev/null --wire " + wire + " --vcd " + vcd);
        ASSERT_EQ(run.status, 0) << scenario << ": " << run.err;
        SimRun decoded = runShell(kSigrok + vcd + " -P uart:rx=PB10:baudrate=9600 -B uart=rx");
        ASSERT_EQ(decoded.status, 0) << decoded.err;
        std::string sent = fileText(wire);
        EXPECT_GT(sent.size(), 1000u) << scenario;
        EXPECT_TRUE(decoded.out == sent) << scenario << ": sigrok decoded " << decoded.out.size() << " bytes of "
                                         << sent.size();
        readVcd(vcd);
        unlink(vcd.c_str());
        unlink(wire.c_str());
    }
}

// sigrok's list of the channels it loaded, in order.
std::vector<std::string> sigrokChannels(const std::string& vcd)
{
    SimRun shown = runShell(kSigrok + vcd + " --show");
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = shown.out.find("\n- ", at)) != std::string::npos) {
        at += 3;
        names.push_back(shown.out.substr(at, shown.out.find(':', at) - at));
    }
    return names;
}

TEST(VcdSim, SigrokLoadsEveryChannelOrTheOnesChosen)
{
    const std::vector<std::string> all = {"PB0", "PB3", "PA8", "PA15", "PA1", "PC13", "PB13",
                                          "PB14", "PB12", "PB5", "PB6", "PB7", "PB8", "PB9",
                                          "PB10", "tick_handler", "pulse_handler", "standby", "display_powered"};
    const struct {
        std::string pins;
        std::vector<std::string> expected;
    } cases[] = {
        {"", all},
        {"--image " ORVANE_IMAGE, all},
        // In the file's order, whatever the list's.
        {"--vcd-pins standby,PB10,PB0", {"PB0", "PB10", "standby"}},
    };
    for (const auto& c : cases) {
        std::string vcd = scratch("channels.vcd");
        SimRun run = runShell(kSim + " --for 3s --log /dev/null --vcd " + vcd + " " + c.pins);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(readVcd(vcd).names, c.expected);
        EXPECT_EQ(sigrokChannels(vcd), c.expected) << c.pins;
        unlink(vcd.c_str());
    }
}

TEST(VcdSim, RefusedLikeEveryOutputBeforeAnythingIsTouched)
{
    std::string vcd = scratch("refused.vcd");
    std::string events = scratch("refused.events");
    { std::ofstream(events) << "1s press menu 100ms\n"; }
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"--vcd-pins PB3", "--vcd-pins: only with --vcd"},
        {"--vcd " + vcd + " --vcd-pins PB3,PB99", "--vcd-pins: 'PB99' is not one of PB0,PB3,"},
        {"--vcd " + vcd + " --vcd-pins PB3,PB3", "--vcd-pins: 'PB3' is given twice"},
        {"--vcd " + vcd + " --vcd-pins ,PB3", "--vcd-pins: '' is not one of"},
        {"--vcd " + vcd + " --wire " + vcd, "--wire and --vcd: the same file"},
        {"--vcd - ", "--log and --vcd: both standard output"},
        {"--vcd " + events + " --events " + events, "--vcd: '" + events + "' is the file of --events"},
    };
    for (const auto& c : cases) {
        SimRun run = runShell(kSim + " --for 1s " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(access(vcd.c_str(), F_OK), -1) << c.arguments << " touched the file";
    }
    // Every wire at background: about 39 KB a device second.
    {
        SimRun run = runShell(kSim + " --for 3d --vcd " + vcd);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--vcd: would take about 10.0 GB"), std::string::npos) << run.err;
        EXPECT_EQ(access(vcd.c_str(), F_OK), -1);
    }
    EXPECT_EQ(fileText(events), "1s press menu 100ms\n");
    unlink(vcd.c_str());
    unlink(events.c_str());
}

TEST(VcdSim, WholeHoweverTheRunEnds)
{
    std::string vcd = scratch("ends.vcd");
    // To its end: the last time is the run's.
    SimRun run = runShell(kSim + " --for 5s --log /dev/null --vcd " + vcd);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readVcd(vcd).lastTime, 5000000000u);
    // A write that fails stops the run, named.
    SimRun full = runShell(kSim + " --for 5s --log /dev/null --vcd /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("--vcd: cannot write '/dev/full' (No space left on device)"), std::string::npos) << full.err;
    // To standard output, with a reader that goes away.
    SimRun head = runShell("(" + kSim + " --for 60s --log /dev/null --vcd - | head -c 1000 >/dev/null)");
    EXPECT_NE(head.err.find("--vcd: cannot write standard output (Broken pipe); the run stopped there"),
              std::string::npos) << head.err;
    // Stopped by a signal: whole up to where it stopped.
    SimRun stopped = runShell("timeout --preserve-status -s TERM 1 " + kSim + " --dose-rate 1 --log /dev/null --vcd " + vcd);
    EXPECT_EQ(stopped.status, 143) << stopped.err;
    VcdFile f = readVcd(vcd);
    EXPECT_GT(f.lastTime, 0u);
    EXPECT_EQ(fileText(vcd).back(), '\n');
    unlink(vcd.c_str());
}

}  // namespace
