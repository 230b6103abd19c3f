// The pin-change listener: front ends follow the beeper and the rails through
// it without the board keeping a record that grows with the run.
#include <vector>

#include "support/board_fixture.h"

namespace {

bool sameEdge(const vb::Edge& a, const vb::Edge& b)
{
    return a.time == b.time && a.port == b.port && a.pin == b.pin && a.level == b.level;
}

using PinListener = BoardTest;

TEST_F(PinListener, SeesEveryRecordedChangeAndGoesOnWhenRecordingIsOff)
{
    std::vector<vb::Edge> heard;
    vb::onPinChange([&](const vb::Edge& e) { heard.push_back(e); });
    vb::setWindowCounts({40, 40});
    runCycles(2);
    const std::vector<vb::Edge>& recorded = vb::edges();
    ASSERT_EQ(heard.size(), recorded.size());
    for (size_t i = 0; i < heard.size(); i++) {
        EXPECT_TRUE(sameEdge(heard[i], recorded[i])) << "change " << i;
    }

    vb::reset();
    vb::recordEdges(false);
    heard.clear();
    vb::onPinChange([&](const vb::Edge& e) { heard.push_back(e); });
    runCycles(1);
    EXPECT_TRUE(vb::edges().empty());
    bool beeperSeen = false, displayRailSeen = false;
    for (const vb::Edge& e : heard) {
        beeperSeen |= e.port == 'B' && e.pin == 3;
        displayRailSeen |= e.port == 'A' && e.pin == 8 && e.level == 1;
    }
    EXPECT_TRUE(beeperSeen);
    EXPECT_TRUE(displayRailSeen);
}

}  // namespace
