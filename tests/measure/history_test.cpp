// The history ring, its maximum, the chronological graph buffer, the scale
// ladder and the sample taken from a dose rate.
#include <math.h>

#include <vector>

#include "measure/history.h"
#include "support/board_fixture.h"

using History = BoardTest;

TEST_F(History, RingWrapsAfter279SamplesAndNeverTouchesSlot279)
{
    for (uint16_t i = 1; i <= 278; i++) {
        ringAdd(i);
        ASSERT_EQ(ringHead, i);
        ASSERT_FALSE(isRingFull);
    }
    ringAdd(279);
    EXPECT_EQ(ringHead, 0);
    EXPECT_TRUE(isRingFull);
    ringAdd(280);
    EXPECT_EQ(ringBuf[0], 280);
    EXPECT_EQ(ringBuf[1], 2);
    EXPECT_EQ(ringHead, 1);
    EXPECT_TRUE(isRingFull);
    for (int i = 0; i < 1000; i++) {
        ringAdd(7);
    }
    EXPECT_EQ(ringBuf[279], 0);
    EXPECT_TRUE(isRingFull);
}

TEST_F(History, MaximumFollowsTheSamplesInTheRing)
{
    EXPECT_EQ(findMax(), 0);
    ringAdd(500);
    ringAdd(65535);
    ringAdd(3);
    EXPECT_EQ(findMax(), 65535);
    // Once the two large samples are overwritten the maximum falls back.
    for (int i = 0; i < 278; i++) {
        ringAdd(10);
    }
    EXPECT_EQ(findMax(), 10);
}

TEST_F(History, GraphOfAPartlyFilledRingStartsAtSlotZero)
{
    const uint16_t samples[] = {0, 9, 399, 400, 1234};
    for (uint16_t s : samples) {
        ringAdd(s);
    }
    graphBuf[5] = 99;
    prepGraph(5);
    const uint8_t expected[] = {0, 1, 79, 80, 246, 0};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(graphBuf[i], expected[i]) << "position " << i;
    }
}

// Samples that differ between neighbours, so that a shift by any number of
// positions shows.
static uint16_t patterned(int k)
{
    return static_cast<uint16_t>((k * 37) % 200 + k % 50);
}

TEST_F(History, GraphOfAFullRingRunsOldestFirst)
{
    struct Case {
        int pushes;
        uint16_t head;
    };
    for (Case c : {Case{279, 0}, Case{279 * 3 + 100, 100}, Case{279 + 278, 278}}) {
        vb::freshFirmwareMemory();
        for (int k = 0; k < c.pushes; k++) {
            ringAdd(patterned(k));
        }
        ASSERT_TRUE(isRingFull);
        ASSERT_EQ(ringHead, c.head);
        for (uint8_t scale : {1, 2, 5}) {
            prepGraph(scale);
            // Position j holds the (279 - j)-th newest sample.
            for (int j = 0; j < 279; j++) {
                uint16_t sample = patterned(c.pushes - 279 + j);
                ASSERT_EQ(graphBuf[j], sample / scale) << "head " << c.head << ", scale " << int(scale)
                                                       << ", position " << j;
            }
        }
    }
    // At head 278 the oldest sample sits in the last slot.
    EXPECT_EQ(graphBuf[0], ringBuf[278] / 5);
    EXPECT_EQ(graphBuf[1], ringBuf[0] / 5);
}

TEST_F(History, ScaleFactorIsTheLadderStepThatFitsTheMaximum)
{
    struct Case {
        uint16_t maxVal;
        uint8_t factor;
    };
    const Case cases[] = {
        {0, 1},       {199, 1},     {200, 2},     {399, 2},     {400, 5},     {599, 5},
        {999, 5},     {1000, 10},   {1999, 10},   {2000, 20},   {3999, 20},   {4000, 50},
        {9999, 50},   {10000, 100}, {19999, 100}, {20000, 200}, {39999, 200}, {40000, 201},
        {40199, 201}, {40200, 202}, {50799, 254}, {50800, 255}, {50999, 255},
        // No factor fits these; the factor stays at its top instead of wrapping.
        {51000, 255}, {51200, 255}, {60000, 255}, {65535, 255},
    };
    for (Case c : cases) {
        EXPECT_EQ(scaleFor(c.maxVal), c.factor) << "maxVal " << c.maxVal;
    }
}

TEST_F(History, ScaleFactorIsTheSmallestAllowedThatKeepsPointsBelow200)
{
    std::vector<unsigned> allowed = {1, 2, 5, 10, 20, 50, 100, 200};
    for (unsigned f = 201; f <= 255; f++) {
        allowed.push_back(f);
    }
    for (uint32_t maxVal = 0; maxVal <= 65535; maxVal++) {
        unsigned want = 255;
        for (unsigned f : allowed) {
            if (maxVal / f <= 199) {
                want = f;
                break;
            }
        }
        ASSERT_EQ(scaleFor(static_cast<uint16_t>(maxVal)), want) << "maxVal " << maxVal;
    }
}

TEST_F(History, GraphValuesAreHeldAtTheTopOfTheirByte)
{
    // Above 50999 even the largest factor leaves points over 199; over
    // 65024 they would not fit a byte.
    ringAdd(65535);
    ringAdd(65024);
    ringAdd(65025);
    ringAdd(51000);
    prepGraph(255);
    EXPECT_EQ(graphBuf[0], 255);
    EXPECT_EQ(graphBuf[1], 254);
    EXPECT_EQ(graphBuf[2], 255);
    EXPECT_EQ(graphBuf[3], 200);
}

TEST_F(History, SampleIsTheDoseRateTimes400TruncatedAndHeldAt65535)
{
    struct Case {
        float rate;
        uint16_t sample;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.0024f, 0},
        {0.0025f, 1},
        {0.4975f, 199},
        {0.49749f, 198},
        {0.5f, 200},
        {0.10350318f, 41},
        // The float below 163.8375 and the one above it: 65534.996 and 65535.004.
        {163.8375f, 65534},
        {nextafterf(163.8375f, 1000.0f), 65535},
        // Wrapping would show these as small samples.
        {163.84f, 65535},
        {200.0f, 65535},
        {521.7f, 65535},
    };
    for (Case c : cases) {
        EXPECT_EQ(historySample(c.rate), c.sample) << "rate " << c.rate;
    }
}
