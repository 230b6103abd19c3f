#include "rev_b/dead_time.h"

#include "rev_b/calibration.h"

static const double ln2 = 0.69314718055994530942;

// 1 / (2k + 1) for k = 11 down to 0, the atanh series' coefficients,
// divided once by the compiler rather than at every call.
static const double seriesCoefficients[12] = {1.0 / 23, 1.0 / 21, 1.0 / 19, 1.0 / 17, 1.0 / 15, 1.0 / 13,
                                              1.0 / 11, 1.0 / 9,  1.0 / 7,  1.0 / 5,  1.0 / 3,  1.0};

double naturalLog(double x)
{
    if (!(x > 0.0)) {
        return -1e308;  // never asked for: the callers take logs of positive rates
    }
    // x = m * 2^e with m in [sqrt(1/2), sqrt(2)); products with powers of two
    // are exact.
    int e = 0;
    while (x >= 1.4142135623730951) {
        x = x * 0.5;
        e = e + 1;
    }
    while (x < 0.7071067811865476) {
        x = x * 2.0;
        e = e - 1;
    }
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172: the series'
    // terms fall by s^2 < 0.03 each, 12 reach double precision.
    double s = (x - 1.0) / (x + 1.0);
    double s2 = s * s;
    double sum = 0.0;
    for (int k = 0; k < 12; k++) {
        sum = sum * s2 + seriesCoefficients[k];
    }
    return 2.0 * s * sum + e * ln2;
}

// ln x - x - ln y, whose zeros are the two solutions of x exp(-x) = y:
// rising below x = 1, falling above it.
static double peakDistance(double x, double lnY)
{
    return naturalLog(x) - x - lnY;
}

// Newton's steps kept inside a bracket that always holds the solution, so
// that the flat top near x = 1 cannot throw them out.
static double solveBranch(double lo, double hi, double lnY, bool isRising)
{
    double x = isRising ? lo : hi;
    for (int i = 0; i < 100; i++) {
        double h = peakDistance(x, lnY);
        if ((h < 0.0) == isRising) {
            lo = x;
        } else {
            hi = x;
        }
        double next = x - h * x / (1.0 - x);
        if (!(next > lo && next < hi)) {
            next = 0.5 * (lo + hi);
        }
        double step = next > x ? next - x : x - next;
        x = next;
        if (step <= 1e-13 * x || hi - lo <= 1e-13 * x) {
            break;
        }
    }
    return x;
}

void detectorRates(double taken, double saturated, double* below, double* above)
{
    if (taken <= 0.0) {
        *below = 0.0;
        *above = saturated;
        return;
    }
    double y = taken * pulseWidthSeconds;  // x exp(-x) with x = n tau
    const double peak = 0.36787944117144233;  // 1 / e, at x = 1
    if (y >= peak) {
        *below = 1.0 / pulseWidthSeconds;
        *above = 1.0 / pulseWidthSeconds;
        return;
    }
    double lnY = naturalLog(y);
    *below = solveBranch(y, 1.0, lnY, true) / pulseWidthSeconds;
    *above = solveBranch(1.0, 2.0 - 2.0 * lnY, lnY, false) / pulseWidthSeconds;
}

double busyAt(double taken, double rate)
{
    return rate > 0.0 ? 1.0 - taken / rate : 0.0;
}
