// Count rate, averages, dose rates and accumulated dose, bit for bit, and
// the two dose-rate alarms at the floats next to their thresholds.
#include <math.h>

#include <vector>

#include "measure/dose.h"
#include "shared.h"
#include "support/board_fixture.h"

using DoseRate = BoardTest;

namespace {

void estimateFrom(uint32_t pulses, uint16_t seconds)
{
    counter = pulses;
    second = seconds;
    estimateDoseRate();
}

// The fast average of a steady rate once it has stopped moving.
float settledFastAverage(uint16_t rate)
{
    vb::freshFirmwareMemory();
    float before = -1.0f;
    for (int cycle = 0; cycle < 1000 && emaCPS != before; cycle++) {
        before = emaCPS;
        estimateFrom(rate, 1);
    }
    return emaCPS;
}

}  // namespace

TEST_F(DoseRate, CountRateIsTheQuotientHeldAt65535)
{
    struct Case {
        uint32_t pulses;
        uint16_t seconds;
        uint16_t cps;
        uint16_t sigma;
    };
    const Case cases[] = {
        {0, 1, 0, 0},           {1, 1, 1, 1},           {3, 1, 3, 1},
        {4, 1, 4, 2},           {15, 1, 15, 3},         {16, 1, 16, 4},
        {27, 2, 13, 3},         {65024, 1, 65024, 254}, {65025, 1, 65025, 255},
        {65535, 1, 65535, 255},
        // Wrapping would give 0, 4464 and 0 here.
        {65536, 1, 65535, 255}, {70000, 1, 65535, 255}, {131072, 2, 65535, 255},
        {131071, 2, 65535, 255}, {131070, 2, 65535, 255}, {0xFFFFFFFFu, 1, 65535, 255},
    };
    for (Case c : cases) {
        vb::freshFirmwareMemory();
        estimateFrom(c.pulses, c.seconds);
        EXPECT_EQ(cps, c.cps) << c.pulses << " pulses in " << c.seconds << " s";
        EXPECT_EQ(sigma, c.sigma) << c.pulses << " pulses in " << c.seconds << " s";
    }
    // A held rate is averaged as 65535, not as what a wrap would leave.
    EXPECT_EQ(emaCPS, static_cast<float>(0.3 * 65535));
}

TEST_F(DoseRate, FastAverageSettlesOneFloatBelowEverySteadyRate)
{
    for (uint32_t rate = 1; rate <= 65535; rate++) {
        float settled = settledFastAverage(static_cast<uint16_t>(rate));
        ASSERT_EQ(settled, nextafterf(static_cast<float>(rate), 0.0f)) << "at " << rate << " counts per second";
    }
}

// Golden values worked out apart from the firmware, with each operation
// rounded exactly as stated: averages and conversions in double, rounded to
// float when stored; the accumulated dose in float.
TEST_F(DoseRate, SteadyRatesGiveTheExactFloatsOfTheStatedPrecision)
{
    struct Case {
        uint16_t rate;
        float fast, slow, rate_, rateMin, dose;
    };
    const Case cases[] = {
        // At 5 a double division by 3600 would leave the dose one float
        // lower; at 31 a float division by 125.6 one float higher.
        {5, 0x1.3ffffep+2f, 0x1.3ff72cp+2f, 0x1.461d58p-5f, 0x1.46145ap-5f, 0x1.af7040p-9f},
        {13, 0x1.9ffffep+3f, 0x1.9ff48cp+3f, 0x1.a7f2f2p-4f, 0x1.a7e748p-4f, 0x1.186f2ap-7f},
        {31, 0x1.effffep+4f, 0x1.eff256p+4f, 0x1.f97a48p-3f, 0x1.f96c5ep-3f, 0x1.4e5d8cp-6f},
        {100, 0x1.8ffffep+6f, 0x1.8ff500p+6f, 0x1.97a4aep-1f, 0x1.97997ap-1f, 0x1.0da5e2p-4f},
    };
    for (const Case& c : cases) {
        vb::freshFirmwareMemory();
        for (int cycle = 0; cycle < 300; cycle++) {
            estimateFrom(c.rate, 1);
            accumulateDose();
        }
        EXPECT_EQ(emaCPS, c.fast) << c.rate;
        EXPECT_EQ(emaCPSMin, c.slow) << c.rate;
        EXPECT_EQ(doseRate, c.rate_) << c.rate;
        EXPECT_EQ(doseRateMin, c.rateMin) << c.rate;
        EXPECT_EQ(integDose, c.dose) << c.rate;
    }
}

TEST_F(DoseRate, AccumulatedDoseStopsGrowingAt512AtATenthOfAMicrosievert)
{
    doseRate = 0.1f;
    float before = -1.0f;
    uint32_t steps = 0;
    while (integDose != before && steps < 30000000) {
        before = integDose;
        accumulateDose();
        steps++;
    }
    // Each step adds 0.1 / 3600, less than half a unit in the last place of
    // 512, so the float sum cannot leave it.
    EXPECT_LT(steps, 30000000u) << "still growing";
    EXPECT_EQ(integDose, 512.0f);
}

// ------------------------------------------------------------ on the board

namespace {

// x moved by n floats (down when n is negative).
float stepped(float x, int n)
{
    for (; n > 0; n--) {
        x = nextafterf(x, 1e9f);
    }
    for (; n < 0; n++) {
        x = nextafterf(x, 0.0f);
    }
    return x;
}

// The float nearest `guess` for which `gives` holds.
template <typename Gives>
float nearestWhere(float guess, Gives gives)
{
    for (int d = 0; d < 32; d++) {
        if (gives(stepped(guess, d))) {
            return stepped(guess, d);
        }
        if (gives(stepped(guess, -d))) {
            return stepped(guess, -d);
        }
    }
    ADD_FAILURE() << "no float near " << guess;
    return guess;
}

// The previous fast average that makes a cycle without pulses end with
// exactly `rate`: the cycle computes float(0.7 * old), then float(that / 125.6).
float previousAverageFor(float rate)
{
    float average = nearestWhere(static_cast<float>(rate * 125.6),
                                 [&](float a) { return static_cast<float>(a / 125.6) == rate; });
    return nearestWhere(static_cast<float>(average / 0.7),
                        [&](float old) { return static_cast<float>(0.7 * old) == average; });
}

const char* const alarmLabel = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"";
const char* const blankLabel = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\"";

}  // namespace

struct ThresholdCase {
    const char* name;
    float rate;
    bool first, second;
};

class DoseThreshold : public BoardTest, public ::testing::WithParamInterface<ThresholdCase> {};

// The thresholds are compared in double: the float nearest 0.3 lies above
// 0.3 and fires, the float below it does not; likewise at 1.2.
TEST_P(DoseThreshold, FiresExactlyAboveTheDoubleThreshold)
{
    const ThresholdCase& c = GetParam();
    const float old = previousAverageFor(c.rate);
    // Before the second cycle, with no pulses, its fast average comes only
    // from the previous one.
    bool set = false;
    vb::onTransfer([&](const vb::Transfer& t) {
        if (!set && !t.raw && t.bytes.rfind("add 2,0,", 0) == 0) {
            oldEmaCPS = old;
            set = true;
        }
    });
    runCycles(2);
    ASSERT_EQ(doseRate, c.rate);

    std::vector<vb::Cycles> points;
    for (const vb::Transfer& t : vb::transfers()) {
        if (!t.raw && t.bytes.rfind("add 2,0,", 0) == 0) {
            points.push_back(t.time);
        }
    }
    ASSERT_EQ(points.size(), 2u);
    std::vector<std::string> labels;
    for (const std::string& cmd : commands(points[0] + 1, points[1])) {
        if (cmd == alarmLabel || cmd == blankLabel) {
            labels.push_back(cmd);
        }
    }
    const std::vector<std::string> expected = {blankLabel, c.first ? alarmLabel : blankLabel,
                                               c.second ? alarmLabel : blankLabel};
    EXPECT_EQ(labels, expected);

    // No pulses click: every beeper edge of the cycle belongs to an alarm
    // beep, and the two dose-rate beeps are alike.
    size_t rises = 0;
    for (const vb::Edge& e : edgesOf('B', 3)) {
        if (e.time > points[0] && e.time < points[1] && e.level == 1) {
            rises++;
        }
    }
    size_t beeps = size_t(c.first) + size_t(c.second);
    if (beeps == 0) {
        EXPECT_EQ(rises, 0u);
    } else {
        EXPECT_GT(rises, 0u);
        EXPECT_EQ(rises % beeps, 0u);
    }
}

// 0.3f and 1.2f are the floats nearest the thresholds and lie just above
// them; the floats below lie below.
INSTANTIATE_TEST_SUITE_P(
    NearestFloats, DoseThreshold,
    ::testing::Values(ThresholdCase{"Nearest03", 0.3f, true, false},
                      ThresholdCase{"Below03", nextafterf(0.3f, 0.0f), false, false},
                      ThresholdCase{"Nearest12", 1.2f, true, true},
                      ThresholdCase{"Below12", nextafterf(1.2f, 0.0f), true, false}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });
