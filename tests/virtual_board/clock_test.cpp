// Time driven by the clock the start-up programmed: with the crystal ready
// within the set-up's polls the core runs at 32 MHz; late past them or
// missing, it stays on the 2.097152 MHz reset oscillator, where the tick and
// every busy-wait are about 15 times slower and the link keeps 9600 baud.
#include <algorithm>
#include <string>
#include <vector>

#include "support/board_fixture.h"

namespace {

struct CrystalCase {
    const char* name;
    vb::Crystal crystal;
    uint32_t coreHz;
};

std::ostream& operator<<(std::ostream& os, const CrystalCase& c)
{
    return os << c.name;
}

class Crystal : public BoardTest, public ::testing::WithParamInterface<CrystalCase> {
protected:
    // Three cycles with exact counts; what the display got, the start of
    // every byte on the line, and the time of each cycle's first command.
    void runThreeCycles(vb::Crystal crystal)
    {
        vb::reset();
        vb::setCrystal(crystal);
        vb::setWindowCounts({13, 250, 13});
        vb::onWireByte([this](vb::Cycles start, uint8_t) { byteStarts.push_back(start); });
        runCycles(3);
        for (const vb::Transfer& t : vb::transfers()) {
            sent.push_back(t.bytes);
            if (t.bytes.rfind("batmeter.val=", 0) == 0) {
                starts.push_back(t.time);
            }
        }
    }

    std::vector<std::string> sent;
    std::vector<vb::Cycles> byteStarts;
    std::vector<vb::Cycles> starts;
};

TEST_P(Crystal, CoreClockTickAndLinkFollowTheClockSetUp)
{
    const CrystalCase& c = GetParam();
    runThreeCycles(vb::Crystal{});
    const std::vector<std::string> withCrystal = sent;
    sent.clear();
    byteStarts.clear();
    starts.clear();

    runThreeCycles(c.crystal);
    EXPECT_EQ(vb::coreClockHz(), c.coreHz);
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

const CrystalCase crystalCases[] = {
    {"ReadyAtOnce", vb::Crystal{}, 32000000},
    {"ReadyAfter1000Polls", vb::Crystal{true, 1000}, 32000000},
    {"ReadyAtTheLastPoll", vb::Crystal{true, 1279}, 32000000},
    {"ReadyOnePollTooLate", vb::Crystal{true, 1280}, vb::kMsiHz},
    {"Missing", vb::Crystal{false, 0}, vb::kMsiHz},
};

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
