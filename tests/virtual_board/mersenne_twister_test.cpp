// The detector's random source must give the standard engine's numbers: the
// random pulse times, and with them every run's output, depend on each bit.
#include <gtest/gtest.h>

#include <stdint.h>

#include <random>

#include "virtual_board/mersenne_twister.h"

namespace {

using vb::detail::MersenneTwister64;

// Several regenerations of the state, for the seeds a run takes: the default
// one, 0, small, and ones with the top bits set.
TEST(MersenneTwister64, SameNumbersAsTheStandardEngine)
{
    for (uint64_t seed : {uint64_t(1), uint64_t(0), uint64_t(3), uint64_t(5489), uint64_t(0x8000000000000000u),
                          UINT64_MAX, uint64_t(0x0123456789ABCDEFu)}) {
        std::mt19937_64 expected(seed);
        MersenneTwister64 actual(seed);
        for (int i = 0; i < 5000; i++) {
            ASSERT_EQ(actual(), expected()) << "seed " << seed << ", number " << i;
        }
    }
}

TEST(MersenneTwister64, DefaultSeedAndReseedingMidStream)
{
    std::mt19937_64 expected;
    MersenneTwister64 actual;
    for (int i = 0; i < 400; i++) {
        ASSERT_EQ(actual(), expected()) << "default seed, number " << i;
    }
    // Reseeding starts over from the new seed, wherever the stream was.
    expected.seed(77);
    actual.seed(77);
    for (int i = 0; i < 700; i++) {
        ASSERT_EQ(actual(), expected()) << "after reseeding, number " << i;
    }
}

}  // namespace
