// Above the range's top (1000 uSv/h), or with the line held low at every
// tick, revision B shows the overload as such: "OVER" in the counts and both
// dose-rate fields, "OVER" drawn in the alarm box by both dose-rate checks,
// and both their beeps; never a reading inside the range.
#include "measure_rev_b/rev_b_run.h"
#include "rev_b/calibration.h"

namespace {

using revb::RevBTest;

// The cycle is an overload on every field, the box and the beeps: the two
// dose-rate checks draw "OVER", the count-rate check's draw comes first.
void expectOverloadShown(const revb::Cycle& y, size_t k)
{
    EXPECT_TRUE(y.overload) << "cycle " << k + 1;
    EXPECT_EQ(y.cpsText, "OVER") << "cycle " << k + 1;
    EXPECT_EQ(y.mainText, "OVER") << "cycle " << k + 1;
    EXPECT_EQ(y.averageText, "OVER") << "cycle " << k + 1;
    ASSERT_EQ(y.labels.size(), 3u) << "cycle " << k + 1;
    EXPECT_EQ(y.labels.substr(1), "OO") << "cycle " << k + 1;
    EXPECT_EQ(y.doseRate, float(rangeTopMicrosievertPerHour)) << "cycle " << k + 1;
}

struct OverCase {
    const char* name;
    double microsievertPerHour;
    vb::Cycles width;  // of each pulse
};

class Overload : public RevBTest, public ::testing::WithParamInterface<OverCase> {};

TEST_P(Overload, EveryCycleFromTheFirstShowsIt)
{
    const OverCase& c = GetParam();
    vb::setPulseWidth(c.width);
    vb::setPulseRate(c.microsievertPerHour * countsPerMicrosievertPerHour, 5);
    runCycles(20);
    ASSERT_EQ(cycles.size(), 20u);
    for (size_t k = 0; k < cycles.size(); k++) {
        expectOverloadShown(cycles[k], k);
    }
    // Both dose-rate beeps in every cycle.
    EXPECT_GE(beepsAfter(startUpEnd()), 2 * 20);
    // The dose adds the range's top, a lower bound, for each second.
    EXPECT_NEAR(doseSum, 20 * rangeTopMicrosievertPerHour / 3600, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Overload,
    ::testing::Values(OverCase{"JustAboveTheTop", 1300, vb::microseconds(25)},
                      OverCase{"ThreeTimesTheTop", 3000, vb::microseconds(25)},
                      OverCase{"TenTimesTheTop", 10000, vb::microseconds(25)},
                      OverCase{"TheSimulatorsTop", 100000, vb::microseconds(25)},
                      // One pulse that never ends: not one pulse counted, the
                      // line low at every tick.
                      OverCase{"LineHeldLowForGood", 0.2, vb::seconds(1000)}),
    [](const ::testing::TestParamInfo<OverCase>& info) { return std::string(info.param.name); });

struct StepCase {
    const char* name;
    double microsievertPerHour;
};

class StepIntoOverload : public RevBTest, public ::testing::WithParamInterface<StepCase> {};

// From background, a step 50 ms into a window: the cycle that takes that
// window shows the overload already, and so does every cycle after it; no
// cycle before it does.
TEST_P(StepIntoOverload, TheFirstCycleAfterTheStepShowsIt)
{
    const StepCase& c = GetParam();
    vb::setPulseRate(0.12 * countsPerMicrosievertPerHour, 9);
    // Close 1 is the start-up's, dropped; cycle k takes close k + 1.
    const size_t stepClose = 20;
    afterClose = [&c](size_t n) {
        if (n == stepClose) {
            vb::at(vb::now() + vb::milliseconds(50),
                   [&c] { vb::changePulseRate(c.microsievertPerHour * countsPerMicrosievertPerHour); });
        }
    };
    runCycles(30);
    ASSERT_EQ(cycles.size(), 30u);
    const size_t first = stepClose;  // the cycle that takes the next close, counted from 1
    for (size_t k = 0; k + 1 < first; k++) {
        EXPECT_FALSE(cycles[k].overload) << "cycle " << k + 1;
        EXPECT_NE(cycles[k].mainText, "OVER") << "cycle " << k + 1;
    }
    for (size_t k = first - 1; k < cycles.size(); k++) {
        expectOverloadShown(cycles[k], k);
    }
    // Its beeps: both dose-rate checks' at least.
    EXPECT_GE(beepsAfter(cycles[first - 2].end), 2);
}

INSTANTIATE_TEST_SUITE_P(Fields, StepIntoOverload,
                         ::testing::Values(StepCase{"To1300", 1300}, StepCase{"To3000", 3000},
                                           StepCase{"To100000", 100000}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Below the top, however high, a reading: never "OVER" from the averages'
// memory of a field gone, and never a number in the overload.
TEST_F(RevBTest, OutOfTheOverloadTheReadingsComeBack)
{
    vb::setPulseRate(3000 * countsPerMicrosievertPerHour, 3);
    afterCycle = [](size_t n) {
        if (n == 10) {
            vb::changePulseRate(1 * countsPerMicrosievertPerHour);
        }
    };
    runCycles(40);
    ASSERT_EQ(cycles.size(), 40u);
    for (size_t k = 0; k < cycles.size(); k++) {
        const revb::Cycle& y = cycles[k];
        if (y.overload) {
            EXPECT_EQ(y.mainText, "OVER") << "cycle " << k + 1;
        } else {
            EXPECT_NE(y.mainText, "OVER") << "cycle " << k + 1;
            EXPECT_LT(y.doseRate, rangeTopMicrosievertPerHour) << "cycle " << k + 1;
        }
    }
    // Settled again on the field set.
    EXPECT_FALSE(cycles.back().overload);
    EXPECT_NEAR(atof(cycles.back().mainText.c_str()), 1.0, 0.2);
}

}  // namespace
