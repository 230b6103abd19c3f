// The detector's own rate from what the paralysable input took of it.
#pragma once

// Counts per second the detector gives, from the counts per second the
// input took and the fraction of time the line was found low. The taken
// rate n * exp(-n * tau) has two solutions for n, one each side of its peak
// at n = 1 / tau; the one whose busy fraction 1 - exp(-n * tau) is nearer the
// one found is returned. With nothing taken the input is either quiet (0)
// or held low for good (the given overload rate).
double detectorRate(double taken, double busyFraction, double overloadRate);

// ln x for x > 0 from + - * / alone: the same bits on the chip's software
// double as on the host.
double naturalLog(double x);
