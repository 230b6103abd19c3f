// The WAV's length is the run's, to the sample, on both backends; a run too
// long for a RIFF header is written as RF64.
#include <gtest/gtest.h>
#include <stdio.h>

#include "front_end/run_sim.h"
#include "front_end/sim_process.h"
#include "sim/outputs/wav_file.h"

TEST(WavLength, TheRunsLengthToTheSample)
{
    std::string d = scratchFolder("wav_length");
    for (int backend : {0, 1}) {
        if (backend == 1 && chipImage().empty()) continue;
        for (auto [length, samples] : {std::pair{"1s", 44100L}, {"2.5s", 110250L}, {"0.0001s", 4L}}) {
            Finished f = runShell("SIM --for " + std::string(length) + backendArgument(backend) +
                                  " --log /dev/null --audio " + d + "/a.wav");
            ASSERT_EQ(f.status, 0) << f.err;
            EXPECT_EQ(wavFrames(d + "/a.wav"), samples) << backendName(backend) << " --for " << length;
        }
        // A run of unknown length: as long as the device time it ran (given
        // to the millisecond).
        Finished f = runShell("SIM --cycles 2 --stats" + backendArgument(backend) + " --log /dev/null --audio " + d +
                              "/c.wav");
        ASSERT_EQ(f.status, 0) << f.err;
        double seconds = atof(f.err.c_str() + f.err.find("device time: ") + 13);
        EXPECT_NEAR(double(wavFrames(d + "/c.wav")), seconds * 44100, 0.0005 * 44100 + 1) << backendName(backend) << ": " << f.err;
    }
}

TEST(WavLength, ARunTooLongForARiffHeaderIsWrittenAsRf64)
{
    // 16-bit samples: 4 GB is about 12.6 hours.
    EXPECT_EQ(wavKindFor(12 * 3600), WavKind::Wav);
    EXPECT_EQ(wavKindFor(14 * 3600), WavKind::Rf64);
    EXPECT_EQ(wavKindFor(0), WavKind::RiffIfFits);
    std::string d = scratchFolder("rf64");
    for (auto [kind, magic] : {std::pair{WavKind::Rf64, "RF64"}, {WavKind::RiffIfFits, "RIFF"},
                               {WavKind::Wav, "RIFF"}}) {
        std::string path = d + "/" + magic + std::to_string(int(kind)) + ".wav";
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        {
            WavFile wav(f, path, kind);
            wav.pinChanged(32000000 / 4, Signal::Beeper, true);
            wav.runEnded(32000000 / 2);
            EXPECT_TRUE(wav.ok()) << wav.error();
        }
        EXPECT_EQ(readText(path).substr(0, 4), magic) << path;
        EXPECT_EQ(wavFrames(path), 22050L) << path;
    }
}
