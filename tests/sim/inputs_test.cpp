// The simulator's input formats: what is accepted, and that every bad input
// is refused with a message that says where.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "sim/durations.h"
#include "sim/inputs.h"
#include "sim/parse_error.h"

namespace {

std::string writeFile(const std::string& name, const std::string& text)
{
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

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
    const struct {
        const char* text;
        vb::Cycles cycles;
    } cases[] = {
        {"26h", vb::seconds(26 * 3600)}, {"90s", vb::seconds(90)},   {"1.5m", vb::seconds(90)},
        {"2d", vb::seconds(2 * 86400)},  {"250ms", vb::milliseconds(250)}, {"0.001s", vb::milliseconds(1)},
        {"25us", vb::microseconds(25)},  {"0s", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseDuration(c.text, "us,ms,s,m,h,d", "--for"), c.cycles) << c.text;
    }
}

TEST(Durations, BadTextNamesTheArgument)
{
    for (const char* bad : {"", "h", "10", "10x", "-5s", "1.2.3s", "10 s", "1e3s", "5ms"}) {
        std::string message = errorOf([&] { parseDuration(bad, "s,m,h,d", "--for"); });
        EXPECT_EQ(message.rfind("--for: ", 0), 0u) << "'" << bad << "' gave '" << message << "'";
    }
    EXPECT_NE(errorOf([] { parseDuration("99999999d", "s,m,h,d", "--for"); }), "");
}

TEST(WindowCounts, RepeatsExpandInOrder)
{
    std::vector<uint32_t> counts = parseWindowCounts("13*3,0*2,200");
    EXPECT_EQ(counts, (std::vector<uint32_t>{13, 13, 13, 0, 0, 200}));
    EXPECT_EQ(parseWindowCounts("70000"), std::vector<uint32_t>{70000});
}

TEST(WindowCounts, RefusesWhatCannotBeCounted)
{
    for (const char* bad : {"", "13,", ",13", "13**2", "13*0", "x", "13*", "-1", "999999999"}) {
        EXPECT_EQ(errorOf([&] { parseWindowCounts(bad); }).rfind("--window-counts: ", 0), 0u) << bad;
    }
}

TEST(PulseFile, TimesInSecondsSkippingCommentsAndBlankLines)
{
    std::string path = writeFile("pulses.txt", "# pulses\n1.5\n\n  2.000000032\n3\n");
    EXPECT_EQ(readPulseFile(path),
              (std::vector<vb::Cycles>{vb::milliseconds(1500), vb::seconds(2) + 1, vb::seconds(3)}));
    std::string bad = writeFile("bad_pulses.txt", "1.5\nsoon\n");
    EXPECT_EQ(errorOf([&] { readPulseFile(bad); }).rfind(bad + ":2: ", 0), 0u);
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
    ASSERT_EQ(e.size(), 9u);
    EXPECT_EQ(e[0].kind, Event::Kind::Press);
    EXPECT_EQ(e[0].time, vb::milliseconds(500));
    EXPECT_EQ(e[0].duration, vb::milliseconds(100));
    EXPECT_EQ(e[1].keys, (std::vector<vb::Key>{vb::Key::Power, vb::Key::Menu}));
    EXPECT_FALSE(e[2].on);
    EXPECT_TRUE(e[3].on);
    EXPECT_EQ(e[4].kind, Event::Kind::Wake);
    EXPECT_EQ(e[5].millivolts, 3500);
    EXPECT_EQ(e[6].charger, vb::Charger::Charging);
    EXPECT_DOUBLE_EQ(e[7].rate, 125.6);
    EXPECT_DOUBLE_EQ(e[8].rate, 50);
}

TEST(EventsFile, BadLinesNameFileLineAndProblem)
{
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
        {"1s battery 70000", "above 65535"},
        {"1s charger full", "not a charger state"},
        {"1s dose-rate -1", "not a non-negative number"},
        {"1d wake", "not a duration"},
    };
    for (const auto& c : cases) {
        std::string path = writeFile("bad_events.txt", std::string("0s wake\n") + c.line + "\n");
        std::string message = errorOf([&] { readEventsFile(path); });
        EXPECT_EQ(message.rfind(path + ":2", 0), 0u) << c.line << " gave '" << message << "'";
        EXPECT_NE(message.find(c.says), std::string::npos) << c.line << " gave '" << message << "'";
    }
}
