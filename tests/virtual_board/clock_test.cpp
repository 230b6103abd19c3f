// Time driven by the clock the start-up programmed: with the crystal ready
// within the set-up's polls the core runs at 32 MHz; late past them or
// missing, it stays on the 2.097152 MHz reset oscillator, where every
// busy-wait is about 15 times slower and the link keeps 9600 baud (what the
// measurement's tick makes of it is each revision's own:
// clock_cycles_test.cpp for revision A).
#include <algorithm>
#include <string>
#include <vector>

#include "virtual_board/crystal_runs.h"

namespace {

TEST_P(Crystal, CoreClockAndLinkFollowTheClockSetUp)
{
    const CrystalCase& c = GetParam();
    runThreeCycles(c.crystal);
    EXPECT_EQ(vb::coreClockHz(), c.coreHz);

    // Bytes follow each other at 9600 baud: ten bit times, plus the polls
    // between two bytes.
    vb::Cycles closest = vb::kNever;
    for (size_t i = 1; i < byteStarts.size(); i++) {
        closest = std::min(closest, byteStarts[i] - byteStarts[i - 1]);
    }
    const double byteAt9600 = 10.0 * vb::kCoreHz / 9600;
    EXPECT_GE(closest, 0.99 * byteAt9600);
    EXPECT_LE(closest, 1.03 * byteAt9600);
}

INSTANTIATE_TEST_SUITE_P(Cases, Crystal, ::testing::ValuesIn(crystalCases),
                         [](const ::testing::TestParamInfo<CrystalCase>& info) { return info.param.name; });

// Each wake-up runs the clock set-up again, with the same crystal.
TEST_F(BoardTest, WakeUpRunsTheClockSetUpAgain)
{
    vb::setCrystal(vb::Crystal{false, 0});
    vb::at(vb::seconds(40), [] { vb::setPowerSwitch(false); });
    vb::at(vb::seconds(100), [] {
        vb::setPowerSwitch(true);
        vb::wakeUp();
    });
    runFor(vb::seconds(140));
    EXPECT_EQ(vb::powerOns(), 2u);
    EXPECT_EQ(vb::coreClockHz(), vb::kMsiHz);
}

}  // namespace
