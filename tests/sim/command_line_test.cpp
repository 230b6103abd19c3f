// orvane-sim as a user runs it: its contract on the command line.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result runSim(const std::string& arguments)
{
    // Tests may run in parallel: each run gets a file of its own.
    static int runs = 0;
    std::string errPath = ::testing::TempDir() + "sim_stderr_" + std::to_string(getpid()) + "_" +
                          std::to_string(runs++) + ".txt";
    std::string command = std::string(ORVANE_SIM) + " " + arguments + " 2>" + errPath;
    FILE* pipe = popen(command.c_str(), "r");
    Result r{};
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        r.out.append(chunk, n);
    }
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

std::string textOf(const std::string& line)
{
    return line.substr(line.find(' ') + 1);
}

}  // namespace

TEST(CommandLine, FiveCyclesOfSevenCounts)
{
    Result r = runSim("--cycles 5 --window-counts 7 --log -");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> log = lines(r.out);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(textOf(log[0]), "rest");
    EXPECT_EQ(textOf(log[1]), "rest");
    int points = 0;
    for (const std::string& line : log) {
        points += textOf(line).rfind("add 2,0,", 0) == 0;
    }
    EXPECT_EQ(points, 5);
    EXPECT_EQ(textOf(log.back()).rfind("add 2,0,", 0), 0u) << "stops right after the fifth cycle";
    // The first cycle counted the 7 pulses of its window: the fast average is 2.1.
    EXPECT_NE(r.out.find("cpsVal.txt=\"2\""), std::string::npos);
}

TEST(CommandLine, LogLineFormat)
{
    Result r = runSim("--cycles 2 --window-counts 100*2 --log -");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& line : lines(r.out)) {
        // "<ms>.<3 digits> <text>"
        size_t point = line.find('.');
        ASSERT_NE(point, std::string::npos) << line;
        EXPECT_EQ(line.find(' '), point + 4) << line;
    }
    EXPECT_EQ(lines(r.out)[0], "1068.308 rest");
}

TEST(CommandLine, SameArgumentsSameBytes)
{
    std::string args = "--for 20s --dose-rate 3 --seed 7 --log -";
    Result a = runSim(args);
    Result b = runSim(args);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    Result other = runSim("--for 20s --dose-rate 3 --seed 8 --log -");
    EXPECT_NE(a.out, other.out) << "the seed must matter";
}

TEST(CommandLine, WireHoldsTheBytesAsSent)
{
    std::string wire = ::testing::TempDir() + "wire_" + std::to_string(getpid()) + ".bin";
    Result r = runSim("--cycles 1 --window-counts 0 --log /dev/null --wire " + wire);
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(wire, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes.substr(0, 14), std::string("rest\xFF\xFF\xFFrest\xFF\xFF\xFF", 14));
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("add 2,0,0\xFF\xFF\xFF", 12));
}

TEST(CommandLine, BadArgumentsOneLineExitTwoNothingRun)
{
    std::string events = ::testing::TempDir() + "bad_" + std::to_string(getpid()) + ".events";
    std::ofstream(events) << "1s wake\n2s fly\n";
    const struct {
        const char* arguments;
        const char* names;
    } cases[] = {
        {"--for 10", "--for"},
        {"--for 10s --cycles 3", "--for and --cycles"},
        {"--cycles 0", "--cycles"},
        {"--cycles many", "--cycles"},
        {"--dose-rate 1 --cps 5 --for 1s", "at most one"},
        {"--window-counts 13*x --for 1s", "--window-counts"},
        {"--dose-rate fast --for 1s", "--dose-rate"},
        {"--seed -3 --for 1s", "--seed"},
        {"--charger maybe --for 1s", "--charger"},
        {"--battery-mv 99999 --for 1s", "--battery-mv"},
        {"--pulses /nonexistent --for 1s", "/nonexistent"},
        {"--log /nonexistent/dir/log --for 1s", "--log"},
        {"--bogus", "--bogus"},
        {"--for 1s --events EVENTS", ".events:2"},
    };
    for (const auto& c : cases) {
        std::string arguments = c.arguments;
        size_t at = arguments.find("EVENTS");
        if (at != std::string::npos) {
            arguments.replace(at, 6, events);
        }
        Result r = runSim(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments << ": nothing may run";
        EXPECT_EQ(lines(r.err).size(), 1u) << arguments << ": " << r.err;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << arguments << ": " << r.err;
    }
}

TEST(CommandLine, StatsOnStandardError)
{
    Result r = runSim("--cycles 3 --window-counts 10*3 --log /dev/null --stats");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cycles: 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("pulses counted: 30 of 30"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("device seconds per wall second"), std::string::npos) << r.err;
}

TEST(CommandLine, EventsDriveTheKeysAndStandby)
{
    std::string events = ::testing::TempDir() + "session_" + std::to_string(getpid()) + ".events";
    std::ofstream(events) << "3s press menu 50ms\n"
                             "5s switch off\n"
                             "9s switch on\n"
                             "10s wake\n";
    Result r = runSim("--for 14s --window-counts 0 --log - --events " + events);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> texts;
    for (const std::string& line : lines(r.out)) {
        texts.push_back(textOf(line));
    }
    auto at = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
    EXPECT_LT(at("page 1"), static_cast<long>(texts.size()));
    // Woken up: the display is reset again by a fresh start.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "rest"), 4);
}

TEST(CommandLine, ExampleSessionWalksTheMenuAndSleeps)
{
    Result r = runSim("--for 30s --window-counts 0 --log - --events " ORVANE_SOURCE "/sim/examples/session.events");
    ASSERT_EQ(r.status, 0) << r.err;
    // The key commands, in order, without the measurement cycles around them.
    std::vector<std::string> keyCommands;
    for (const std::string& line : lines(r.out)) {
        std::string text = textOf(line);
        if (text.rfind("page ", 0) == 0 || text.rfind("item", 0) == 0 || text == "rest") {
            keyCommands.push_back(text);
        }
    }
    std::vector<std::string> expected = {
        "rest", "rest",
        "page 1", "item0.bco=65535", "item0.bco=64520",
        "item0.bco=65535", "item1.bco=64520",
        "item1.bco=65535", "item2.bco=64520",
        "item2.bco=65535", "item3.bco=64520",
        "item3.bco=65535", "item4.bco=64520",
        "page 2", "item3.bco=65535", "item0.bco=64520",
        "page 3", "item3.bco=65535", "item0.bco=64520",
        "page 0",
        "rest", "rest",
    };
    EXPECT_EQ(keyCommands, expected);
    // Screen on again: the next cycle restores the time text and the graph.
    size_t screenOn = r.out.find("page 0");
    ASSERT_NE(screenOn, std::string::npos);
    EXPECT_NE(r.out.find("cle 2,0", screenOn), std::string::npos);
}
