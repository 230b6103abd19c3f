// Random pulses that fall while the input is still low only move its rise:
// the virtual board takes them in a batch, not one event each. Every pulse
// must still be emitted exactly when an independent model of the random
// stream says, up to the stop, across a rate change, and for widths that
// merge almost every pulse or almost none.
#include <math.h>

#include <random>
#include <vector>

#include "support/board_fixture.h"

namespace {

// The detector's stream, written out independently: one 53-bit uniform per
// pulse, its exponential wait in core cycles at the rate in force when it is
// drawn, and a change of rate drawing the pending wait anew from its time.
uint64_t modelledPulsesBefore(uint64_t seed, vb::Cycles end, const std::vector<std::pair<vb::Cycles, double>>& rates)
{
    std::mt19937_64 random(seed);
    auto wait = [&](double rate) {
        double u = double(int64_t((random() >> 11) + 1)) / 9007199254740992.0;
        double interval = (-log(u) * double(vb::kCoreHz)) / rate;
        return std::max<vb::Cycles>(1, static_cast<vb::Cycles>(interval));
    };
    uint64_t count = 0;
    size_t change = 0;
    vb::Cycles next = rates[0].first + wait(rates[0].second);
    for (;;) {
        while (change + 1 < rates.size() && rates[change + 1].first <= next) {
            change++;
            next = rates[change].first + wait(rates[change].second);
        }
        if (next >= end) {
            return count;
        }
        count++;
        next += wait(rates[change].second);
    }
}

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

    EXPECT_EQ(vb::pulsesEmitted(), modelledPulsesBefore(seed, end, {{0, c.rate}, {change, c.laterRate}}));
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
                      MergeCase{"LongPulses", 5000, 20000, vb::microseconds(100)},
                      MergeCase{"ShortPulsesFastRate", 300000, 1256000, vb::microseconds(10)}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

}  // namespace
