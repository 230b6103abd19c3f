// Time on the virtual board across standby: it never goes back, standby
// costs nothing and replays nothing, and a run with nothing left to wake the
// device ends.
#include <algorithm>

#include "support/board_fixture.h"

namespace {

constexpr vb::Cycles kSwitchOff = vb::seconds(10);
constexpr vb::Cycles kAsleep = vb::seconds(15);  // surely in standby by then
constexpr vb::Cycles kWake = vb::seconds(20);
constexpr vb::Cycles kEnd = vb::seconds(25);

class StandbyTime : public BoardTest {
protected:
    // Switched off at 10 s, asleep by 15 s, switched on and woken at 20 s.
    void runThroughStandby()
    {
        vb::at(kSwitchOff, [] { vb::setPowerSwitch(false); });
        vb::at(kAsleep, [this] { emittedAsleep_ = vb::pulsesEmitted(); });
        vb::at(kWake - 1, [this] {
            emittedBeforeWake_ = vb::pulsesEmitted();
            countedBeforeWake_ = vb::pulsesCounted();
        });
        vb::at(kWake, [] {
            vb::setPowerSwitch(true);
            vb::wakeUp();
        });
        runFor(kEnd);
        ASSERT_EQ(vb::standbyEntries(), 1u);
        ASSERT_EQ(vb::powerOns(), 2u);
        ASSERT_LT(vb::standbyAttempts().at(0), kAsleep);
        EXPECT_EQ(vb::now(), kEnd);
        expectTimeOnlyForward();
    }

    static void expectTimeOnlyForward()
    {
        const std::vector<vb::Transfer>& t = vb::transfers();
        for (size_t i = 1; i < t.size(); i++) {
            ASSERT_LE(t[i - 1].time, t[i].time) << "transfer " << i << ": " << t[i].bytes;
        }
        const std::vector<vb::Edge>& e = vb::edges();
        for (size_t i = 1; i < e.size(); i++) {
            ASSERT_LE(e[i - 1].time, e[i].time) << "edge " << i;
        }
        // The restart's display resets come after the wake-up, not before.
        auto rest = std::find_if(t.begin(), t.end(),
                                 [](const vb::Transfer& x) { return x.bytes == "rest" && x.time > kSwitchOff; });
        ASSERT_NE(rest, t.end());
        EXPECT_GT(rest->time, kWake);
    }

    uint64_t emittedAsleep_ = 0;
    uint64_t emittedBeforeWake_ = 0;
    uint64_t countedBeforeWake_ = 0;
};

TEST_F(StandbyTime, RandomPulsesPauseInStandbyAndGoOnAfterIt)
{
    constexpr double kRate = 1000;
    vb::setPulseRate(kRate, 7);
    runThroughStandby();

    EXPECT_EQ(emittedBeforeWake_, emittedAsleep_) << "nothing is emitted while the chip sleeps";
    // The 5 s after the wake-up get their own pulses, about 5000: none of the
    // standby period's comes late.
    uint64_t after = vb::pulsesEmitted() - emittedBeforeWake_;
    EXPECT_GT(after, 4500u);
    EXPECT_LT(after, 5500u);
    EXPECT_GT(vb::pulsesCounted() - countedBeforeWake_, 4000u) << "pulses are counted after the wake-up";
}

TEST_F(StandbyTime, ListedPulsesInsideStandbyAreNotDeliveredLater)
{
    std::vector<vb::Cycles> times;
    for (vb::Cycles t = vb::milliseconds(50); t < kEnd; t += vb::milliseconds(100)) {
        times.push_back(t);
    }
    vb::addPulses(times);
    runThroughStandby();

    vb::Cycles asleep = vb::standbyAttempts().at(0);
    auto outsideStandby = std::count_if(times.begin(), times.end(), [&](vb::Cycles t) { return t < asleep || t >= kWake; });
    EXPECT_EQ(vb::pulsesEmitted(), uint64_t(outsideStandby));
    EXPECT_EQ(emittedBeforeWake_, emittedAsleep_);
}

// The same with a window-count list: the window cut short by standby is
// dropped, later windows are filled after the restart.
TEST_F(StandbyTime, WindowCountsResumeAfterTheRestart)
{
    vb::setWindowCounts(std::vector<uint32_t>(30, 40));
    runThroughStandby();
    EXPECT_EQ(emittedBeforeWake_, emittedAsleep_);
    EXPECT_EQ(vb::pulsesCounted(), vb::pulsesEmitted());
}

// A run that stops after N cycles must end once the device sleeps with
// nothing scheduled to wake it, though an observer is attached.
TEST_F(StandbyTime, NothingLeftToWakeEndsACycleCountedRun)
{
    vb::Cycles lastSeen = 0;
    vb::onProgress(vb::seconds(1), [&](vb::Cycles t) {
        lastSeen = t;
        if (t > vb::seconds(3600)) {
            vb::requestStop();  // the fault: the observer kept it going
        }
    });
    vb::at(vb::seconds(2), [] { vb::setPowerSwitch(false); });
    vb::stopAfterCycles(10);
    EXPECT_EQ(vb::run(), vb::RunEnd::NothingToWake);
    EXPECT_LT(vb::now(), vb::seconds(10));
    EXPECT_LT(lastSeen, vb::seconds(10));
}

// A run that no person watches jumps through a standby: its progress
// listener is called at the end and at each scheduled action, not once a
// second, so a standby costs the same whatever its length; the run still
// ends exactly at its stop time.
TEST_F(StandbyTime, AStandbyCostsTheSameStepsWhateverItsLength)
{
    auto stepsThrough = [](vb::Cycles standbyLength) {
        vb::reset();
        uint64_t steps = 0;
        // Stepping through a long standby second by second would take hours:
        // give up early.
        vb::onProgress(vb::seconds(1), [&steps](vb::Cycles) {
            if (++steps > 1000) vb::requestStop();
        });
        vb::at(kSwitchOff, [] { vb::setPowerSwitch(false); });
        vb::stopAt(kAsleep + standbyLength);
        EXPECT_EQ(vb::run(), vb::RunEnd::Stopped);
        EXPECT_EQ(vb::now(), kAsleep + standbyLength);
        EXPECT_EQ(vb::standbyEntries(), 1u);
        return steps;
    };
    uint64_t short_ = stepsThrough(vb::seconds(1) + 17);
    EXPECT_EQ(stepsThrough(vb::seconds(86400)), short_);
    EXPECT_EQ(stepsThrough(vb::seconds(86400) * 1000000), short_);
}

TEST_F(StandbyTime, AWakeUpAfterALongStandbyComesOnTime)
{
    constexpr vb::Cycles kLate = vb::seconds(86400) * 999999;
    uint64_t steps = 0;
    vb::onProgress(vb::seconds(1), [&steps](vb::Cycles) {
        if (++steps > 1000) vb::requestStop();
    });
    vb::at(kSwitchOff, [] { vb::setPowerSwitch(false); });
    vb::at(kLate, [] {
        vb::setPowerSwitch(true);
        vb::wakeUp();
    });
    runFor(kLate + vb::seconds(5));
    EXPECT_EQ(vb::powerOns(), 2u);
    EXPECT_EQ(vb::now(), kLate + vb::seconds(5));
    auto rest = std::find_if(vb::transfers().begin(), vb::transfers().end(),
                             [](const vb::Transfer& t) { return t.bytes == "rest" && t.time > kSwitchOff; });
    ASSERT_NE(rest, vb::transfers().end());
    EXPECT_GT(rest->time, kLate);
    EXPECT_LT(steps, 40u);
}

// In a live run the listener may wake the device itself: standby with
// nothing scheduled goes on until it does.
TEST_F(StandbyTime, ALiveRunSleepsUntilItsListenerWakesTheDevice)
{
    vb::onProgress(
        vb::milliseconds(10),
        [](vb::Cycles t) {
            if (t >= vb::seconds(60) && !vb::pinLevel('B', 1)) {
                vb::setPowerSwitch(true);
                vb::wakeUp();
            }
        },
        true);
    vb::at(vb::seconds(2), [] { vb::setPowerSwitch(false); });
    vb::stopAfterCycles(4);
    EXPECT_EQ(vb::run(), vb::RunEnd::Stopped);
    EXPECT_EQ(vb::powerOns(), 2u);
    EXPECT_GT(vb::now(), vb::seconds(60));
}

// Any source asking for a time already passed is named as a board fault and
// served at once; the clock does not wrap back to it.
TEST(VirtualClock, AnEventInThePastIsAFaultNotAStepBack)
{
    vb::reset();
    bool ran = false;
    vb::Cycles firstTransfer = 0;
    vb::Cycles ranAt = 0;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (firstTransfer == 0) {
            firstTransfer = t.time;
            vb::at(vb::seconds(1), [&] {
                ran = true;
                ranAt = vb::now();
            });
        }
    });
    vb::stopAt(vb::seconds(3));
    vb::run();
    ASSERT_GT(firstTransfer, vb::seconds(1));
    EXPECT_TRUE(ran);
    EXPECT_GE(ranAt, firstTransfer);
    EXPECT_EQ(vb::now(), vb::seconds(3));
    ASSERT_EQ(vb::faults().size(), 1u);
    EXPECT_NE(vb::faults()[0].find("time does not go back"), std::string::npos) << vb::faults()[0];
}

}  // namespace
