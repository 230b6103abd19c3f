// The five-character dose text: digits are cut, never rounded, and the text
// never leaves its six characters.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <limits>
#include <random>
#include <string>

#include "measure/fixftoa.h"
#include "support/board_fixture.h"

using Fixftoa = BoardTest;

namespace {

// Renders into the middle of a guarded array and fails if anything outside
// the six characters changed.
std::string render(float value)
{
    char area[10];
    memset(area, '#', sizeof area);
    fixftoa(value, area + 2);
    for (int i : {0, 1, 8, 9}) {
        EXPECT_EQ(area[i], '#') << "wrote outside the field at offset " << i - 2 << " for " << value;
    }
    EXPECT_EQ(area[7], '\0') << "for " << value;
    return std::string(area + 2, strnlen(area + 2, 6));
}

// The text worked out without floating point: a float is m * 2^e exactly,
// and m * 1000 has at most 34 significant bits, so the double product the
// field is cut from is exact and its truncation is an integer floor.
std::string expectedText(float value)
{
    int e = 0;
    double fraction = frexp(static_cast<double>(value), &e);
    int64_t m = static_cast<int64_t>(ldexp(fraction, 24));
    e -= 24;
    auto floorTimes = [&](int64_t factor) {
        int64_t p = m * factor;
        return e >= 0 ? p << e : p >> -e;
    };
    int64_t whole = floorTimes(1);
    char out[16];
    if (whole <= 9) {
        int64_t n = floorTimes(1000);
        snprintf(out, sizeof out, "%d.%03d", int(n / 1000), int(n % 1000));
    } else if (whole <= 99) {
        int64_t n = floorTimes(100);
        snprintf(out, sizeof out, "%02d.%02d", int(n / 100), int(n % 100));
    } else if (whole <= 999) {
        int64_t n = floorTimes(10);
        snprintf(out, sizeof out, "%03d.%d", int(n / 10), int(n % 10));
    } else {
        snprintf(out, sizeof out, "%04d.", int(whole));
    }
    return out;
}

struct TextCase {
    float value;
    const char* text;
};

}  // namespace

TEST_F(Fixftoa, CutsDigitsToTheFieldForEachRange)
{
    const TextCase cases[] = {
        {0.0f, "0.000"},     {0.0005f, "0.000"},  {0.001f, "0.001"},  {0.05f, "0.050"},
        {0.1234f, "0.123"},  {0.7f, "0.699"},     {1.15f, "1.149"},   {1.5f, "1.500"},
        {9.99999f, "9.999"}, {10.0f, "10.00"},    {99.99f, "99.98"},  {100.0f, "100.0"},
        {999.95f, "999.9"},  {1000.0f, "1000."},  {9999.9f, "9999."}, {-0.0f, "0.000"},
        {1234.5f, "1234."},  {0.1035032f, "0.103"},
        // The largest float of each range still takes that range's shape.
        {nextafterf(10.0f, 0.0f), "9.999"},
        {nextafterf(100.0f, 0.0f), "99.99"},
        {nextafterf(1000.0f, 0.0f), "999.9"},
        {nextafterf(10000.0f, 0.0f), "9999."},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(render(c.value), c.text) << "for " << c.value;
    }
}

TEST_F(Fixftoa, ValuesOutsideTheFieldShowItsLimits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const TextCase cases[] = {
        {10000.0f, "9999."}, {10000.001f, "9999."}, {65536.0f, "9999."}, {1e9f, "9999."},
        {3.4e38f, "9999."},  {inf, "9999."},
        {-0.0001f, "0.000"}, {-1.0f, "0.000"},      {-12345.0f, "0.000"}, {-inf, "0.000"},
        {std::numeric_limits<float>::quiet_NaN(), "0.000"},
        {-std::numeric_limits<float>::quiet_NaN(), "0.000"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(render(c.value), c.text) << "for " << c.value;
    }
}

TEST_F(Fixftoa, MatchesAnExactIntegerRenderingAcrossTheField)
{
    // Seeded: random floats of every size in the field, and the floats
    // around each place where the point moves.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> exponent(-12.0, 4.0);
    int mismatches = 0;
    auto check = [&](float v) {
        if (!(v >= 0.0f && v < 10000.0f)) {
            return;
        }
        std::string got = render(v);
        std::string want = expectedText(v);
        if (got != want && ++mismatches <= 10) {
            ADD_FAILURE() << "for " << v << " (" << std::hexfloat << v << "): " << got << ", expected " << want;
        }
    };
    for (int i = 0; i < 200000; i++) {
        check(static_cast<float>(pow(10.0, exponent(random))));
    }
    for (float edge : {1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f}) {
        float below = edge;
        float above = edge;
        for (int step = 0; step < 200; step++) {
            check(below);
            check(above);
            below = nextafterf(below, 0.0f);
            above = nextafterf(above, 1e9f);
        }
    }
    EXPECT_EQ(mismatches, 0);
}
