// The start-up sequence as the board sees it: the order of its outputs and
// the two display resets (what follows them is the measurement's own:
// first_window_test.cpp for revision A).
#include <string>
#include <vector>

#include "support/board_fixture.h"
#include "virtual_board/costs.h"

namespace {

using vb::kBoardOpCycles;
using vb::kDelayIterationCycles;

constexpr vb::Cycles kHalfPeriod = kBoardOpCycles + 1000 * kDelayIterationCycles;
constexpr vb::Cycles kPause = 100000 * kDelayIterationCycles;
// Ticks keep running during start-up: a few handler runs may stretch a wait.
constexpr vb::Cycles kTickSlack = 2000;

using StartUp = BoardTest;

vb::Cycles firstEdge(char port, uint8_t pin, int8_t level)
{
    for (const vb::Edge& e : vb::edges()) {
        if (e.port == port && e.pin == pin && e.level == level) {
            return e.time;
        }
    }
    return vb::kNever;
}

TEST_F(StartUp, BringsTheBoardUpInTheFixedOrder)
{
    std::vector<vb::Cycles> byteTimes;
    vb::onWireByte([&](vb::Cycles start, uint8_t) { byteTimes.push_back(start); });
    runCycles(1);

    const vb::Cycles beeperSetUp = firstEdge('B', 3, 0);
    const vb::Cycles busOn = firstEdge('A', 15, 1);
    const vb::Cycles displayOn = firstEdge('A', 8, 1);
    const vb::Cycles highCurrent = firstEdge('C', 13, 0);
    ASSERT_NE(busOn, vb::kNever);
    ASSERT_NE(displayOn, vb::kNever);
    ASSERT_NE(highCurrent, vb::kNever);
    EXPECT_LT(beeperSetUp, busOn);
    EXPECT_LT(busOn, displayOn);
    // The display rail's settling wait comes before the charger is set.
    EXPECT_GE(highCurrent - displayOn, 200000 * kDelayIterationCycles);
    EXPECT_EQ(firstEdge('A', 1, 1), vb::kNever) << "the satellite receiver's rail was switched on";

    // Three beeps of 101 periods after the charge current is chosen, each
    // followed by its pause; the first display byte comes after the last.
    std::vector<vb::Edge> beeps;
    for (const vb::Edge& e : edgesOf('B', 3)) {
        if (e.time > highCurrent && e.time < byteTimes.at(0)) {
            beeps.push_back(e);
        }
    }
    ASSERT_EQ(beeps.size(), 3u * 2 * 101);
    for (size_t i = 0; i < beeps.size(); i++) {
        ASSERT_EQ(beeps[i].level, i % 2 == 0 ? 1 : 0) << "edge " << i;
        if (i == 0) {
            continue;
        }
        vb::Cycles gap = beeps[i].time - beeps[i - 1].time;
        vb::Cycles expected = (i % 202 == 0) ? kHalfPeriod + kPause : kHalfPeriod;
        EXPECT_GE(gap, expected) << "edge " << i;
        EXPECT_LE(gap, expected + kTickSlack) << "edge " << i;
    }
    vb::Cycles lastGap = byteTimes.at(0) - beeps.back().time;
    EXPECT_GE(lastGap, kHalfPeriod + kPause);
    EXPECT_LE(lastGap, kHalfPeriod + kPause + kTickSlack);

    // "rest" twice, seven bytes each, back to back.
    const std::string rest = "rest\xFF\xFF\xFF";
    ASSERT_GE(vb::wire().size(), 14u);
    EXPECT_EQ(std::string(vb::wire().begin(), vb::wire().begin() + 14), rest + rest);
    ASSERT_GE(vb::transfers().size(), 3u);
    EXPECT_EQ(vb::transfers()[0].bytes, "rest");
    EXPECT_EQ(vb::transfers()[1].bytes, "rest");
    EXPECT_NE(vb::transfers()[2].bytes, "rest");
    EXPECT_LE(byteTimes.at(7) - byteTimes.at(6), 10 * 3333 + 3 * kBoardOpCycles + kTickSlack);
}

}  // namespace
