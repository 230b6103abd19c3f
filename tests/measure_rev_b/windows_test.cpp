// Revision B's counting windows: exactly one tick-second each, the count
// latched by the tick that closes it, none lost when a cycle runs late,
// merged into the newest once the cycle is four behind, and the start-up's
// windows dropped by the first cycle.
#include "measure_rev_b/rev_b_run.h"

namespace {

using revb::RevBTest;

constexpr vb::Cycles kSecond = vb::seconds(1);
// A tick's entry may wait for a pulse handler already running.
constexpr vb::Cycles kEntrySlack = vb::microseconds(15);

using Windows = RevBTest;

TEST_F(Windows, EachIsOneSecondOfTheTickWhoseCloseIsExact)
{
    vb::setPulseRate(300, 4);
    runCycles(30);
    ASSERT_EQ(cycles.size(), 30u);
    for (size_t k = 0; k < cycles.size(); k++) {
        EXPECT_EQ(cycles[k].window.ticks, 100) << "cycle " << k + 1;
        EXPECT_EQ(cycles[k].window.seconds, 1) << "cycle " << k + 1;
    }
    // One close a second, with no drift over the run.
    ASSERT_GE(closes.size(), 31u);
    for (size_t i = 1; i < closes.size(); i++) {
        EXPECT_NEAR(double(closes[i] - closes[i - 1]), double(kSecond), double(kEntrySlack)) << "close " << i;
    }
    EXPECT_NEAR(double(closes.back() - closes.front()), double((closes.size() - 1) * kSecond), double(kEntrySlack));
}

struct LatchCase {
    const char* name;
    int64_t offsetUs;  // the pulse's start from the entry of the tick that closes the window
    size_t window;     // 0: counted in the window that tick closes, 1: in the next
};

class Latch : public RevBTest, public ::testing::WithParamInterface<LatchCase> {};

// The count is taken and cleared inside the tick: a pulse served before it
// belongs to the closing window, one that comes while it runs or after it
// to the next.
TEST_P(Latch, TheClosingTickTakesTheCountAsItStands)
{
    const LatchCase& c = GetParam();
    // After the second cycle: its window closed a second ago, the next
    // close is one second after that close.
    afterCycle = [this, &c](size_t n) {
        if (n == 2) {
            vb::Cycles nextClose = closes.back() + kSecond;
            vb::addPulses({static_cast<vb::Cycles>(int64_t(nextClose) + c.offsetUs * 32)});
        }
    };
    runCycles(5);
    ASSERT_EQ(cycles.size(), 5u);
    EXPECT_EQ(vb::pulsesCounted(), 1u);
    for (size_t k = 2; k < 5; k++) {
        EXPECT_EQ(cycles[k].window.pulses, k == 2 + c.window ? 1u : 0u) << "cycle " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(AroundTheClose, Latch,
                         ::testing::Values(LatchCase{"AMillisecondBefore", -1000, 0},
                                           LatchCase{"ThirtyMicrosecondsBefore", -30, 0},
                                           LatchCase{"WhileTheTickRuns", 2, 1},
                                           LatchCase{"AMillisecondAfter", 1000, 1}),
                         [](const ::testing::TestParamInfo<LatchCase>& info) { return std::string(info.param.name); });

struct LateCase {
    const char* name;
    vb::Cycles hold;     // the loop held after the second cycle
    size_t mergedInto;   // 0 none, else the cycle whose window took the seconds beyond four
    uint8_t mergedSeconds;
};

class Late : public RevBTest, public ::testing::WithParamInterface<LateCase> {};

// A cycle held up by a long send or a held key: the tick goes on closing
// windows, and the cycles that follow take each in turn. Held four seconds
// or more, the newest window takes the seconds beyond the ring's four.
// Nothing is lost either way: every pulse and every second is in a window,
// and the time of day counts every second.
TEST_P(Late, EveryPulseAndSecondReachesACycle)
{
    const LateCase& c = GetParam();
    afterCycle = [this, &c](size_t n) {
        if (n == 2) {
            // Ten pulses a second from the next window on, none near a close.
            vb::Cycles from = closes.back() + vb::seconds(1) + vb::milliseconds(50);
            std::vector<vb::Cycles> pulses;
            for (int i = 0; i < 200; i++) {
                pulses.push_back(from + i * vb::milliseconds(100));
            }
            vb::addPulses(pulses);
            holdLoop(c.hold);
        }
    };
    runCycles(12);
    ASSERT_EQ(cycles.size(), 12u);
    uint32_t seconds = 0;
    for (size_t k = 0; k < cycles.size(); k++) {
        const revb::Cycle& y = cycles[k];
        seconds += y.window.seconds;
        uint8_t expected = k + 1 == c.mergedInto ? c.mergedSeconds : 1;
        EXPECT_EQ(y.window.seconds, expected) << "cycle " << k + 1;
        EXPECT_EQ(y.window.ticks, 100 * y.window.seconds) << "cycle " << k + 1;
        if (k >= 3) {
            EXPECT_EQ(y.window.pulses, 10u * y.window.seconds) << "cycle " << k + 1;
            EXPECT_EQ(y.cps, 10) << "cycle " << k + 1;
        }
    }
    // Every close is in a window taken or still waiting, but for the
    // start-up's, which the first cycle dropped.
    uint32_t waiting = 0;
    for (uint8_t i = windowsTaken; i != windowsClosed; i++) {
        waiting += closedWindows[i % windowSlots].seconds;
    }
    EXPECT_EQ(seconds + waiting + 1, closes.size());
    // The dose has each window's reading for its seconds, and the time of
    // day a second for each second taken.
    double dose = 0;
    for (const revb::Cycle& y : cycles) {
        dose += double(y.doseRate) * y.window.seconds / 3600.0;
    }
    EXPECT_NEAR(doseSum, dose, 1e-12);
    EXPECT_EQ(Time.min * 60 + Time.sec, int(seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Holds, Late,
    ::testing::Values(LateCase{"HalfASecond", vb::milliseconds(500), 0, 1},
                      LateCase{"TwoAndAHalfSeconds", vb::milliseconds(2500), 0, 1},
                      LateCase{"ThreeAndAHalfSeconds", vb::milliseconds(3500), 0, 1},
                      // Windows 3 to 6 fill the ring; the fifth and sixth
                      // closes of the hold go into window 6.
                      LateCase{"SixAndAHalfSeconds", vb::milliseconds(6500), 6, 3}),
    [](const ::testing::TestParamInfo<LateCase>& info) { return std::string(info.param.name); });

// The first cycle starts at the first close after the start-up, drops that
// window (it began before the start-up cleared the count) and takes the
// next, a whole second.
TEST_F(Windows, TheFirstCycleDropsTheStartUpsWindow)
{
    // After the display resets, before the first close.
    const std::vector<vb::Cycles> early = {vb::milliseconds(1300), vb::milliseconds(1301)};
    vb::addPulses(early);
    // In the first whole window.
    afterClose = [this](size_t n) {
        if (n == 1) {
            vb::Cycles t = closes.back();
            vb::addPulses({t + vb::milliseconds(300), t + vb::milliseconds(600), t + vb::milliseconds(900)});
        }
    };
    runCycles(2);
    ASSERT_EQ(cycles.size(), 2u);
    ASSERT_FALSE(closes.empty());
    EXPECT_LT(startUpEnd(), early.front());
    EXPECT_LT(early.back(), closes.front()) << "the early pulses must come before the first close";
    EXPECT_EQ(vb::pulsesCounted(), 5u);
    EXPECT_EQ(cycles[0].window.pulses, 3u);
    EXPECT_EQ(cycles[0].window.ticks, 100);
    EXPECT_EQ(cycles[0].cps, 3);
    EXPECT_EQ(cycles[1].window.pulses, 0u);
    // A second of the time of day per cycle, the first one's started by
    // the dropped window's close.
    EXPECT_EQ(int(Time.sec), 2);
}

}  // namespace
