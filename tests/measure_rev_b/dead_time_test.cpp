// Revision B undoes the paralysable input's dead time: of n pulses a second
// it takes m = n exp(-n tau), busy 1 - exp(-n tau) of the time. Inverted on
// both sides of the peak at n = 1 / tau, the readings hold across it.
#include <math.h>

#include <numeric>

#include "measure_rev_b/rev_b_run.h"
#include "rev_b/calibration.h"
#include "rev_b/dead_time.h"

namespace {

using revb::RevBTest;

constexpr double kTau = pulseWidthSeconds;
constexpr double kSaturated = 4e7;

struct RoundTrip {
    double detector;  // n, counts a second
};

class DeadTime : public ::testing::TestWithParam<RoundTrip> {};

// n -> (m, busy) -> n: the rate on n's side of the peak is n again, and the
// busy fraction there is the one n gives.
TEST_P(DeadTime, TakenRateAndBusyFractionGiveTheDetectorsRateBack)
{
    const double n = GetParam().detector;
    const double taken = n * exp(-n * kTau);
    double below = -1, above = -1;
    detectorRates(taken, kSaturated, &below, &above);
    const bool isBelowPeak = n * kTau < 1.0;
    const double back = isBelowPeak ? below : above;
    EXPECT_NEAR(back, n, 1e-9 * n);
    EXPECT_NEAR(busyAt(taken, back), 1.0 - exp(-n * kTau), 1e-12);
    // The other branch gives the same taken rate, on the other side.
    const double other = isBelowPeak ? above : below;
    EXPECT_NEAR(other * exp(-other * kTau), taken, 1e-9 * taken);
    EXPECT_EQ(other * kTau < 1.0, !isBelowPeak);
}

INSTANTIATE_TEST_SUITE_P(BothBranches, DeadTime,
                         ::testing::Values(RoundTrip{1}, RoundTrip{15}, RoundTrip{1256}, RoundTrip{12560},
                                           RoundTrip{30000}, RoundTrip{39000}, RoundTrip{39990},
                                           RoundTrip{40010}, RoundTrip{41000}, RoundTrip{62800},
                                           RoundTrip{125600}, RoundTrip{400000}, RoundTrip{1000000}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             return "N" + std::to_string(long(info.param.detector));
                         });

TEST(DeadTimeEdges, ThePeakNothingTakenAndJustBelowThePeak)
{
    const double peak = 1.0 / (M_E * kTau);
    double below = -1, above = -1;
    // At the peak and past it (no taken rate is higher): both are 1 / tau.
    for (double taken : {peak, peak * (1 + 1e-12), peak * 2}) {
        detectorRates(taken, kSaturated, &below, &above);
        EXPECT_EQ(below, 1.0 / kTau) << taken;
        EXPECT_EQ(above, 1.0 / kTau) << taken;
    }
    // Just below it, the flat top: the two branches a little either side,
    // each still a solution.
    const double taken = peak * (1 - 1e-6);
    detectorRates(taken, kSaturated, &below, &above);
    EXPECT_LT(below, 1.0 / kTau);
    EXPECT_GT(above, 1.0 / kTau);
    EXPECT_GT(below, 0.99 / kTau);
    EXPECT_LT(above, 1.01 / kTau);
    EXPECT_NEAR(below * exp(-below * kTau), taken, 1e-9 * taken);
    EXPECT_NEAR(above * exp(-above * kTau), taken, 1e-9 * taken);
    // Nothing taken: a quiet input, or one held low for good.
    detectorRates(0, kSaturated, &below, &above);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(above, kSaturated);
    EXPECT_EQ(busyAt(0, 0), 0);
}

// The logarithm from + - * / alone is the library's to within an ulp or two.
TEST(NaturalLog, AgreesWithTheLibraryAcrossItsRange)
{
    for (double x : {1e-300, 1e-12, 0.000025, 0.36787944117144233, 0.7071067811865476, 1.0, 1.4142135623730951, 2.0,
                     M_E, 10.0, 12560.0, 1e12, 1e300}) {
        EXPECT_NEAR(naturalLog(x), log(x), 4e-16 * (fabs(log(x)) + 1)) << x;
    }
    EXPECT_EQ(naturalLog(1.0), 0.0);
}

struct FieldCase {
    double microsievertPerHour;
};

class ReadingAcrossThePeak : public RevBTest, public ::testing::WithParamInterface<FieldCase> {};

// On the board, with 25 us pulses that merge as the detector's do: the fast
// reading settles on the field set, below the input's peak (318 uSv/h) and
// above it, where revision A's reading falls again.
TEST_P(ReadingAcrossThePeak, TheSettledReadingIsTheFieldSet)
{
    const double set = GetParam().microsievertPerHour;
    vb::setPulseRate(set * countsPerMicrosievertPerHour, 21);
    runCycles(120);
    ASSERT_EQ(cycles.size(), 120u);
    double sum = 0;
    for (size_t k = 20; k < cycles.size(); k++) {
        ASSERT_NE(cycles[k].mainText, "OVER") << "cycle " << k + 1;
        sum += atof(cycles[k].mainText.c_str());
    }
    // A hundred readings: the mean of a Poisson field's is within 3 %.
    EXPECT_NEAR(sum / 100, set, 0.03 * set);
}

INSTANTIATE_TEST_SUITE_P(Fields, ReadingAcrossThePeak,
                         ::testing::Values(FieldCase{1}, FieldCase{100}, FieldCase{250}, FieldCase{400},
                                           FieldCase{700}, FieldCase{900}),
                         [](const ::testing::TestParamInfo<FieldCase>& info) {
                             return "uSvh" + std::to_string(int(info.param.microsievertPerHour));
                         });

}  // namespace
