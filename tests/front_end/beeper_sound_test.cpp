// The beeper's samples: each the pin's mean level over its own interval of
// 1/44100 s (half of full scale for high), so that edges between sample
// boundaries and clicks far shorter than a sample still show.
#include <gtest/gtest.h>

#include <vector>

#include "sim/outputs/beeper_sound.h"
#include "sim/window/window_keys.h"

namespace {

// Core cycles of 1/44100 s are not whole: sample k starts at k x 32e6 / 44100.
DeviceTime sampleStart(double k)
{
    return DeviceTime(k * 32e6 / 44100.0);
}

std::vector<float> play(const std::vector<std::pair<DeviceTime, bool>>& edges, DeviceTime end)
{
    std::vector<float> out;
    BeeperSound sound([&](const float* s, size_t n) { out.insert(out.end(), s, s + n); });
    for (auto [t, high] : edges) {
        sound.level(t, high);
    }
    sound.advance(end);
    sound.flush();
    return out;
}

TEST(BeeperSound, EachSampleIsThePinsMeanLevelOverItsInterval)
{
    struct Case {
        const char* what;
        std::vector<std::pair<DeviceTime, bool>> edges;
        std::vector<float> samples;
    };
    const DeviceTime quarter = sampleStart(0.25), half = sampleStart(0.5);
    const Case cases[] = {
        {"silent pin", {}, {0, 0, 0}},
        {"high from the start", {{0, true}}, {0.5f, 0.5f, 0.5f}},
        {"high from half way into sample 1", {{sampleStart(1.5), true}}, {0, 0.25f, 0.5f}},
        {"a click of a quarter sample in sample 1", {{0, true}, {sampleStart(1) + quarter, false},
                                                   {sampleStart(1) + half, true}}, {0.5f, 0.375f, 0.5f}},
        {"a pulse across a boundary", {{sampleStart(0.75), true}, {sampleStart(1.25), false}},
         {0.125f, 0.125f, 0}},
    };
    for (const Case& c : cases) {
        std::vector<float> got = play(c.edges, sampleStart(3) + 1);
        ASSERT_EQ(got.size(), c.samples.size()) << c.what;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_NEAR(got[i], c.samples[i], 0.001) << c.what << ", sample " << i;
        }
    }
}

TEST(BeeperSound, OnlyWholeSamplesAreHandedOn)
{
    std::vector<float> got = play({{0, true}}, sampleStart(2.5));
    EXPECT_EQ(got.size(), 2u) << "the third sample is not over yet";
}

TEST(DoseRateKeys, StepAlongTheOneTwoFiveLadder)
{
    struct Step {
        double from, up, down;
    };
    for (Step s : {Step{0.12, 0.2, 0.1}, Step{1, 2, 0.5}, Step{0.5, 1, 0.2}, Step{100, 200, 50},
                   Step{0.01, 0.02, 0.01}, Step{3, 5, 2}, Step{100000, 100000, 50000}, Step{7000, 10000, 5000}}) {
        EXPECT_DOUBLE_EQ(nextDoseRateUp(s.from), s.up) << s.from;
        EXPECT_DOUBLE_EQ(nextDoseRateDown(s.from), s.down) << s.from;
    }
}

}  // namespace
