// The detector's own rate from what the paralysable input took of it.
#pragma once

// The detector's rates n that make the input take `taken` counts a second,
// taken = n * exp(-n * tau): one below the peak at n = 1 / tau, one above
// it (both the peak's when taken reaches its top, 1 / (e * tau)); with
// nothing taken, 0 below and `saturated` above.
void detectorRates(double taken, double saturated, double* below, double* above);

// The fraction of time the line is low at detector rate n: 1 - exp(-n tau),
// which is 1 - taken / n for the rate n found from taken.
double busyAt(double taken, double rate);

// ln x for x > 0 from + - * / alone: the same bits on the chip's software
// double as on the host.
double naturalLog(double x);
