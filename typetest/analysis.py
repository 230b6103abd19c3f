"""The type test's arithmetic: settling, the mean with its 95 % band, the
coefficient of variation, response times, the effective range and its
fold-back, the drift of the time of day, and the single-precision dose sum.
Pure functions of lists, so that they can be checked on made-up runs."""
import math
import struct

# Two-sided 95 % quantiles of Student's t by degrees of freedom.
_T95 = [12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228, 2.201, 2.179, 2.160, 2.145,
        2.131, 2.120, 2.110, 2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048,
        2.045, 2.042]


def t95(df):
    if df < 1:
        return float("nan")
    return _T95[df - 1] if df <= len(_T95) else 1.96


def mean(xs):
    return sum(xs) / len(xs)


def stdev(xs):
    if len(xs) < 2:
        return 0.0
    m = mean(xs)
    return math.sqrt(sum((x - m) ** 2 for x in xs) / (len(xs) - 1))


def mean_band(xs):
    """The mean of xs and the half-width of its 95 % confidence interval."""
    if len(xs) < 2:
        return mean(xs), float("nan")
    return mean(xs), t95(len(xs) - 1) * stdev(xs) / math.sqrt(len(xs))


def settled(times_ms, values, from_s):
    """The values of the cycles at or after from_s seconds."""
    return [v for t, v in zip(times_ms, values) if t >= from_s * 1000]


def cov_percent(values):
    """Coefficient of variation of single readings, in percent; None when
    the mean is 0 (nothing to relate the scatter to)."""
    m = mean(values)
    if m == 0:
        return None
    return 100 * stdev(values) / m


def relative_error(reading, true):
    return reading / true - 1


def response_time(times_ms, values, step_s, settled_value, band=0.10, hold=10):
    """Seconds from the step until the first cycle from which the reading
    stays within ±band of settled_value for `hold` cycles in a row; None
    when it never does."""
    low, high = sorted((settled_value * (1 - band), settled_value * (1 + band)))
    run = 0
    first = None
    for t, v in zip(times_ms, values):
        if t < step_s * 1000:
            continue
        if low <= v <= high:
            if run == 0:
                first = t
            run += 1
            if run >= hold:
                return first / 1000 - step_s
        else:
            run = 0
    return None


def median(xs):
    s = sorted(xs)
    n = len(s)
    if n == 0:
        return None
    return s[n // 2] if n % 2 else (s[n // 2 - 1] + s[n // 2]) / 2


def effective_range(rates, errors, limit=0.20, around=1.0):
    """The widest run of tested rates, containing the one nearest to
    `around`, whose errors all stay within ±limit: (lowest, highest) rate,
    or None when the rate nearest to `around` is already outside. An error
    of None (no reading shown) is outside."""
    order = sorted(range(len(rates)), key=lambda i: rates[i])
    r = [rates[i] for i in order]
    inside = [errors[i] is not None and abs(errors[i]) <= limit for i in order]
    centre = min(range(len(r)), key=lambda i: abs(math.log(r[i] / around)))
    if not inside[centre]:
        return None
    lo = hi = centre
    while lo > 0 and inside[lo - 1]:
        lo -= 1
    while hi < len(r) - 1 and inside[hi + 1]:
        hi += 1
    return r[lo], r[hi]


def range_ends(rates, errors, tested, limit=0.20):
    """Where the error crosses ±limit beyond each end of a range of tested
    rates (as effective_range gives it): interpolated, the error linear in
    the logarithm of the rate, between the end and the next rate tested
    outside. (low, high), each (rate, the limit crossed: +limit or -limit),
    or None where nothing was tested beyond that end or the rate beyond
    shows no reading (its error is None)."""
    if tested is None:
        return None, None
    pts = sorted(zip(rates, errors))
    xs = [x for x, _ in pts]

    def crossing(i, j):
        if not 0 <= j < len(pts) or pts[j][1] is None:
            return None
        (x0, e0), (x1, e1) = pts[i], pts[j]
        target = limit if e1 > limit else -limit
        f = (target - e0) / (e1 - e0)
        return math.exp(math.log(x0) + f * (math.log(x1) - math.log(x0))), target

    lo, hi = xs.index(tested[0]), xs.index(tested[1])
    return crossing(lo, lo - 1), crossing(hi, hi + 1)


def fold_back(rates, readings, top, limit=None):
    """Above the top of the range, the set rate from which the reading
    falls below `top` for good (a value inside the range): the dangerous
    fold-back, where a field far too strong shows as one inside the range.
    Interpolated on log scales between the two tested rates around the
    crossing, which is where a log-log plot's curve crosses the line at
    `top`; None when the reading stays above. With `limit`, the same for
    falling below that reading instead. Returns (rate, peak rate, peak
    reading)."""
    pts = sorted((x, y) for x, y in zip(rates, readings) if x >= top)
    if not pts or pts[0][0] != top:
        raise ValueError("the top of the range must be one of the rates")
    if limit is None:
        limit = top
    peak = max(pts, key=lambda p: p[1])
    after = [p for p in pts if p[0] >= peak[0]]
    for (x0, y0), (x1, y1) in zip(after, after[1:]):
        if y1 < limit <= y0:
            if y1 <= 0:
                return x1, peak[0], peak[1]
            f = (math.log(y0) - math.log(limit)) / (math.log(y0) - math.log(y1))
            return math.exp(math.log(x0) + f * (math.log(x1) - math.log(x0))), peak[0], peak[1]
    return None, peak[0], peak[1]


def clock_rate(time_texts):
    """From the time texts (device ms, "HH:MM") of a run: the firmware's
    seconds per device second, from its first and last minute changes, the
    24-hour wrap undone; None with fewer than two changes."""
    changes = []
    previous = None
    wraps = 0
    for t, text in time_texts:
        if text == previous:
            continue
        hours, minutes = (int(x) for x in text.split(":"))
        value = hours * 60 + minutes
        if changes and value + wraps * 1440 < changes[-1][1]:
            wraps += 1
        if previous is not None:
            changes.append((t, value + wraps * 1440))
        previous = text
    if len(changes) < 2:
        return None
    (t0, m0), (t1, m1) = changes[0], changes[-1]
    return 60 * (m1 - m0) / ((t1 - t0) / 1000)


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def _float_dose(rate_reading, cycles=None):
    """The accumulated dose as the firmware keeps it: a single-precision sum
    of fl(reading / 3600) once a cycle, for a steady reading (a float), over
    `cycles` cycles or (None) until it stops growing. Exact, a binade at a
    time: inside one the sum grows by the same rounded step. Returns the sum
    and the cycles taken."""
    inc = f32(f32(rate_reading) / f32(3600.0))
    s = 0.0
    done = 0
    while cycles is None or done < cycles:
        step = f32(s + inc) - s
        if step == 0:
            break
        if s > 0:
            binade_end = 2.0 ** (math.floor(math.log2(s)) + 1)
            n = int((binade_end - s) / step) - 1
            if cycles is not None:
                n = min(n, cycles - done - 1)
            if n > 0:
                # Every step of the binade is the same: s stays a float.
                s += n * step
                done += n
        s = f32(s + inc)
        done += 1
    return s, done


def float_dose_sum(rate_reading, cycles):
    """The firmware's dose sum after `cycles` cycles of a steady reading."""
    return _float_dose(rate_reading, cycles)[0]


def float_dose_stop(rate_reading):
    """Where a steady reading's single-precision sum stops growing: the
    first sum to which its increment adds nothing, and the cycles to get
    there."""
    return _float_dose(rate_reading)


def worst_in(rates, errors, low, high):
    """Of the tested rates from low to high: the largest error by size and
    its rate, None for an error where no reading is shown (the worst of
    all); (None, None) when no rate is tested there."""
    pts = [(r, e) for r, e in zip(rates, errors) if low <= r <= high]
    if not pts:
        return None, None
    missing = [r for r, e in pts if e is None]
    if missing:
        return missing[0], None
    return max(pts, key=lambda p: abs(p[1]))
