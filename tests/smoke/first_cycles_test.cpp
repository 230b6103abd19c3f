/*
 * Runs five cycles on the virtual board and checks that two display resets come first and five
 * cycles are recorded.
 */
#include "support/board_fixture.h"

using FirstCycles = BoardTest;

TEST_F(FirstCycles, StartUpResetsTheDisplayThenRunsCycles)
{
    vb::setWindowCounts({7});
    runCycles(5);
    std::vector<std::string> sent = commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "rest");
    EXPECT_EQ(sent[1], "rest");
    EXPECT_EQ(vb::completedCycles(), 5u);
    EXPECT_EQ(transfersByCycle().size(), 5u);
}
