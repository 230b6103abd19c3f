// Malformed expect lines: refused before the run, exit 2, one line that
// names the file and line and what is wrong.
#include <gtest/gtest.h>

#include "sim/scenario/inputs.h"
#include "sim/scenario/parse_error.h"
#include "sim/sim_run.h"

TEST(ExpectLines, EachMalformedLineIsOneLineNamingFileAndLine)
{
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"1s expect", "expected what to expect"},
        {"1s expect sound within 1s", "'sound' is not an expectation"},
        {"1s expect no page 1", "'no page' is not an expectation: only command, beep, click and alarm take 'no'"},
        {"1s expect text mainVal 0.1", "must be in double quotes"},
        {"1s expect text mainVal \"0.1", "a quote is not closed"},
        {"1s expect text main-Val \"0.1\"", "is not an object's name"},
        {"1s expect text mainVal \"0.1\" within", "expected a duration"},
        {"1s expect command \"(\" within 1s", "is not a regular expression"},
        {"1s expect text mainVal matching \"(\"", "is not a regular expression"},
        {"1s expect text mainVal matching 0.1", "a regular expression must be in double quotes"},
        {"1s expect text mainVal matching", "expected a regular expression after 'matching'"},
        {"1s expect alarm drawn", "expected 'within D' after 'drawn'"},
        {"1s expect no alarm drawn within 1s", "expected 'for D', not 'within'"},
        {"1s expect click for 1s", "expected 'within D', not 'for'"},
        {"1s expect no click", "expected 'for D' after 'click'"},
        // What cannot be matched in linear time, or compiled in bounded memory.
        {"1s expect command \"(a)\\1\" within 1s", "a backreference, \\1, is not taken"},
        {"1s expect command \"a(?=b)\" within 1s", "a lookaround, (?=...), is not taken"},
        {"1s expect command \"((((a{100}){100}){100}){100})\" within 1s", "a repeat above {1000}"},
        {"1s expect command \"a{1001}\" within 1s", "a repeat above {1000}"},
        {"1s expect command \"(abcdefghij){1000}(abcdefghij){1000}(abcdefghij){1000}(abcdefghij){1000}\" within 1s",
         "too large: compiled, it needs more than 256 KiB"},
        {"1s expect command \"a\"", "expected 'within D'"},
        {"1s expect no command \"a\" within 1s", "expected 'for D', not 'within'"},
        {"1s expect beep within 1parsec", "within"},
        {"1s expect beep within 1s twice", "'twice' after a whole expectation"},
        {"1s expect pin PB99 high", "'PB99' is not a pin"},
        {"1s expect pin PB3 up", "'up' is not high or low"},
        {"1s expect page 300", "is above 255"},
        {"1s expect screen no-such-picture.png", "cannot read"},
        {"1s expect screen x.png tolerance some", "is not a whole number"},
        {"soon expect page 0", "time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string events = tempFile("bad.events", std::string("0.5s press menu 100ms\n") + c.line + "\n");
        SimRun r = runSimulator("--for 2s --events " + events);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(events + ":2: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// Patterns are RE2's: its classes and flags are taken, case matters unless
// a flag says otherwise.
TEST(ExpectLines, PatternsAreRE2sMatchedInLinearTime)
{
    SimRun r = runSimulator("--for 5s --window-counts 0 --log /dev/null --events " +
                            tempFile("re2.events", "3s press menu 500ms\n"
                                                   "3s expect command \"^page \\d$\" within 1s\n"
                                                   "3s expect command \"^PAGE [[:digit:]]\" within 1s\n"
                                                   "3s expect command \"(?i)^PAGE 1$\" within 1s\n"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("re2.events:3: "), std::string::npos) << r.err;
    // The one failure, and the closing count.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    EXPECT_NE(r.err.find("3 expectations checked, 2 held, 1 failed\n"), std::string::npos) << r.err;
}

// Each different expression is compiled once and held for the run: their
// number is bounded, lines repeating one are not.
TEST(ExpectLines, DifferentExpressionsAreBoundedRepeatedOnesAreNot)
{
    std::string repeated, different;
    for (int i = 0; i < 1001; i++) {
        repeated += "1s expect no command \"^x{1000}$\" for 1s\n";
        different += "1s expect no command \"^x{" + std::to_string(i) + "}$\" for 1s\n";
    }
    SimRun same = runSimulator("--for 3s --window-counts 0 --log /dev/null --events " + tempFile("same.events", repeated));
    EXPECT_EQ(same.status, 0) << same.err.substr(0, 300);
    std::string events = tempFile("different.events", different);
    SimRun r = runSimulator("--for 3s --window-counts 0 --log /dev/null --events " + events);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(events + ":1001: '^x{1000}$' is one expression more than a run takes: at most 1000"),
              std::string::npos)
        << r.err;
}

// A reader of events without the checker (the differential test of the
// image, the long-run tool) reads the events around expect lines, and its
// messages still name the right line.
TEST(ExpectLines, AReaderWithoutTheCheckerReadsTheEventsAroundThem)
{
    std::vector<Event> events = readEventsFile(
        tempFile("plain.events", "1s press menu 100ms\n2s expect page 0\n3s   expect no beep for 1s\n4s wake\n"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, Event::Kind::Wake);
    std::string bad = tempFile("bad-event.events", "2s expect page 0\n3s wake up\n");
    try {
        readEventsFile(bad);
        ADD_FAILURE() << "a bad event read";
    } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find(bad + ":2: "), std::string::npos) << e.what();
    }
}

// orvane-sim takes them from a pipe, read once, as from a file.
TEST(ExpectLines, ReadFromAPipeAsFromAFile)
{
    SimRun r = runShell("printf '2.5s expect page 0\\n3s press menu 500ms\\n4s expect page 1\\n' | " +
                        std::string(ORVANE_SIM) + " --for 5s --window-counts 0 --events /dev/stdin --log /dev/null");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "orvane-sim: 2 expectations checked, all held\n");
}
