// Revision A's tick and cycles on whichever clock the start-up programmed:
// the tick and with it every cycle about 15 times slower on the reset
// oscillator, the same values sent.
#include <string>
#include <vector>

#include "virtual_board/crystal_runs.h"

// Instantiated with every crystal in clock_test.cpp.

namespace {

TEST_P(Crystal, TickAndCyclesFollowTheClockSetUp)
{
    const CrystalCase& c = GetParam();
    runThreeCycles(vb::Crystal{});
    const std::vector<std::string> withCrystal = sent;
    sent.clear();
    byteStarts.clear();
    starts.clear();

    runThreeCycles(c.crystal);
    // The same commands and raw bytes, whatever the clock.
    EXPECT_EQ(sent, withCrystal);

    // A cycle every 100 ticks of 320000 timer clocks from the clear of the
    // last one, which comes after its battery gauge's two commands (about
    // 36 ms on the line), give or take a pass of the main loop.
    const double tick = 320000.0 * vb::kCoreHz / c.coreHz;
    ASSERT_EQ(starts.size(), 3u);
    for (size_t k = 1; k < starts.size(); k++) {
        double interval = double(starts[k] - starts[k - 1]);
        EXPECT_GE(interval, 99 * tick) << "cycle " << k + 1;
        EXPECT_LE(interval, 105 * tick) << "cycle " << k + 1;
    }
}

}  // namespace
