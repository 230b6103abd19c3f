// Detector pulses on a running device: counted into the window of their
// cycle, clicked on PB3, glitches rejected and merged edges counted once.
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

// Well after start-up, inside the second counting window, away from the
// first cycle's sends.
constexpr vb::Cycles kFirst = vb::milliseconds(2700);
constexpr vb::Cycles kSecond = vb::milliseconds(2800);

class Pulses : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        vb::onTransfer([this](const vb::Transfer& t) {
            if (t.bytes.rfind("cpsVal", 0) == 0) {
                rates.push_back(cps);
            }
        });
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

    std::vector<int> rates;  // cps of each cycle
    vb::Cycles startUpEnd = 0;
};

class Click : public Pulses, public ::testing::WithParamInterface<bool> {};

TEST_P(Click, EveryCountedPulseClicksMutedOrNot)
{
    if (GetParam()) {
        vb::at(vb::milliseconds(1500), [] { Mute = true; });
    }
    vb::addPulses({kFirst, kSecond});
    runThreeCycles();

    EXPECT_EQ(rates, (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(vb::pulsesCounted(), 2u);
    std::vector<vb::Edge> edges = clicks();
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
    EXPECT_TRUE(vb::pinLevel('B', 3));
}

INSTANTIATE_TEST_SUITE_P(MuteOffAndOn, Click, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Muted" : "NotMuted");
                         });

TEST_F(Pulses, GlitchGoneBeforeTheReadIsNeitherCountedNorClicked)
{
    vb::setPulseWidth(kReadLatency / 2);
    vb::addPulses({kFirst, kSecond});
    // A real pulse afterwards still counts: the glitches' pending bits were
    // cleared and the line is served as before.
    const vb::Cycles real = vb::milliseconds(2900);
    vb::at(real - vb::milliseconds(10), [] { vb::setPulseWidth(vb::microseconds(25)); });
    vb::addPulses({real});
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
    const vb::Cycles pairSecond = kFirst + kReadLatency + kClick / 2;
    vb::at(pairSecond - kDelayIterationCycles, [] { vb::setPulseWidth(vb::microseconds(25)); });
    vb::addPulses({kFirst, pairSecond, kSecond});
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
