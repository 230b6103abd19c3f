// Revision A's first counting window: opened by the start-up's clear of the
// counters, read by the first cycle about a second later.
#include <vector>

#include "measure/dose.h"
#include "support/board_fixture.h"

namespace {

using FirstWindow = BoardTest;

TEST_F(FirstWindow, TheFirstCycleFollowsTheDisplayResetsAfterAboutASecond)
{
    std::vector<vb::Cycles> byteTimes;
    vb::onWireByte([&](vb::Cycles start, uint8_t) { byteTimes.push_back(start); });
    runCycles(1);
    // The two resets are bytes 0 to 13; the first cycle's commands follow
    // only once the window the clear opened has lasted its second.
    ASSERT_GE(byteTimes.size(), 15u);
    EXPECT_GT(byteTimes.at(14) - byteTimes.at(13), vb::milliseconds(900));
}

TEST_F(FirstWindow, PulsesBeforeTheClearNeverReachTheFirstCount)
{
    // During the beeps, after the pulse input is up.
    const std::vector<vb::Cycles> early = {vb::milliseconds(950), vb::milliseconds(1050), vb::milliseconds(1120)};
    vb::addPulses(early);
    // While the second reset goes out (before the clear), and in the first
    // counting window.
    std::vector<vb::Cycles> late, inWindow;
    vb::Cycles secondRestStart = vb::kNever;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (t.bytes == "rest" && late.empty()) {
            late = {vb::now() + 1000, vb::now() + vb::microseconds(3000)};
            inWindow = {vb::now() + vb::milliseconds(300), vb::now() + vb::milliseconds(500),
                        vb::now() + vb::milliseconds(700)};
            vb::addPulses(late);
            vb::addPulses(inWindow);
        } else if (t.bytes == "rest") {
            secondRestStart = t.time;
        }
    });
    runCycles(1);

    // The early pulses came after the pulse input was up, and all pulses
    // were counted by the handler.
    ASSERT_EQ(vb::pulsesEmitted(), 8u);
    EXPECT_EQ(vb::pulsesCounted(), 8u);
    EXPECT_LT(early.back(), vb::transfers().at(0).time);
    // The second reset was still on the line when the late ones came.
    EXPECT_LT(late.back(), secondRestStart + 7 * 10 * 3333);
    // Only the window's own pulses make the first count rate.
    EXPECT_EQ(cps, 3);
}

}  // namespace
