// What the board keeps for tests, and what a long run streams instead: with
// a record off nothing piles up, and the listener still hears all of it.
#include "support/board_fixture.h"

namespace {

using Records = BoardTest;

TEST_F(Records, WireOffKeepsNoBytesAndTheListenerHearsEveryOne)
{
    vb::setWindowCounts({40, 40, 40});
    runCycles(3);
    const std::vector<uint8_t> kept = vb::wire();
    ASSERT_GT(kept.size(), 100u);

    vb::reset();
    vb::keepWire(false);
    std::vector<uint8_t> heard;
    vb::onWireByte([&](vb::Cycles, uint8_t byte) { heard.push_back(byte); });
    vb::setWindowCounts({40, 40, 40});
    runCycles(3);
    EXPECT_TRUE(vb::wire().empty());
    EXPECT_EQ(heard, kept);
}

}  // namespace
