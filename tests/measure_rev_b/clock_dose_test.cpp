// Revision B keeps time: a second of the time of day per second of the
// tick, on the crystal and on the reset oscillator without it (where the
// readings, the counts and the dose give way to "XTAL"); and the dose of an hour is the hour's
// reading.
#include <algorithm>

#include "measure_rev_b/rev_b_run.h"
#include "rev_b/calibration.h"

namespace {

using revb::RevBTest;

// The time texts sent, with their times.
std::vector<std::pair<vb::Cycles, std::string>> timeTexts()
{
    std::vector<std::pair<vb::Cycles, std::string>> out;
    for (const vb::Transfer& t : vb::transfers()) {
        if (!t.raw && t.bytes.rfind("time.txt=", 0) == 0) {
            out.push_back({t.time, revb::textOf(t.bytes)});
        }
    }
    return out;
}

struct ClockCase {
    const char* name;
    vb::Crystal crystal;
    uint32_t cycles;
    bool xtalShown;
    double latencyS;  // a minute text may come a pass of the main loop after its close
};

class TimeOfDay : public RevBTest, public ::testing::WithParamInterface<ClockCase> {};

// Each minute text comes 60 s of device time after the one before, and the
// n-th cycle ends n seconds after the first whole window began.
TEST_P(TimeOfDay, OneSecondPerSecondOfTheTick)
{
    const ClockCase& c = GetParam();
    vb::setCrystal(c.crystal);
    vb::setPulseRate(0.12 * countsPerMicrosievertPerHour, 2);
    runCycles(c.cycles);
    ASSERT_EQ(cycles.size(), c.cycles);
    EXPECT_EQ(Time.hour * 3600 + Time.min * 60 + Time.sec, int(c.cycles));

    auto texts = timeTexts();
    ASSERT_EQ(texts.size(), c.cycles / 60);
    for (size_t i = 0; i < texts.size(); i++) {
        int minutes = int(i + 1);
        char want[32];
        snprintf(want, sizeof want, "%02d:%02d", minutes / 60, minutes % 60);
        EXPECT_EQ(texts[i].second, want);
        if (i > 0) {
            double apart = double(texts[i].first - texts[i - 1].first) / vb::kCoreHz;
            EXPECT_NEAR(apart, 60.0, c.latencyS) << want;
        }
    }
    // From the first close (the start of the first whole window) to the
    // last cycle's window's close: a second each.
    ASSERT_GT(closes.size(), c.cycles);
    double elapsed = double(closes[c.cycles] - closes[0]) / vb::kCoreHz;
    EXPECT_NEAR(elapsed, double(c.cycles), 0.02);

    for (size_t k = 0; k < cycles.size(); k++) {
        const revb::Cycle& y = cycles[k];
        EXPECT_EQ(y.mainText == "XTAL", c.xtalShown) << "cycle " << k + 1;
        EXPECT_EQ(y.averageText == "XTAL", c.xtalShown) << "cycle " << k + 1;
        EXPECT_EQ(y.cpsText == "XTAL", c.xtalShown) << "cycle " << k + 1;
    }
    // Without the crystal no dose is summed, and its field says why.
    if (c.xtalShown) {
        EXPECT_EQ(doseSum, 0.0);
        EXPECT_TRUE(std::any_of(vb::transfers().begin(), vb::transfers().end(), [](const vb::Transfer& t) {
            return t.bytes == "xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"XTAL\"";
        }));
    }
}

INSTANTIATE_TEST_SUITE_P(Crystals, TimeOfDay,
                         // A pass of the main loop: 8 ms on the crystal, 0.12 s on the reset oscillator.
                         ::testing::Values(ClockCase{"CrystalAnHour", vb::Crystal{}, 3600, false, 0.02},
                                           ClockCase{"CrystalMissing", vb::Crystal{false, 0}, 300, true, 0.15},
                                           ClockCase{"CrystalTooLate", vb::Crystal{true, 1280}, 180, true, 0.15}),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

// An hour at a steady 126 counts a second: the reading is the same from the
// first cycle (the averages start from the first window), and the dose is
// that reading times the hour, summed without loss.
TEST_F(RevBTest, TheDoseOfASteadyHourIsItsReading)
{
    vb::setWindowRuns({{126, 3600}});
    runCycles(3600);
    ASSERT_EQ(cycles.size(), 3600u);
    const float reading = cycles.front().doseRate;
    for (const revb::Cycle& y : cycles) {
        ASSERT_EQ(y.doseRate, reading);
    }
    // 126 taken a second is 126.397 from the detector: 1.00635 uSv/h.
    EXPECT_NEAR(reading, 1.00635, 1e-5);
    EXPECT_NEAR(doseSum, reading, 1e-9);
    EXPECT_EQ(integDose, float(doseSum));
    EXPECT_EQ(std::count_if(vb::transfers().begin(), vb::transfers().end(),
                            [](const vb::Transfer& t) {
                                return t.bytes == "xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"1.006\"";
                            }) > 0,
              true);
}

}  // namespace
