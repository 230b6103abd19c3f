// The super-loop on a running device: when the measurement cycle runs, how
// the time of day follows it, and how far that clock falls behind.
#include <stdio.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "measure/dose.h"
#include "shared.h"
#include "support/board_fixture.h"
#include "virtual_board/costs.h"

namespace {

constexpr vb::Cycles kTick = vb::milliseconds(10);
constexpr vb::Cycles kSample = 1000;
// One pass of the loop with no key down: its busy-wait, plus the odd tick.
constexpr vb::Cycles kPass = 20000 * vb::kDelayIterationCycles + 1000;

// Watches the window counters: when the loop clears them, and when the tick
// has counted the window's first second.
struct WindowWatch {
    std::vector<vb::Cycles> clears;
    std::vector<vb::Cycles> secondsCounted;
    int last = 0;

    void start()
    {
        vb::onProgress(kSample, [this](vb::Cycles now) {
            int value = second * 100 + subsecond;
            if (value < last) {
                clears.push_back(now);
            }
            if (last < 100 && value >= 100) {
                secondsCounted.push_back(now);
            }
            last = value;
        });
    }
};

// Start of each measurement cycle's sends: the first transfer after the
// resets and after each graph point.
std::vector<vb::Cycles> cycleStarts()
{
    std::vector<vb::Cycles> starts;
    bool next = false;
    for (const vb::Transfer& t : vb::transfers()) {
        if (!t.raw && t.bytes == "rest") {
            next = true;
            continue;
        }
        if (next) {
            starts.push_back(t.time);
            next = false;
        }
        if (!t.raw && t.bytes.rfind("add 2,0,", 0) == 0) {
            next = true;
        }
    }
    return starts;
}

using Loop = BoardTest;

TEST_F(Loop, EachCycleRunsOneTickCountedSecondAfterTheClear)
{
    WindowWatch watch;
    watch.start();
    std::vector<vb::Cycles> byteTimes;
    vb::onWireByte([&](vb::Cycles start, uint8_t) { byteTimes.push_back(start); });
    runCycles(6);

    // The start-up clear, then one per cycle.
    ASSERT_EQ(watch.clears.size(), 7u);
    ASSERT_EQ(watch.secondsCounted.size(), 6u);
    std::vector<vb::Cycles> starts = cycleStarts();
    ASSERT_EQ(starts.size(), 6u);

    // The start-up clear follows the second reset's last byte.
    const vb::Cycles resetsLeft = byteTimes.at(13) + 10 * 3333;
    EXPECT_GE(watch.clears[0], resetsLeft);
    EXPECT_LE(watch.clears[0], resetsLeft + kSample + 2 * vb::kBoardOpCycles);

    for (size_t k = 0; k < 6; k++) {
        // A tick-counted second: the first tick after the clear counts a
        // whole tick, however little of it was left.
        vb::Cycles counted = watch.secondsCounted[k] - watch.clears[k];
        EXPECT_GE(counted, 99 * kTick - kSample) << "window " << k;
        EXPECT_LE(counted, 100 * kTick + kSample) << "window " << k;
        // The loop notices within one pass and the cycle starts sending.
        EXPECT_GT(starts[k], watch.secondsCounted[k] - kSample) << "cycle " << k + 1 << " ran early";
        EXPECT_LE(starts[k], watch.secondsCounted[k] + kPass + vb::milliseconds(1)) << "cycle " << k + 1;
        // The clock's second is one tick-counted second plus the latency to
        // the clear: a little longer than a second of device time.
        vb::Cycles period = watch.clears[k + 1] - watch.clears[k];
        EXPECT_GT(period, vb::seconds(1)) << "cycle " << k + 1;
        EXPECT_LT(period, vb::milliseconds(1100)) << "cycle " << k + 1;
    }
    EXPECT_EQ(int(Time.sec), 6);
}

TEST_F(Loop, KeyHeldAcrossTheSecondDelaysTheCycleWithoutSkippingIt)
{
    vb::setWindowCounts({30, 30, 30});
    std::vector<int> rates;
    vb::Cycles press = 0;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (t.bytes.rfind("cpsVal", 0) == 0) {
            rates.push_back(cps);
        }
        // Up, which does nothing outside the menu, pressed shortly before
        // the first window's second is counted and held well past it.
        if (t.bytes == "rest" && press == 0) {
            press = vb::now() + vb::milliseconds(900);
            vb::at(press, [] { vb::setKey(vb::Key::Up, true); });
            vb::at(press + vb::seconds(2), [] { vb::setKey(vb::Key::Up, false); });
        }
    });
    runCycles(3);

    std::vector<vb::Cycles> starts = cycleStarts();
    ASSERT_EQ(starts.size(), 3u);
    // The key handler's hold wait ends after 64 ticks of holding.
    EXPECT_GE(starts[0], press + 63 * kTick);
    EXPECT_LE(starts[0], press + 66 * kTick + kPass);
    // Still a one-second divisor, and no cycle lost.
    EXPECT_EQ(rates, (std::vector<int>{30, 30, 30}));
    EXPECT_EQ(int(Time.sec), 3);
}

TEST_F(Loop, CycleStillRunsAfterTheLoopWasHeldPastTwoSeconds)
{
    vb::setWindowCounts({10, 40, 10, 10});
    std::vector<int> rates;
    std::vector<int> divisors;
    vb::Cycles holdEnd = 0;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (t.bytes.rfind("cpsVal", 0) == 0) {
            rates.push_back(cps);
        }
        // Right after the first cycle, the loop is held for 2.5 seconds
        // (the ticks and the pulses go on), so it finds `second` at 2.
        if (t.bytes.rfind("add 2,0,", 0) == 0 && holdEnd == 0) {
            Delay(static_cast<uint32_t>(vb::milliseconds(2500) / vb::kDelayIterationCycles));
            holdEnd = vb::now();
            divisors.push_back(second);
        }
    });
    vb::stopAt(vb::seconds(12));
    vb::stopAfterCycles(4);
    vb::run();

    ASSERT_EQ(vb::completedCycles(), 4u) << "measuring stopped after the hold";
    EXPECT_EQ(divisors, (std::vector<int>{2}));
    // The held window's 40 pulses are spread over its two seconds.
    EXPECT_EQ(rates, (std::vector<int>{10, 20, 10, 10}));
    // The time of day still steps one second per cycle.
    EXPECT_EQ(int(Time.sec), 4);
    // The cycle after the hold starts at the loop's next pass.
    std::vector<vb::Cycles> starts = cycleStarts();
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_GT(starts[1], holdEnd);
    EXPECT_LE(starts[1], holdEnd + kPass + vb::milliseconds(1));
}

TEST_F(Loop, TimeOfDayCarriesEveryHourAndAtMidnight)
{
    // A whole day of the meter's clock; only the time texts are kept.
    vb::recordEdges(false);
    vb::keepTransfers(false);
    std::vector<std::string> texts;
    std::vector<vb::Cycles> times;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (t.bytes.rfind("time.txt", 0) == 0) {
            texts.push_back(t.bytes);
            times.push_back(t.time);
            if (texts.size() == 24 * 60) {
                vb::requestStop();
            }
        }
    });
    vb::stopAt(vb::seconds(26 * 3600));
    vb::run();

    ASSERT_EQ(texts.size(), 24u * 60);
    // Every minute change shows the new hour and minute, from 00:01 round
    // to 00:00 at midnight.
    for (size_t i = 0; i < texts.size(); i++) {
        int minutes = static_cast<int>((i + 1) % (24 * 60));
        char expected[32];
        snprintf(expected, sizeof expected, "time.txt=\"%02d:%02d\"", minutes / 60, minutes % 60);
        ASSERT_EQ(texts[i], expected) << "minute change " << i + 1;
    }
    EXPECT_EQ(int(Time.hour), 0);
    EXPECT_EQ(int(Time.min), 0);
    EXPECT_EQ(int(Time.sec), 0);

    // Sixty cycles between two minute changes: never fewer seconds of
    // device time, and not much more.
    for (size_t i = 1; i < times.size(); i++) {
        vb::Cycles minute = times[i] - times[i - 1];
        ASSERT_GT(minute, vb::seconds(60)) << "minute change " << i + 1;
        ASSERT_LT(minute, vb::seconds(66)) << "minute change " << i + 1;
    }

    // How far the clock falls behind device time in a day.
    double cycleSeconds = double(times.back() - times.front()) / double(vb::kCoreHz) / (24 * 60 * 60 - 60);
    double behindPerDay = 86400.0 * (1.0 - 1.0 / cycleSeconds);
    RecordProperty("clock_behind_seconds_per_day", std::to_string(behindPerDay));
    printf("clock falls behind by %.1f s per day of device time (%.3f ms per cycle)\n", behindPerDay,
           (cycleSeconds - 1.0) * 1000.0);
    EXPECT_GT(behindPerDay, 0.0);
}

}  // namespace
