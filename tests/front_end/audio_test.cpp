// --audio as a user hears it: a scenario with known pulses gives that many
// clicks, and the start-up beeps come at the beeper's own tone and length.
#include <gtest/gtest.h>

#include <stdio.h>

#include <cmath>
#include <vector>

#include "front_end/run_sim.h"
#include "virtual_board/costs.h"

namespace {

struct Sound {
    size_t first, last;  // samples of the first and last change
    int changes;
};

// Groups the sample-to-sample changes into sounds: changes less than 2 ms
// apart belong to the same one.
std::vector<Sound> soundsOf(const std::vector<float>& s, int rate)
{
    std::vector<Sound> sounds;
    const size_t gap = size_t(rate) / 500;
    for (size_t i = 1; i < s.size(); i++) {
        if (std::fabs(s[i] - s[i - 1]) < 0.02f) {
            continue;
        }
        if (sounds.empty() || i - sounds.back().last > gap) {
            sounds.push_back({i, i, 0});
        }
        sounds.back().last = i;
        sounds.back().changes++;
    }
    return sounds;
}

// Rising crossings of the middle level within a sound, and their span.
void crossings(const std::vector<float>& s, const Sound& sound, int* count, double* spanSamples)
{
    *count = 0;
    size_t firstAt = 0, lastAt = 0;
    for (size_t i = sound.first; i <= sound.last + 1 && i < s.size(); i++) {
        if (s[i - 1] < 0.25f && s[i] >= 0.25f) {
            // Where between the two samples the level was crossed.
            if (*count == 0) firstAt = i;
            lastAt = i;
            ++*count;
        }
    }
    *spanSamples = double(lastAt - firstAt);
}

TEST(Audio, KnownPulsesClickOnceEachAndTheBeepsHaveTheirToneAndLength)
{
    std::string dir = scratchFolder("audio");
    FILE* f = fopen((dir + "/pulses.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    const int kPulses = 5;
    for (int i = 0; i < kPulses; i++) {
        fprintf(f, "%.2f\n", 3.1 + 0.2 * i);
    }
    fclose(f);
    ASSERT_EQ(runSim("--for 6s --log /dev/null --pulses " + dir + "/pulses.txt --audio " + dir + "/beeper.wav"), 0);
    int rate = 0;
    std::vector<float> samples = readWav(dir + "/beeper.wav", &rate);
    ASSERT_EQ(rate, 44100);
    EXPECT_NEAR(double(samples.size()) / rate, 6.0, 0.001) << "the whole run";

    std::vector<Sound> sounds = soundsOf(samples, rate);
    std::vector<Sound> beeps, clicks;
    for (const Sound& s : sounds) {
        (s.changes > 20 ? beeps : clicks).push_back(s);
    }
    EXPECT_EQ(clicks.size(), size_t(kPulses)) << "one click per pulse, each only a few microseconds long";
    for (size_t i = 0; i < clicks.size(); i++) {
        EXPECT_NEAR(double(clicks[i].first) / rate, 3.1 + 0.2 * double(i), 0.001);
    }
    // The start-up beeps: 101 periods each, half a period of 1000 busy-wait
    // iterations and one port operation.
    ASSERT_GE(beeps.size(), 3u);
    const double halfPeriodCycles = 1000.0 * vb::kDelayIterationCycles + vb::kBoardOpCycles;
    const double tone = 32e6 / (2 * halfPeriodCycles);
    for (int b = 0; b < 3; b++) {
        int count = 0;
        double span = 0;
        crossings(samples, beeps[size_t(b)], &count, &span);
        EXPECT_EQ(count, 101) << "beep " << b;
        double measured = (count - 1) * double(rate) / span;
        EXPECT_NEAR(measured, tone, tone * 0.003) << "beep " << b;
    }
}

}  // namespace
