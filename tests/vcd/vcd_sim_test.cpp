// --vcd from the command line: the transmit line decoded by sigrok against
// --wire, the file as sigrok loads it, and the output's rules.
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sim/sim_run.h"
#include "vcd_read.h"

namespace {

// Returns every byte of the file. A path that cannot be opened gives an empty string instead of an
// error, so callers check a size or compare with known text.
std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The process id keeps test processes running side by side off each other's files. Within one
// process the same name gives the same path again, which is why the loops below unlink it after
// each pass.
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
        SimRun decoded = runShell(kSigrok + vcd + " -P uart:rx=PB10_display_tx:baudrate=9600 -B uart=rx");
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
    // A function that returns a value cannot use ASSERT_EQ, so after a failure the parsing goes on
    // with whatever was printed.
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> names;
    size_t at = 0;
    // Takes the text between a leading dash and the next colon: a line starting "- PB0:" gives
    // "PB0". Stepping over the three matched characters also moves the next search past this line.
    while ((at = shown.out.find("\n- ", at)) != std::string::npos) {
        at += 3;
        names.push_back(shown.out.substr(at, shown.out.find(':', at) - at));
    }
    return names;
}

TEST(VcdSim, SigrokLoadsEveryChannelOrTheOnesChosen)
{
    // Each pin with what the board wires to it, as both tools show them.
    const std::vector<std::string> all = {
        "PB0_detector",     "PB3_beeper",         "PA8_display_rail",    "PA15_bus_5v_rail",
        "PA1_satellite_rail", "PC13_charge_current", "PB13_charger_status", "PB14_status_bias",
        "PB12_battery_sense", "PB5_key_power",     "PB6_key_menu",        "PB7_key_up",
        "PB8_key_down",     "PB9_key_select",     "PB10_display_tx",     "tick_handler",
        "pulse_handler",    "standby",            "display_powered"};
    const struct {
        std::string pins;
        std::vector<std::string> expected;
    } cases[] = {
        {"", all},
        {"--image " ORVANE_IMAGE, all},
        // In the file's order, whatever the list's.
        {"--vcd-pins standby,PB10,PB0", {"PB0_detector", "PB10_display_tx", "standby"}},
        // A wire's name in the trace chooses it too.
        {"--vcd-pins PB5_key_power,tick_handler,PB3", {"PB3_beeper", "PB5_key_power", "tick_handler"}},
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

// The wires GTKWave shows on opening `save` (a save file) alone, read
// through its Tcl interface on a virtual X screen.
std::vector<std::string> gtkwaveShows(const std::string& save)
{
    std::string listed = scratch("shown.txt"), script = scratch("shown.tcl");
    std::ofstream(script) << "set out [open \"" << listed << "\" w]\n"
                          << "puts $out [gtkwave::getDisplayedSignals]\nclose $out\ngtkwave::/File/Quit\n";
    SimRun shown = runShell("timeout 60 xvfb-run -a gtkwave -S " + script + " " + save);
    EXPECT_EQ(shown.status, 0) << shown.err;
    std::vector<std::string> names;
    std::istringstream words(fileText(listed));
    for (std::string name; words >> name;) names.push_back(name);
    unlink(listed.c_str());
    unlink(script.c_str());
    return names;
}

TEST(VcdSim, GtkwaveOpensTheSaveFileWithTheTracesWiresShown)
{
    if (system("command -v gtkwave >/dev/null && command -v xvfb-run >/dev/null") != 0) {
        GTEST_SKIP() << "no gtkwave or xvfb-run";
    }
    for (const std::string pins : {"", " --vcd-pins standby,PB10,PB5_key_power,PB0"}) {
        // From another folder, by a relative name: the save file names the
        // trace wherever GTKWave is started.
        std::string vcd = scratch("saved.vcd"), save = scratch("saved.gtkw");
        SimRun run = runShell("cd / && " + kSim + " --for 3s --log /dev/null --vcd ./" + vcd + " --vcd-gtkw " + save + pins);
        ASSERT_EQ(run.status, 0) << run.err;
        std::vector<std::string> expected;
        for (const std::string& name : readVcd(vcd).names) expected.push_back("orvane." + name);
        EXPECT_GT(expected.size(), 3u);
        EXPECT_EQ(gtkwaveShows(save), expected) << pins;
        unlink(vcd.c_str());
        unlink(save.c_str());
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
        {"--vcd-gtkw " + vcd, "--vcd-gtkw: only with --vcd to a file"},
        {"--vcd - --vcd-gtkw " + vcd, "--vcd-gtkw: only with --vcd to a file"},
        {"--vcd '" + vcd + "\"' --vcd-gtkw " + vcd + ".gtkw", "--vcd-gtkw: a save file cannot name the trace"},
        {"--vcd " + vcd + " --vcd-gtkw " + vcd, "--vcd and --vcd-gtkw: the same file"},
        {"--vcd " + vcd + ".vcd --vcd-gtkw " + events + " --events " + events, "--vcd-gtkw: '" + events + "' is the file"},
    };
    for (const auto& c : cases) {
        SimRun run = runShell(kSim + " --for 1s " + c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(access(vcd.c_str(), F_OK), -1) << c.arguments << " touched the file";
    }
    // Every wire at background: about 46 KB a device second over three
    // days, whose times take 15 digits.
    {
        SimRun run = runShell(kSim + " --for 3d --vcd " + vcd);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("--vcd: would take about 12.7 GB"), std::string::npos) << run.err;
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
    // 5 s are 5,000,000,000 ns. The closing time stamp is what tells a reader how long the last
    // values held.
    EXPECT_EQ(readVcd(vcd).lastTime, 5000000000u);
    // A write that fails stops the run, named.
    SimRun full = runShell(kSim + " --for 5s --log /dev/null --vcd /dev/full");
    // Every write to /dev/full fails with "no space left", which gives a full disk without filling
    // one.
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("--vcd: cannot write '/dev/full' (No space left on device)"), std::string::npos) << full.err;
    // To standard output, with a reader that goes away.
    SimRun head = runShell("(" + kSim + " --for 60s --log /dev/null --vcd - | head -c 1000 >/dev/null)");
    // Only the message is checked, because a pipeline normally reports the status of its last
    // command, here head, and not the simulator's.
    EXPECT_NE(head.err.find("--vcd: cannot write standard output (Broken pipe); the run stopped there"),
              std::string::npos) << head.err;
    // Stopped by a signal: whole up to where it stopped.
    SimRun stopped = runShell("timeout --preserve-status -s TERM 1 " + kSim + " --dose-rate 1 --log /dev/null --vcd " + vcd);
    // With --preserve-status, timeout passes on the status of the command it stopped: 128 plus 15
    // for SIGTERM is 143.
    EXPECT_EQ(stopped.status, 143) << stopped.err;
    VcdFile f = readVcd(vcd);
    // How far the run gets in one second depends on the machine, so no exact time can be expected.
    EXPECT_GT(f.lastTime, 0u);
    // A time stamp cut short could still parse as a smaller number, so the final newline is
    // checked separately.
    EXPECT_EQ(fileText(vcd).back(), '\n');
    unlink(vcd.c_str());
}

}  // namespace
