// Detector pulses on a running device: counted into the window of their
// cycle, clicked on PB3, glitches rejected and merged edges counted once.
#include <functional>
#include <vector>

#include "measure/dose.h"
#include "shared.h"
#include "support/board_fixture.h"
#include "virtual_board/costs.h"

namespace {

using vb::kBoardOpCycles;
using vb::kDelayIterationCycles;
using vb::kInterruptEntryCycles;

constexpr vb::Cycles kClick = 20 * kDelayIterationCycles;
// From a falling edge to the handler's read of PB0: entry, the pending
// check and the read itself.
constexpr vb::Cycles kReadLatency = kInterruptEntryCycles + 2 * kBoardOpCycles;

// After the first cycle's graph point: inside the window the second cycle
// reads, whichever revision's windows, and away from any cycle's sends.
constexpr vb::Cycles kFirstAfter = vb::milliseconds(200);
constexpr vb::Cycles kSecondAfter = vb::milliseconds(300);

class Pulses : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        vb::onTransfer([this](const vb::Transfer& t) {
            if (t.bytes.rfind("cpsVal", 0) == 0) {
                rates.push_back(cps);
            }
            if (t.bytes.rfind("add 2,0,", 0) == 0 && ++points == 1 && afterFirstCycle) {
                afterFirstCycle();
            }
        });
    }

    // Pulses at these times after the first cycle's graph point; the times
    // they got go to kFirst and kSecond.
    void pulsesAfterFirstCycle(std::vector<vb::Cycles> after)
    {
        afterFirstCycle = [this, after] {
            std::vector<vb::Cycles> at;
            for (vb::Cycles a : after) {
                at.push_back(vb::now() + a);
            }
            kFirst = at.at(0);
            kSecond = at.back();
            vb::addPulses(at);
            if (then) {
                then();
            }
        };
    }

    void runThreeCycles()
    {
        runCycles(3);
        startUpEnd = vb::transfers().at(1).time;
    }

    // PB3's changes after the start-up beeps.
    std::vector<vb::Edge> clicks() const
    {
        std::vector<vb::Edge> out;
        for (const vb::Edge& e : edgesOf('B', 3)) {
            if (e.time > startUpEnd) {
                out.push_back(e);
            }
        }
        return out;
    }

    // PB3's changes within a click's reach of the placed pulses: a beep of
    // a cycle (a rate check that fires on the two pulses) comes later.
    std::vector<vb::Edge> clicksOfThePulses() const
    {
        std::vector<vb::Edge> out;
        for (const vb::Edge& e : clicks()) {
            if ((e.time >= kFirst && e.time < kFirst + vb::microseconds(30)) ||
                (e.time >= kSecond && e.time < kSecond + vb::microseconds(30))) {
                out.push_back(e);
            }
        }
        return out;
    }

    std::vector<int> rates;  // cps of each cycle
    vb::Cycles startUpEnd = 0;
    uint32_t points = 0;
    std::function<void()> afterFirstCycle;
    std::function<void()> then;  // more set-up once the pulses are placed
    vb::Cycles kFirst = 0, kSecond = 0;
};

class Click : public Pulses, public ::testing::WithParamInterface<bool> {};

TEST_P(Click, EveryCountedPulseClicksMutedOrNot)
{
    if (GetParam()) {
        vb::at(vb::milliseconds(1500), [] { Mute = true; });
    }
    pulsesAfterFirstCycle({kFirstAfter, kSecondAfter});
    runThreeCycles();

    EXPECT_EQ(rates, (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(vb::pulsesCounted(), 2u);
    std::vector<vb::Edge> edges = clicksOfThePulses();
    ASSERT_EQ(edges.size(), 3u);
    // The beeps left PB3 low: the first click is a single rising edge once
    // the click's wait is over.
    EXPECT_EQ(edges[0].level, 1);
    EXPECT_GE(edges[0].time, kFirst + kReadLatency + kClick);
    EXPECT_LT(edges[0].time, kFirst + vb::microseconds(30));
    // From then on PB3 rests high and each click is a low pulse.
    EXPECT_EQ(edges[1].level, 0);
    EXPECT_EQ(edges[2].level, 1);
    EXPECT_GE(edges[1].time, kSecond + kReadLatency);
    EXPECT_LT(edges[1].time, kSecond + vb::microseconds(30));
    EXPECT_EQ(edges[2].time - edges[1].time, kClick);
}

INSTANTIATE_TEST_SUITE_P(MuteOffAndOn, Click, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Muted" : "NotMuted");
                         });

TEST_F(Pulses, GlitchGoneBeforeTheReadIsNeitherCountedNorClicked)
{
    vb::setPulseWidth(kReadLatency / 2);
    // A real pulse afterwards still counts: the glitches' pending bits were
    // cleared and the line is served as before.
    const vb::Cycles realAfter = vb::milliseconds(400);
    pulsesAfterFirstCycle({kFirstAfter, kSecondAfter, realAfter});
    vb::Cycles real = 0;
    then = [&] {
        real = kSecond;
        vb::at(real - vb::milliseconds(10), [] { vb::setPulseWidth(vb::microseconds(25)); });
    };
    runThreeCycles();

    EXPECT_EQ(vb::pulsesEmitted(), 3u);
    EXPECT_EQ(vb::pulsesCounted(), 1u);
    EXPECT_EQ(rates, (std::vector<int>{0, 1, 0}));
    // The glitches never touched PB3; the real pulse's click did.
    std::vector<vb::Edge> edges = clicks();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_GT(edges[0].time, real);
}

TEST_F(Pulses, TwoFallingEdgesInOneHandlerRunCountOnce)
{
    // The first pulse is still low at the read and gone before the second
    // falls, which is while the handler waits out its click. The second
    // stays low past the handler's end: counting it too would need a second
    // pending event, and there is only one.
    vb::setPulseWidth(kReadLatency + 2 * kDelayIterationCycles);
    const vb::Cycles pairSecondAfter = kFirstAfter + kReadLatency + kClick / 2;
    pulsesAfterFirstCycle({kFirstAfter, pairSecondAfter, kSecondAfter});
    then = [&] {
        vb::Cycles pairSecond = kFirst + kReadLatency + kClick / 2;
        vb::at(pairSecond - kDelayIterationCycles, [] { vb::setPulseWidth(vb::microseconds(25)); });
    };
    runThreeCycles();

    EXPECT_EQ(vb::pulsesEmitted(), 3u);
    EXPECT_EQ(rates, (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(vb::pulsesCounted(), 2u);
}

TEST_F(Pulses, NoPulsesNoClicks)
{
    runThreeCycles();
    EXPECT_EQ(rates, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(clicks().empty());
}

}  // namespace
