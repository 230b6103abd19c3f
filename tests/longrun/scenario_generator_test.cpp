// Random scenarios: reproducible from their seed, in the simulator's events
// format, and covering everything a user does to the device.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "longrun/scenario_generator.h"

namespace {

// Builds a new generator on each call and drains it until next returns false, so two calls share
// no generator and comparing their results tests the arguments alone.
std::vector<Event> generate(uint64_t seed, vb::Cycles end)
{
    ScenarioGenerator g(seed, end);
    std::vector<Event> events;
    for (Event e; g.next(e);) events.push_back(e);
    return events;
}

// One formatted event per line: the seed test compares this text, and the read-back test writes it
// out as the events file.
std::string text(const std::vector<Event>& events)
{
    std::string all;
    for (const Event& e : events) all += formatEvent(e) + "\n";
    return all;
}

}  // namespace

TEST(ScenarioGenerator, SameSeedSameScenarioOtherSeedAnother)
{
    EXPECT_EQ(text(generate(7, vb::seconds(86400))), text(generate(7, vb::seconds(86400))));
    EXPECT_NE(text(generate(7, vb::seconds(86400))), text(generate(8, vb::seconds(86400))));
}

TEST(ScenarioGenerator, TheSimulatorReadsBackTheSameEvents)
{
    std::vector<Event> events = generate(3, vb::seconds(2 * 86400));
    std::string path = ::testing::TempDir() + "generated_" + std::to_string(getpid()) + ".events";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before readEventsFile opens it.
    std::ofstream(path) << text(events);
    std::vector<Event> read = readEventsFile(path);
    remove(path.c_str());
    // Must stop the test on a mismatch, because the loop indexes both vectors up to events.size().
    ASSERT_EQ(read.size(), events.size());
    for (size_t i = 0; i < events.size(); i++) {
        const Event& a = events[i];
        const Event& b = read[i];
        // Every field is compared whatever the kind, and the rate with plain equality, so the text
        // form must lose no digits.
        EXPECT_TRUE(a.time == b.time && a.kind == b.kind && a.keys == b.keys && a.duration == b.duration &&
                    a.on == b.on && a.millivolts == b.millivolts && a.charger == b.charger && a.rate == b.rate)
            << formatEvent(a) << " read back as " << formatEvent(b);
    }
}

TEST(ScenarioGenerator, AWeekCoversEveryInputInOrder)
{
    constexpr vb::Cycles kWeek = vb::seconds(7 * 86400);
    std::vector<Event> events = generate(1, kWeek);
    std::set<int> keys, chargers;
    std::set<size_t> keysTogether;
    bool tap = false, held = false, longPower = false, off = false, on = false, wake = false, battery = false;
    double lowest = 1e9, highest = 0;
    vb::Cycles last = 0;
    // Starting lastOff at 0 counts the first stretch from the start of the scenario.
    vb::Cycles lastOff = 0, longestOn = 0;
    int lowestBattery = 5000;
    for (const Event& e : events) {
        // Equal times are allowed; only going backwards fails.
        EXPECT_GE(e.time, last) << formatEvent(e);
        EXPECT_LT(e.time, kWeek);
        last = e.time;
        switch (e.kind) {
        case Event::Kind::Press:
            for (vb::Key k : e.keys) keys.insert(static_cast<int>(k));
            keysTogether.insert(e.keys.size());
            tap = tap || e.duration < vb::milliseconds(10);
            held = held || e.duration > vb::milliseconds(700);
            // The whole key list must be Power alone, so a long two-key press that includes Power
            // does not count.
            if (e.keys == std::vector<vb::Key>{vb::Key::Power} && e.duration > vb::seconds(2)) {
                longPower = true;
                // Stretches run from one switch-off to the next, time spent off included: offs at
                // day 1 and day 2.5 give 1.5 days. The stretch after the last off is not counted.
                longestOn = std::max(longestOn, e.time - lastOff);
                lastOff = e.time;
            }
            break;
        case Event::Kind::Switch:
            (e.on ? on : off) = true;
            if (!e.on) {
                longestOn = std::max(longestOn, e.time - lastOff);
                lastOff = e.time;
            }
            break;
        case Event::Kind::Wake:
            wake = true;
            break;
        case Event::Kind::Battery:
            battery = true;
            EXPECT_LE(e.millivolts, kMaxBatteryMillivolts);
            lowestBattery = std::min<int>(lowestBattery, e.millivolts);
            break;
        case Event::Kind::Charger:
            chargers.insert(static_cast<int>(e.charger));
            break;
        case Event::Kind::Rate:
            lowest = std::min(lowest, e.rate / kCountsPerMicrosievertPerHour);
            highest = std::max(highest, e.rate / kCountsPerMicrosievertPerHour);
            break;
        }
    }
    EXPECT_EQ(keys.size(), 5u);
    // Comparing the whole set demands both single and paired presses and rejects empty or
    // three-key ones.
    EXPECT_EQ(keysTogether, (std::set<size_t>{1, 2}));
    EXPECT_TRUE(tap && held && longPower) << "presses of every length";
    EXPECT_TRUE(off && on && wake && battery);
    EXPECT_EQ(chargers.size(), 3u);
    EXPECT_LT(lowestBattery, 2800) << "now and then a battery outside a cell's working range";
    EXPECT_GT(longestOn, vb::seconds(86400)) << "a stretch past a day without switching off";
    EXPECT_GE(lowest, 0.05);
    // Together the four bounds put the lowest rate in [0.05, 0.1) and the highest in (25, 50].
    // Without a Rate event, lowest stays at 1e9 and fails here.
    EXPECT_LT(lowest, 0.1);
    EXPECT_LE(highest, 50.0);
    EXPECT_GT(highest, 25.0);
}
