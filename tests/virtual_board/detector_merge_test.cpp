// Random pulses that fall while the input is still low only move its rise:
// the virtual board takes them in a batch, not one event each. Every pulse
// must still be emitted exactly when an independent model of the random
// stream says, up to the stop, across a rate change, and for widths that
// merge almost every pulse or almost none.
#include <vector>

#include "support/board_fixture.h"
#include "support/pulse_stream_model.h"

namespace {

struct MergeCase {
    const char* name;
    double rate;
    double laterRate;
    vb::Cycles width;
};

class MergedPulses : public BoardTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergedPulses, EveryPulseIsEmittedAsTheStreamSays)
{
    const MergeCase& c = GetParam();
    const uint64_t seed = 11;
    // Stop and change at odd times, inside low stretches at the high rates.
    const vb::Cycles change = vb::milliseconds(2345) + 17;
    const vb::Cycles end = vb::milliseconds(4321) + 5;
    vb::setPulseWidth(c.width);
    vb::setPulseRate(c.rate, seed);
    vb::at(change, [&] { vb::changePulseRate(c.laterRate); });
    runFor(end);

    EXPECT_EQ(vb::pulsesEmitted(),
              modelledPulsesBefore(seed, end, c.rate, {{StreamChange::Kind::Rate, change, c.laterRate}}));
    // A saturated input still lets some pulses through at the lower rates;
    // at the highest it is held low from the first pulse on.
    if (c.rate < 1e6) {
        EXPECT_GT(vb::pulsesCounted(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, MergedPulses,
    ::testing::Values(MergeCase{"FewMerges", 2000, 500, vb::microseconds(25)},
                      MergeCase{"HalfMerged", 40000, 30000, vb::microseconds(25)},
                      MergeCase{"SaturatedThenFree", 1256000, 100, vb::microseconds(25)},
                      MergeCase{"TopOfTheRangeThenFree", 12560000, 100, vb::microseconds(25)},
                      MergeCase{"LongPulses", 5000, 20000, vb::microseconds(100)},
                      MergeCase{"ShortPulsesFastRate", 300000, 1256000, vb::microseconds(10)}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

}  // namespace
