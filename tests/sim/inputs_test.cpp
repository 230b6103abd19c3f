// The simulator's input formats: what is accepted, and that every bad input
// is refused with a message that says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "sim/scenario/durations.h"
#include "sim/scenario/inputs.h"
#include "sim/scenario/parse_error.h"

namespace {

// Calls the parsers for durations, numbers, window counts, pulse files and events files directly,
// comparing good input with exact values and bad input with parts of the error message. File tests
// write their text through writeFile and hand its path to the reader; a second write under the
// same name replaces the first. errorOf turns a ParseError into its text, so that a refusal can be
// compared like a value. Many checks look for the option, or the file and line, at the very start
// of the message, then for the reason anywhere in it.
std::string writeFile(const std::string& name, const std::string& text)
{
    std::string path = ::testing::TempDir() + name;
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the path is returned.
    std::ofstream(path) << text;
    return path;
}

// An empty result means that nothing was thrown, so a bad input wrongly accepted fails the prefix
// checks. Exceptions of other types pass through and fail the test.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ParseError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(Durations, UnitsGiveExactCycles)
{
    // A microsecond is 32 cycles, so 0.5us is 16. The 0.000000001m row gives 0 because one
    // nanosecond is 0.032 cycles, cut to 0 before the scaling by 60; 60 ns taken at once would be
    // 1.92 cycles.
    const struct {
        const char* text;
        vb::Cycles cycles;
    } cases[] = {
        {"26h", vb::seconds(26 * 3600)}, {"90s", vb::seconds(90)},   {"1.5m", vb::seconds(90)},
        {"2d", vb::seconds(2 * 86400)},  {"250ms", vb::milliseconds(250)}, {"0.001s", vb::milliseconds(1)},
        {"25us", vb::microseconds(25)},  {"0s", 0}, {"1.5ms", 48000}, {"0.5us", 16},
        {"0.000000001m", 0},  // a nanosecond of a second, then scaled: as times in files always were
        // Each unit up to a million days, exactly.
        {"1000000d", vb::seconds(86400000000)}, {"24000000h", vb::seconds(86400000000)},
        {"1440000000m", vb::seconds(86400000000)}, {"86400000000s", vb::seconds(86400000000)},
        {"86400000000000ms", vb::seconds(86400000000)}, {"600000000ms", vb::seconds(600000)},
        {"86400000000000000us", vb::seconds(86400000000)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDuration(c.text, "us,ms,s,m,h,d", "--for"), c.cycles) << c.text;
    }
}

TEST(Durations, BadTextNamesTheArgumentAndTheLimit)
{
    // The unit list passed below has no ms, which is why 5ms is refused here though the test above
    // accepts milliseconds. 1000000.5d shows that the fraction counts towards the limit.
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "not a duration"}, {"h", "not a duration"}, {"10", "not a duration"}, {"10x", "not a duration"},
        {"-5s", "not a duration"}, {"1.2.3s", "not a duration"}, {"10 s", "not a duration"},
        {"1e3s", "not a duration"}, {"5ms", "unit s,m,h,d"}, {"1.0000000001s", "up to nine decimals"},
        {"1000001d", "above 1000000d"}, {"1000000.5d", "above 1000000d"}, {"99999999999999999999999d", "above 1000000d"},
        {"24000001h", "above 24000000h"},
    };
    for (const auto& c : cases) {
        std::string message = errorOf([&] { parseDuration(c.text, "s,m,h,d", "--for"); });
        EXPECT_EQ(message.rfind("--for: ", 0), 0u) << "'" << c.text << "' gave '" << message << "'";
        EXPECT_NE(message.find(c.says), std::string::npos) << "'" << c.text << "' gave '" << message << "'";
    }
    // The limit is given in the unit the text used, with its worth in days beside it.
    EXPECT_NE(errorOf([] { parseDuration("86400000000001ms", "ms", "t"); }).find("above 86400000000000ms (1000000 days)"),
              std::string::npos);
}

TEST(Numbers, DecimalsWithinTheirRange)
{
    EXPECT_EQ(parseNumber("10000", 10000, "uSv/h", "--dose-rate"), 10000);
    // Compared exactly: 22 decimals must give the same double as the literal.
    EXPECT_EQ(parseNumber("0.0000000000000000000001", 10000, "uSv/h", "--dose-rate"), 1e-22);
    EXPECT_EQ(parseNumber(".5", 1, "x", "x"), 0.5);
    // 1e307 is refused for its exponent, but the same value written out in 308 digits is a number,
    // only too large. 400 nines are beyond what a double can hold and must still be reported as
    // above the limit.
    const struct {
        std::string text;
        const char* says;
    } cases[] = {
        {"1e307", "is not a number (digits with at most one decimal point"},
        {"1" + std::string(307, '0'), "is above 10000 uSv/h"},
        {std::string(400, '9'), "is above 10000 uSv/h"},
        {"10000.0000001", "is above 10000 uSv/h"},
        {"-1", "is not a number"}, {"inf", "is not a number"}, {"nan", "is not a number"}, {"", "is not a number"},
        {"0x10", "is not a number"}, {" 1", "is not a number"},
    };
    for (const auto& c : cases) {
        std::string message = errorOf([&] { parseNumber(c.text, 10000, "uSv/h", "--dose-rate"); });
        EXPECT_EQ(message.rfind("--dose-rate: ", 0), 0u) << c.text << " gave '" << message << "'";
        EXPECT_NE(message.find(c.says), std::string::npos) << c.text << " gave '" << message << "'";
        // Repeating the 400 digits in full would break this bound.
        EXPECT_LT(message.size(), 120u) << "the text is shown cut short";
    }
}

using Runs = std::vector<std::pair<uint32_t, uint64_t>>;

// Turns the runs into pairs, which compare with == against the lists expected below.
static Runs runsOf(const std::string& list)
{
    Runs runs;
    for (const vb::WindowRun& r : parseWindowCounts(list)) {
        runs.push_back({r.count, r.repeat});
    }
    return runs;
}

TEST(WindowCounts, RepeatsKeptAsRuns)
{
    // A count without a repeat, such as 200, is a run of one.
    EXPECT_EQ(runsOf("13*3,0*2,200"), (Runs{{13, 3}, {0, 2}, {200, 1}}));
    EXPECT_EQ(runsOf("70000"), (Runs{{70000, 1}}));
    EXPECT_EQ(runsOf("0*100000000"), (Runs{{0, 100000000}}));
}

TEST(WindowCounts, RefusesWhatCannotBeCounted)
{
    // The limit of 100000000 windows is on the sum of the repeats: 60000000 and 40000001 each fit,
    // but together they are one too many.
    for (const char* bad : {"", "13,", ",13", "13**2", "13*0", "x", "13*", "-1", "999999999", "0*100000001",
                            "1*60000000,2*40000001", "13,,13"}) {
        EXPECT_EQ(errorOf([&] { parseWindowCounts(bad); }).rfind("--window-counts: ", 0), 0u) << bad;
    }
}

TEST(PulseFile, TimesInSecondsSkippingCommentsAndBlankLines)
{
    // A cycle is 31.25 ns, so the 32 ns in 2.000000032 come to 1.024 cycles, cut to one.
    std::string path = writeFile("pulses.txt", "# pulses\n1.5\n\n  2.000000032\n3\n");
    EXPECT_EQ(readPulseFile(path),
              (std::vector<vb::Cycles>{vb::milliseconds(1500), vb::seconds(2) + 1, vb::seconds(3)}));
    std::string bad = writeFile("bad_pulses.txt", "1.5\nsoon\n");
    // Lines are counted from 1, and the good first line shows that the number is that of the bad
    // one.
    EXPECT_EQ(errorOf([&] { readPulseFile(bad); }).rfind(bad + ":2: ", 0), 0u);
    // A file that cannot be opened must also end in a ParseError, not read as an empty list.
    EXPECT_NE(errorOf([] { readPulseFile("/nonexistent/pulses"); }), "");
}

TEST(EventsFile, EveryEventKind)
{
    std::string path = writeFile("events.txt",
                                 "# a session\n"
                                 "500ms press menu 100ms\n"
                                 "2s press power+menu 1s   # together\n"
                                 "1m switch off\n"
                                 "61s switch on\n"
                                 "62s wake\n"
                                 "1h battery 3500\n"
                                 "1h charger chg\n"
                                 "2h dose-rate 1\n"
                                 "3h cps 50\n");
    std::vector<Event> e = readEventsFile(path);
    // Ten lines, one of them only a comment. The test stops here on a wrong count, as the indexing
    // below would run past the end.
    ASSERT_EQ(e.size(), 9u);
    // A line of white space other than blanks is blank too (it once gave a
    // line of no words to the event parser).
    EXPECT_EQ(readEventsFile(writeFile("spaces.txt", "\v\n \f \n\t\r\n")).size(), 0u);
    EXPECT_EQ(e[0].kind, Event::Kind::Press);
    EXPECT_EQ(e[0].time, vb::milliseconds(500));
    EXPECT_EQ(e[0].duration, vb::milliseconds(100));
    // The keys come in the order written.
    EXPECT_EQ(e[1].keys, (std::vector<vb::Key>{vb::Key::Power, vb::Key::Menu}));
    EXPECT_FALSE(e[2].on);
    EXPECT_TRUE(e[3].on);
    EXPECT_EQ(e[4].kind, Event::Kind::Wake);
    // The battery and charger events share the time 1h: equal times are accepted and keep the
    // file's order.
    EXPECT_EQ(e[5].millivolts, 3500);
    EXPECT_EQ(e[6].charger, vb::Charger::Charging);
    // The rate is held in pulses per second whichever word set it: 1 uSv/h is 125.6, while cps is
    // taken as it stands.
    EXPECT_DOUBLE_EQ(e[7].rate, 125.6);
    EXPECT_DOUBLE_EQ(e[8].rate, 50);
}

TEST(EventsFile, BadLinesNameFileLineAndProblem)
{
    // The cps limit is the dose-rate limit converted: 100000 uSv/h times 125.6 is 12560000. Form
    // comes before range, so 9999999999x is called not a whole number rather than too large.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"press menu 1s", "time"},
        {"1s", "an event must follow"},
        {"1s jump", "'jump' is not an event"},
        {"1s press menu", "expected"},
        {"1s press enter 1s", "'enter' is not a key"},
        {"1s press menu+ 1s", "not a list of keys"},
        {"1s press menu 0s", "longer than 0"},
        {"1s switch maybe", "not on or off"},
        {"1s wake now", "expected"},
        {"1s battery 70000", "above 4668"},
        {"1s battery 4669", "above 4668 mV"},
        {"1s battery 99999999999999999999999", "above 4668 mV"},
        {"1s battery 9999999999x", "not a whole number"},
        {"1s dose-rate 100000.001", "above 100000 uSv/h"},
        {"1s cps 12560001", "above 12560000 per second"},
        {"1s dose-rate 1e307", "not a number (digits"},
        {"86400000000001ms wake", "above 86400000000000ms"},
        {"1s charger full", "not a charger state"},
        {"1s dose-rate -1", "not a number"},
        {"1d wake", "not a duration"},
    };
    for (const auto& c : cases) {
        std::string path = writeFile("bad_events.txt", std::string("0s wake\n") + c.line + "\n");
        std::string message = errorOf([&] { readEventsFile(path); });
        EXPECT_EQ(message.rfind(path + ":2", 0), 0u) << c.line << " gave '" << message << "'";
        EXPECT_NE(message.find(c.says), std::string::npos) << c.line << " gave '" << message << "'";
    }
}

// The run reads the events file a second time as it goes: a file changed
// since it was checked is an error, not events silently lost or taken
// unchecked. Comments and spacing may change; the events may not.
TEST(EventsFile, ChangedWhileTheRunReadsItIsAnError)
{
    // The rewritten case keeps three events and changes only on to off, so comparing the number of
    // events would not catch it.
    const std::string checked = "1s wake\n2s switch off\n3s battery 3700\n";
    const struct {
        const char* name;
        std::string now;
        bool error;
    } cases[] = {
        {"unchanged", checked, false},
        {"only a comment added", "# note\n1s wake\n2s  switch off\n3s battery 3700\n", false},
        {"cut short", "1s wake\n2s switch off\n", true},
        {"emptied", "", true},
        {"grown", checked + "4s wake\n", true},
        {"rewritten, as many events", "1s wake\n2s switch on\n3s battery 3700\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = writeFile("changing_events.txt", checked);
        // The constructor has to see the checked text, so the file is replaced only after it
        // returns.
        EventsFile events(path);
        writeFile("changing_events.txt", c.now);
        std::string message = errorOf([&] {
            // Reads to the end, since a file cut short agrees with the checked one until its
            // events run out.
            for (Event e; events.next(e);) {
            }
        });
        if (c.error) {
            EXPECT_EQ(message.rfind(path + ":", 0), 0u) << message;
            EXPECT_NE(message.find("not the 3 events checked before the run"), std::string::npos) << message;
        } else {
            EXPECT_EQ(message, "");
        }
    }
}
