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

// Runs the simulator's binary through the shell and checks what a caller can see of it: exit
// status, standard output, standard error and the files it writes. runSim builds the command and
// returns a Result; lines and textOf then cut a log into its texts, and printableLine judges the
// error messages. Input and output files go to the test directory under names that hold the
// process id, so that test processes running side by side do not meet. An input file has to be
// closed before runSim starts the program that reads it.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// `prefix`: shell commands before the simulator's (a resource limit).
Result runSim(const std::string& arguments, const std::string& prefix = "")
{
    // Tests may run in parallel: each run gets a file of its own.
    static int runs = 0;
    // The process id separates parallel test processes, the counter the runs within one process.
    // The counter has no lock, so runSim must not be called from two threads at once.
    std::string errPath = ::testing::TempDir() + "sim_stderr_" + std::to_string(getpid()) + "_" +
                          std::to_string(runs++) + ".txt";
    // The shell interprets the arguments: '' arrives as an empty value and $(printf ...) as the
    // raw bytes it prints. Only standard error goes to the file; standard output stays on the
    // pipe. A prefix has to bring its own separator, such as "; ".
    std::string command = prefix + std::string(ORVANE_SIM) + " " + arguments + " 2>" + errPath;
    FILE* pipe = popen(command.c_str(), "r");
    Result r{};
    char chunk[4096];
    // Reads to the end before pclose, so that a long log neither blocks on a full pipe nor is cut
    // off. Appending by length keeps zero bytes in the output.
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        r.out.append(chunk, n);
    }
    int status = pclose(pipe);
    // pclose returns a wait status, not the exit code, so it has to be decoded. The -1 for a shell
    // that did not exit normally equals no exit code, so a test that expects 0 or 2 fails.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Complete by now, because pclose has waited for the command to end.
    std::ifstream err(errPath);
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
}

// A final newline adds no empty line: "a\nb\n" gives two lines and "" gives none. A last line
// without its newline counts as well, which is why printableLine checks the ending itself.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// True for exactly one line of ASCII from 0x20 to 0x7E that ends in a newline. The loop leaves out
// the last character, so a newline further forward fails as a control character. Bytes from 0x80
// up fail whether char is signed or not.
bool printableLine(const std::string& text)
{
    if (text.empty() || text.back() != '\n') {
        return false;
    }
    for (size_t i = 0; i + 1 < text.size(); i++) {
        if (text[i] < 0x20 || text[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

// Cuts at the first space only: "1262.456 add 2,0,5" gives "add 2,0,5". Without a space, npos + 1
// wraps to 0 and the whole line comes back.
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
    // Stops the test here, since the lines below index into the log.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(textOf(log[0]), "rest");
    EXPECT_EQ(textOf(log[1]), "rest");
    int points = 0;
    for (const std::string& line : log) {
        // rfind from position 0 can match only at the start, so this is a prefix test; the
        // comparison adds 0 or 1.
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
    // The start-up's length depends on the tick's cost, each revision's own.
    EXPECT_EQ(lines(r.out)[0], ORVANE_FIRST_RESET_MS " rest");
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
    // Each command is followed by three 0xFF bytes: twice 4 + 3 makes 14. A hex escape swallows
    // all hex digits after it; the r of "rest" ends it, but a command starting with a to f would
    // need a split literal.
    EXPECT_EQ(bytes.substr(0, 14), std::string("rest\xFF\xFF\xFFrest\xFF\xFF\xFF", 14));
    // Nine characters and three end bytes make 12. With fewer bytes in the file the subtraction
    // wraps, and substr throws, which fails the test.
    EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("add 2,0,0\xFF\xFF\xFF", 12));
}

TEST(CommandLine, BadArgumentsOneLineExitTwoNothingRun)
{
    std::string events = ::testing::TempDir() + "bad_" + std::to_string(getpid()) + ".events";
    std::ofstream(events) << "1s wake\n2s fly\n";
    const struct {
        std::string arguments;
        std::string names;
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
        {"--pulses /nonexistent --for 1s", "--pulses: cannot read '/nonexistent'"},
        {"--log /nonexistent/dir/log --for 1s", "--log"},
        {"--bogus", "--bogus"},
        {"--for 1s --log - --display-log -", "--log and --display-log: both standard output"},
        {"--for 1s --wire - --display-log -", "--wire and --display-log: both standard output"},
        {"--for 1s --events EVENTS", ".events:2"},
        // An empty value is a bad value, not a missing one.
        {"--for ''", "--for: the value is empty"},
        {"--cycles ''", "--cycles: the value is empty"},
        {"--for 1s --cps ''", "--cps: the value is empty"},
        {"--for 1s --events ''", "--events: the value is empty"},
        {"--for 1s --wire ''", "--wire: the value is empty"},
        {"--for 1s --log ''", "--log: the value is empty"},
        // Finite, but beyond any rate once multiplied by 125.6.
        {"--for 1s --dose-rate 1" + std::string(307, '0'), "--dose-rate: '1000000000000"},
        {"--for 1s --dose-rate 1e307", "not a number (digits with at most one decimal point"},
        {"--for 1s --dose-rate 100001", "above 100000 uSv/h"},
        {"--for 1s --cps 12560001", "above 12560000 per second"},
        {"--for 1s --battery-mv 4669", "above 4668"},
        {"--for 1s --pulse-width 0.5us", "outside 1us to 100ms"},
        {"--for 1s --pulse-width 101ms", "outside 1us to 100ms"},
        {"--for 1000001d", "above 1000000d"},
        {"--for 1s --window-counts 0*100000001", "more than 100000000 windows"},
        {"--for 1s --detector-saturation silent:100001", "--detector-saturation: '100001' is above 100000 uSv/h"},
        {"--for 1s --detector-saturation silent", "'silent' is not a saturation (held, or silent:U"},
        {"--for 1s --detector-saturation quiet:5", "'quiet:5' is not a saturation"},
        {"--for 1s --window-counts 5 --detector-saturation silent:1", "only with a random detector, not --window-counts"},
        // Checks that lean on another room's options.
        {"--for 1s --zoom 2", "--zoom: only with --window"},
        {"--for 1s --speed 2", "--speed: only for a paced run"},
        {"--for 1s --screenshots /tmp", "--screenshots and --every: give both or neither"},
        {"--for 1s --every 1s", "--screenshots and --every: give both or neither"},
        {"--for 1s --screenshot -", "--screenshot: needs a file"},
        {"--for 1s --audio -", "--audio: needs a file"},
        // A directory is no input file.
        {"--for 1s --pulses /", "--pulses: '/' is a directory"},
        {"--for 1s --events /tmp", "--events: '/tmp' is a directory"},
        // Whatever the argument holds, the message is one printable line.
        {"--for '1\ns'", "--for: '1\\x0as'"},
        {"'--bo\ngus'", "--bo\\x0agus"},
        {"--for 1s --charger \"$(printf '\\033[2J')\"", "'\\x1b[2J'"},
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
        EXPECT_TRUE(printableLine(r.err)) << arguments << ": " << r.err;
    }
}

TEST(CommandLine, BadInputFilesGiveOneShortPrintableLine)
{
    std::string dir = ::testing::TempDir();
    std::string pid = std::to_string(getpid());
    // Contents with zero bytes are given with a length, as a plain literal would end at the first
    // zero. "\x7f" stands apart from "ELF" because E is a hex digit and would join the escape. The
    // long word makes a line of 4003 characters, below the limit of 4096, so it is refused for its
    // word and not for its length.
    const struct {
        std::string name;
        std::string content;
        const char* option;
        const char* says;
    } cases[] = {
        {"nul.events", std::string("1s wa\0ke\n", 10), "--events", ":1: 'wa\\x00ke' is not an event"},
        {"escape.events", "1s \x1b[31mred\n", "--events", "'\\x1b[31mred' is not an event"},
        {"binary.pulses", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n", 11), "--pulses", ":1: '\\x7fELF"},
        {"long.pulses", std::string(1 << 20, '7'), "--pulses", ":1: longer than 4096 characters"},
        {"longword.events", "1s " + std::string(4000, 'x') + "\n", "--events", "'xxxxxxxx"},
        // Beyond the rate limit in the middle of a run: refused before it starts.
        {"huge.events", "2s dose-rate 1" + std::string(307, '0') + "\n", "--events", ":1: dose-rate: '1000"},
    };
    for (const auto& c : cases) {
        std::string path = dir + pid + "_" + c.name;
        std::ofstream(path, std::ios::binary) << c.content;
        // The log is sent to standard output on purpose: an empty r.out then shows that the run
        // never began.
        Result r = runSim(std::string("--for 5s --log - ") + c.option + " " + path);
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        EXPECT_TRUE(printableLine(r.err)) << c.name << ": " << r.err;
        // The 4000-character word cannot be quoted whole within this limit, so the message has to
        // shorten it.
        EXPECT_LT(r.err.size(), 400u) << c.name;
    }
}

TEST(CommandLine, NoOutputTouchedUntilEveryArgumentIsChecked)
{
    std::string keep = ::testing::TempDir() + "keep_" + std::to_string(getpid()) + ".txt";
    std::string fresh = ::testing::TempDir() + "fresh_" + std::to_string(getpid()) + ".txt";
    std::ofstream(keep) << "keep me\n";
    // Removes a leftover from an earlier process with the same id, which would look like an output
    // created here. Usually there is none, so the result is ignored.
    unlink(fresh.c_str());
    // Each case joins an output that could be opened with something that must be refused: a path
    // that cannot be created, a bad number, one file for two outputs, or one file as both output
    // and input.
    for (const std::string& args : {"--log " + keep + " --wire /nonexistent/x", "--wire " + keep + " --log /nonexistent/x",
                                    "--log " + fresh + " --wire /nonexistent/x", "--log " + keep + " --cps x",
                                    "--log " + keep + " --wire " + keep, "--log " + keep + " --events " + keep}) {
        Result r = runSim("--for 1s " + args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(lines(r.err).size(), 1u) << args << ": " << r.err;
        std::ifstream in(keep);
        // Opening the file for writing would already have emptied it, so the unchanged text shows
        // that it was not opened that way.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me\n") << args;
        EXPECT_NE(access(fresh.c_str(), F_OK), 0) << args << ": an output was created";
    }
}

TEST(CommandLine, RatesTooSmallOrTooLargeForTheInputRunHonestly)
{
    // So small that no pulse comes in any run: none, at full speed.
    Result tiny = runSim("--for 10s --cps 0.0000000000000000000001 --log /dev/null --stats");
    EXPECT_EQ(tiny.status, 0) << tiny.err;
    // The newline in the searched text means that no percentage follows: with no pulses there is
    // no fraction to tell.
    EXPECT_NE(tiny.err.find("pulses counted: 0 of 0\n"), std::string::npos) << tiny.err;
    // The pulses overlap: the run warns first, then tells the fraction taken.
    Result fast = runSim("--for 10s --cps 100000 --log /dev/null --stats");
    EXPECT_EQ(fast.status, 0) << fast.err;
    std::vector<std::string> err = lines(fast.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0], "orvane-sim: warning: at 100000 pulses per second the input can take only about 8.2 % of them");
    // Measured about as estimated (the start-up, before the input is set
    // up, loses a little more).
    size_t open = fast.err.find(" (", fast.err.find("pulses counted: "));
    // Without this stop, npos + 2 below would point to an unrelated place in the text.
    ASSERT_NE(open, std::string::npos) << fast.err;
    // Skips " (" to reach the percentage; atof stops at the first character that is not part of
    // the number. If no number stands there it gives 0, which the lower bound refuses.
    double measured = atof(fast.err.c_str() + open + 2);
    EXPECT_GT(measured, 7.0) << fast.err;
    EXPECT_LE(measured, 8.2) << fast.err;
    // Pulses too short for the handler to see, unless others overlap them.
    Result glitches = runSim("--for 1s --cps 20000 --pulse-width 1us --log /dev/null");
    EXPECT_NE(glitches.err.find("warning: at 20000 pulses per second the input can take only about 1.2 % of them"),
              std::string::npos)
        << glitches.err;
    // A rate that comes later, from the events, is warned of at the start.
    std::string events = ::testing::TempDir() + std::to_string(getpid()) + "_fast.events";
    // The run lasts one second, yet the warning must name the highest rate in the file: 100000
    // against 0.12 * 125.6, about 15 per second.
    std::ofstream(events) << "1s cps 100000\n2s dose-rate 0.12\n";
    Result later = runSim("--for 1s --log /dev/null --events " + events);
    // Compares all of standard error, so a second message would fail too.
    EXPECT_EQ(later.err, "orvane-sim: warning: at 100000 pulses per second (the highest rate of --events) the input can "
                         "take only about 8.2 % of them\n");
    // Below the saturation no warning.
    Result background = runSim("--for 2s --dose-rate 50 --log /dev/null");
    // 50 * 125.6 is 6280 pulses per second, which must still pass without a word.
    EXPECT_EQ(background.err, "");
}

TEST(CommandLine, StatsOnStandardError)
{
    Result r = runSim("--cycles 3 --window-counts 10*3 --log /dev/null --stats");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cycles: 3"), std::string::npos) << r.err;
    // "10*3" means three windows of 10 pulses, so 30 are sent and none may be lost.
    EXPECT_NE(r.err.find("pulses counted: 30 of 30"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("device seconds per wall second"), std::string::npos) << r.err;
}

TEST(CommandLine, EventsDriveTheKeysAndStandby)
{
    std::string events = ::testing::TempDir() + "session_" + std::to_string(getpid()) + ".events";
    std::ofstream(events) << "3s press menu 500ms\n"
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

// Standby replays no pulses afterwards, and a run counted in cycles ends
// once the device sleeps with nothing left to wake it.
TEST(CommandLine, StandbyEmitsNoPulsesAndEndsACycleRunWithNothingToWake)
{
    std::string events = ::testing::TempDir() + "standby_" + std::to_string(getpid()) + ".events";
    std::ofstream(events) << "10s switch off\n20s switch on\n20s wake\n";
    // Runs the same events for a given time and returns the second number of "pulses counted: X of
    // Y", the pulses sent rather than those counted.
    auto emitted = [&](const std::string& duration) {
        Result r = runSim("--for " + duration + " --log /dev/null --stats --events " + events);
        EXPECT_EQ(r.status, 0) << r.err;
        size_t of = r.err.find(" of ", r.err.find("pulses counted: "));
        return of == std::string::npos ? 0ul : std::stoul(r.err.substr(of + 4));
    };
    // 15 s and 19.9 s both lie in the standby between 10 s and 20 s, so their totals must agree;
    // 20.5 s is half a second past the wake.
    unsigned long asleep = emitted("15s"), beforeWake = emitted("19.9s"), afterWake = emitted("20.5s");
    EXPECT_EQ(beforeWake, asleep) << "no pulses while in standby";
    // Half a second brings about 8 pulses, while replaying ten seconds of standby would bring
    // about 150; 40 separates the two. If the later total were smaller, the unsigned difference
    // would wrap and fail as well.
    EXPECT_LT(afterWake - beforeWake, 40ul) << "half a second at 15 counts per second, nothing replayed";

    // Overwrites the earlier events, so no wake remains. Ending before the fifth cycle is then a
    // normal end with status 0.
    std::ofstream(events) << "1s switch off\n";
    Result r = runSim("--cycles 5 --log /dev/null --events " + events);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("nothing is left to wake it"), std::string::npos) << r.err;
}

// The example session's inputs alone: its expect lines are timed to the
// default build's cycles (tests/expect runs them there).
std::string sessionWithoutChecks()
{
    std::string path = ::testing::TempDir() + "session_inputs_" + std::to_string(getpid()) + ".events";
    std::ifstream in(ORVANE_SOURCE "/sim/examples/session.events");
    std::ofstream out(path);
    for (std::string line; std::getline(in, line);) {
        if (line.find(" expect ") == std::string::npos) {
            out << line << "\n";
        }
    }
    return path;
}

TEST(CommandLine, ExampleSessionWalksTheMenuAndSleeps)
{
    Result r = runSim("--for 30s --window-counts 0 --log - --events " + sessionWithoutChecks());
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

TEST(CommandLine, EventsInTimeOrderReadAsTheRunGoesKeepTheirOrder)
{
    // Far more events than one batch, with a run of same-time battery
    // changes across the batch boundaries: the last in the file wins.
    std::ostringstream events;
    // One press per millisecond from 2000 to 3499 ms, each held for 20 ms, so the presses overlap
    // across many events.
    for (int i = 0; i < 1500; i++) {
        events << 2000 + i << "ms press " << (i % 2 ? "up" : "down") << " 20ms\n";
    }
    for (int i = 0; i < 1200; i++) {
        // The last index, 1199, is odd, so 3300 is the value that must remain.
        events << "4s battery " << (i % 2 ? 3300 : 4100) << "\n";
    }
    events << "9s switch off\n12s wake\n";
    std::string dir = ::testing::TempDir() + std::to_string(getpid());
    std::ofstream(dir + "_ordered.events") << events.str();
    // The same with one line that changes nothing out of order: the file is
    // then scheduled whole at the start, as it always was.
    std::ofstream(dir + "_unordered.events") << events.str() << "0s charger nochg\n";
    Result ordered = runSim("--for 20s --window-counts 5*30 --log - --events " + dir + "_ordered.events");
    Result unordered = runSim("--for 20s --window-counts 5*30 --log - --events " + dir + "_unordered.events");
    ASSERT_EQ(ordered.status, 0) << ordered.err;
    // Both ways of reading the file must give the same log, byte for byte.
    EXPECT_EQ(ordered.out, unordered.out);
    // The last batch came through: switched off and woken, a second start.
    size_t second = ordered.out.find("rest", ordered.out.find("rest", ordered.out.find("rest") + 1) + 1);
    // A start sends two "rest", so the third one found can only come from the second start.
    EXPECT_NE(second, std::string::npos) << ordered.out;
}

#if !defined(__SANITIZE_ADDRESS__)
// Held in memory, the events would take about 130 MB and the windows 400 MB, both far over the
// limit. AddressSanitizer builds leave the test out, because the sanitizer reserves far more
// address space than that.
TEST(CommandLine, LongListsCostNoMemory)
{
    // Under a limit of 80 MB of address space: a million events (they took
    // about 130 bytes each) and a hundred million windows (4 bytes each,
    // copied) run.
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_million.events";
    {
        std::ofstream out(path);
        for (int i = 0; i < 1000000; i++) {
            out << "1s battery 3900\n";
        }
    }
    // The second element is made a std::string explicitly, because a braced list in a range loop
    // needs one type throughout.
    for (const std::string& args : {"--for 2s --events " + path, std::string("--cycles 1 --window-counts 0*100000000")}) {
        // ulimit counts in units of 1024 bytes and binds only the shell started for this run and
        // the simulator under it, not the test process.
        Result r = runSim("--log /dev/null " + args, "ulimit -v 80000; ");
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    }
}
#endif

TEST(CommandLine, DisplayLogTakesStandardOutputWhenTheLogIsNotAsked)
{
    // Asking for both logs on standard output is refused, so this run also shows that the default
    // log gives way instead of clashing.
    Result r = runSim("--for 3s --display-log -");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" answer "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("1068.308 rest\n"), std::string::npos) << "no transfer log mixed in: " << r.out;
}
