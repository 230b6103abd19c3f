"""What the type test runs: every scenario as one orvane-sim command, in a
full and a quick size. Each job's log is reduced to JSON by
typetest.reduce; what a test reads of it is in report.py."""
import re
from dataclasses import dataclass, field

COUNTS_PER_USV_H = 125.6
# Revision B shows readings up to here and "OVER" above.
RANGE_TOP = 1000

# Four points a decade (1, 1.8, 3.2, 5.6), from 0.05 to 10,000 µSv/h, the
# background level of the simulator, and 750, the end of the tighter band.
LINEARITY_RATES = sorted([0.05, 0.1, 0.12, 0.18, 0.32, 0.56, 750] + [
    m * 10 ** e for e in range(0, 4) for m in (1, 1.8, 3.2, 5.6)] + [10000])
# Between them above 10 µSv/h, for the overload curve; the fields above
# 10,000 are run where the simulator takes them (at the time of writing it
# stops at 10,000), with a shorter run: only the indication is read there.
OVERLOAD_RATES = [13, 24, 42, 75, 130, 240, 420, 1300, 2400, 4200, 7500]
OVERLOAD_HIGH_RATES = [30000, 100000]
# Steps from background into an overload.
OVERLOAD_STEP_RATES = [1300, 2400, 4200, 7500, 10000, 30000, 100000]
FALSE_ALARM_RATES = [0.05, 0.09, 0.12, 0.15, 0.19, 0.24, 0.29]
ALARM_STEPS = [0.35, 0.5, 0.6, 1.3, 2, 5, 10, 100]
RESPONSE_BASES = [0.1, 1, 10]
RESPONSE_FACTORS = [10, 100, 0.1, 0.01]
DOSE_RATES = [0.12, 1, 10, 100]
# The last dose time is read only up to this rate: above it a ten-day run is
# the longest of the whole test, and the field stops at "9999." before then.
DOSE_LONG_UP_TO = 10
BIAS_RATES = [0.1, 0.18, 0.32, 0.56, 1, 1.8, 3.2, 5.6, 10, 18, 32, 56, 100]
CRYSTAL_RATES = [0.12, 2, 20, 300]
# Detectors whose pulses are 10 % shorter or longer than revision B assumes.
TAU_WIDTHS_US = [22.5, 27.5]
TAU_RATES = [0.12, 1, 10, 100, 320, 560, 750, 1000]
BATTERY_MV = list(range(3000, 4301, 10))
# A detector that falls silent above this dose rate, and the fields run with it.
SILENT_ABOVE = 2000
SILENT_RATES = [3000, 10000, 100000]


@dataclass
class Sizes:
    seeds: int
    settle_s: int  # cycles before this are left out: the slow average still rises
    measure_s: int
    width_seeds: int
    width_rates: list
    width_settle_s: int  # only the fast reading is read there: it settles in seconds
    width_measure_s: int
    overload_seeds: int
    overload_measure_s: int
    overload_high_settle_s: int
    overload_high_measure_s: int
    overload_step_seeds: int  # each with the step at another point of the counting window
    overload_step_before_s: int
    overload_step_after_s: int
    step_before_s: int
    step_after_s: int
    false_alarm_runs: int  # runs of false_alarm_hours each, another seed each
    false_alarm_hours: float
    alarm_step_seeds: int  # each with the step at another point of the counting window
    dose_at: list
    drift_days: float  # at background; the other drift runs last a day at most
    battery_mv: list
    image_seeds: int
    bias_seeds: int
    bias_settle_s: int
    bias_measure_s: int
    crystal_seeds: int
    crystal_s: int
    tau_seeds: int
    linearity_rates: list = field(default_factory=lambda: LINEARITY_RATES)
    overload_rates: list = field(default_factory=lambda: OVERLOAD_RATES)
    overload_high_rates: list = field(default_factory=lambda: OVERLOAD_HIGH_RATES)
    overload_step_rates: list = field(default_factory=lambda: OVERLOAD_STEP_RATES)
    false_alarm_rates: list = field(default_factory=lambda: FALSE_ALARM_RATES)
    alarm_steps: list = field(default_factory=lambda: ALARM_STEPS)
    response_bases: list = field(default_factory=lambda: RESPONSE_BASES)
    response_factors: list = field(default_factory=lambda: RESPONSE_FACTORS)
    dose_rates: list = field(default_factory=lambda: DOSE_RATES)
    bias_rates: list = field(default_factory=lambda: BIAS_RATES)
    crystal_rates: list = field(default_factory=lambda: CRYSTAL_RATES)
    tau_rates: list = field(default_factory=lambda: TAU_RATES)
    silent_rates: list = field(default_factory=lambda: SILENT_RATES)


FULL = Sizes(seeds=10, settle_s=300, measure_s=600, width_seeds=10, width_rates=LINEARITY_RATES,
             width_settle_s=100, width_measure_s=300, overload_seeds=5, overload_measure_s=300,
             overload_high_settle_s=60, overload_high_measure_s=120, overload_step_seeds=5,
             overload_step_before_s=200, overload_step_after_s=60, step_before_s=300, step_after_s=600,
             false_alarm_runs=10, false_alarm_hours=10.1, alarm_step_seeds=10, dose_at=[3600, 86400, 864000],
             drift_days=10, battery_mv=BATTERY_MV, image_seeds=10, bias_seeds=10, bias_settle_s=300,
             bias_measure_s=3600, crystal_seeds=3, crystal_s=600, tau_seeds=10)

QUICK = Sizes(seeds=2, settle_s=200, measure_s=100, width_seeds=2, width_rates=[1, 100, 10000],
              width_settle_s=100, width_measure_s=100, overload_seeds=1, overload_measure_s=100,
              overload_high_settle_s=30, overload_high_measure_s=60, overload_step_seeds=1,
              overload_step_before_s=100, overload_step_after_s=30, step_before_s=200, step_after_s=200,
              false_alarm_runs=1, false_alarm_hours=0.5, alarm_step_seeds=2, dose_at=[600, 3600],
              drift_days=1 / 24, battery_mv=[3000, 3300, 3307, 3650, 3999, 4000, 4300], image_seeds=2,
              bias_seeds=4, bias_settle_s=100, bias_measure_s=1800, crystal_seeds=1, crystal_s=200,
              tau_seeds=1,
              linearity_rates=[0.12, 1, 10, 100, 1000, 10000], overload_rates=[3000], overload_high_rates=[30000],
              overload_step_rates=[3000, 30000], false_alarm_rates=[0.12], alarm_steps=[2], response_bases=[1],
              response_factors=[10], dose_rates=[1], bias_rates=[1], crystal_rates=[2], tau_rates=[1000])


@dataclass
class Job:
    test: str  # which part of the report reads it
    params: dict  # what the report files it under
    args: list  # orvane-sim's arguments
    device_s: float
    pulses_per_s: float
    reduce: list = field(default_factory=list)  # typetest.reduce's options
    image: bool = False  # run on the emulated chip
    build: str = "rev-a"  # which build of the measurement runs it (typetest.runner.PRESETS)

    def sim_args(self, image_path):
        return (["--image", image_path] if self.image else []) + self.args


def duration(seconds):
    return f"{seconds:g}s"


def rate_text(rate):
    return f"{rate:g}"


def events_arg(lines):
    # A pipe's content is taken whole: the command stays one line, to copy.
    body = "\\n".join(lines)
    return f"<(printf '{body}\\n')"


def linearity_jobs(s, test, rates, seeds, width_us=None, image=False, settle_s=None, measure_s=None):
    settle_s = s.settle_s if settle_s is None else settle_s
    end = settle_s + (s.measure_s if measure_s is None else measure_s)
    jobs = []
    for rate in rates:
        for seed in range(1, seeds + 1):
            args = ["--for", duration(end), "--dose-rate", rate_text(rate), "--seed", str(seed)]
            if width_us is not None:
                args += ["--pulse-width", f"{width_us:g}us"]
            jobs.append(Job(test, {"rate": rate, "seed": seed, "width_us": width_us or 25, "settle_s": settle_s},
                            args, end, rate * COUNTS_PER_USV_H, ["--series"], image))
    return jobs


def step_job(s, test, before, after, seed, image=False, before_s=None, after_s=None, phase_s=0.0):
    """A step of the set rate; `phase_s` moves it on within a counting window."""
    before_s = s.step_before_s if before_s is None else before_s
    after_s = s.step_after_s if after_s is None else after_s
    step_s = round(before_s + phase_s, 3)
    end = before_s + after_s
    args = ["--for", duration(end), "--dose-rate", rate_text(before), "--seed", str(seed),
            "--events", events_arg([f"{step_s:g}s dose-rate {rate_text(after)}"])]
    return Job(test, {"from": before, "to": after, "seed": seed, "step_s": step_s}, args, end,
               max(before, after) * COUNTS_PER_USV_H, ["--series"], image)


def jobs(s, build="rev-a", max_rate=10000, silent_option=None):
    """Every job of one build. `max_rate`: the highest dose rate the
    simulator takes; the rates above it are left out (see skipped()).
    `silent_option`: the simulator's option for a detector that falls silent
    (silent_option()), whose runs are left out without it."""
    out = []
    out += linearity_jobs(s, "linearity", [r for r in s.linearity_rates if r <= max_rate], s.seeds)
    out += linearity_jobs(s, "overload", [r for r in s.overload_rates if r <= max_rate], s.overload_seeds,
                          measure_s=s.overload_measure_s)
    out += linearity_jobs(s, "overload", [r for r in s.overload_high_rates if r <= max_rate], s.overload_seeds,
                          settle_s=s.overload_high_settle_s, measure_s=s.overload_high_measure_s)
    for rate in s.overload_step_rates:
        if rate <= max_rate:
            for seed in range(1, s.overload_step_seeds + 1):
                out.append(step_job(s, "overload_step", 0.12, rate, seed, before_s=s.overload_step_before_s,
                                    after_s=s.overload_step_after_s,
                                    phase_s=0.15 * (seed - 1) if s.overload_step_seeds > 1 else 0.0))
    if silent_option:
        silent = [silent_option, f"silent:{SILENT_ABOVE:g}"]
        for job in linearity_jobs(s, "silent", [r for r in s.silent_rates if r <= max_rate], s.overload_seeds,
                                  settle_s=s.overload_high_settle_s, measure_s=s.overload_high_measure_s):
            job.args += silent
            out.append(job)
        for seed in range(1, s.overload_step_seeds + 1):
            for rate in [r for r in s.silent_rates if r <= max_rate][-1:]:
                job = step_job(s, "silent_step", 0.12, rate, seed, before_s=s.overload_step_before_s,
                               after_s=s.overload_step_after_s, phase_s=0.15 * (seed - 1) if s.overload_step_seeds > 1 else 0.0)
                job.args += silent
                out.append(job)
    for width in (10, 100):
        out += linearity_jobs(s, "width", s.width_rates, s.width_seeds, width, settle_s=s.width_settle_s,
                              measure_s=s.width_measure_s)
    for width in TAU_WIDTHS_US:
        out += linearity_jobs(s, "tau", s.tau_rates, s.tau_seeds, width, settle_s=s.width_settle_s,
                              measure_s=s.width_measure_s)
    out += linearity_jobs(s, "tau", s.tau_rates, s.tau_seeds, 25, settle_s=s.width_settle_s,
                          measure_s=s.width_measure_s)
    out += linearity_jobs(s, "bias", s.bias_rates, s.bias_seeds, settle_s=s.bias_settle_s, measure_s=s.bias_measure_s)
    for base in s.response_bases:
        for factor in s.response_factors:
            for seed in range(1, s.seeds + 1):
                out.append(step_job(s, "response", base, round(base * factor, 6), seed))
    for rate in s.false_alarm_rates:
        for run in range(1, s.false_alarm_runs + 1):
            hours = s.false_alarm_hours
            out.append(Job("false_alarm", {"rate": rate, "seed": run},
                           ["--for", duration(hours * 3600), "--dose-rate", rate_text(rate), "--seed", str(run)],
                           hours * 3600, rate * COUNTS_PER_USV_H, ["--skip", str(s.settle_s)]))
    for to in s.alarm_steps:
        for seed in range(1, s.alarm_step_seeds + 1):
            # The steps spread over a counting window: where in it a step
            # falls decides how soon a whole window sees it.
            out.append(step_job(s, "alarm_step", 0.12, to, seed, phase_s=(seed - 1) / s.alarm_step_seeds))
    for rate in s.dose_rates:
        at = [x for x in s.dose_at if x <= 86400 or rate <= DOSE_LONG_UP_TO] or s.dose_at[:1]
        # A little past the last time read, so that a cycle falls after it.
        t = max(at) + 10
        out.append(Job("dose", {"rate": rate}, ["--for", duration(t), "--dose-rate", rate_text(rate)], t,
                       rate * COUNTS_PER_USV_H, ["--dose-at", ",".join(str(x) for x in at)]))
    for rate, crystal, days in ((0.12, "ok", s.drift_days), (10, "ok", min(1, s.drift_days)),
                                (0.12, "missing", min(1, s.drift_days))):
        t = days * 86400
        args = ["--for", duration(t), "--dose-rate", rate_text(rate)] + (["--crystal", crystal] if crystal != "ok" else [])
        out.append(Job("drift", {"rate": rate, "crystal": crystal}, args, t, rate * COUNTS_PER_USV_H, ["--time-texts"]))
    for rate in s.crystal_rates:
        for seed in range(1, s.crystal_seeds + 1):
            t = s.crystal_s
            out.append(Job("crystal", {"rate": rate, "seed": seed},
                           ["--for", duration(t), "--dose-rate", rate_text(rate), "--seed", str(seed),
                            "--crystal", "missing"], t, rate * COUNTS_PER_USV_H, ["--series"]))
    for charger in ("nochg", "chg"):
        for mv in s.battery_mv:
            out.append(Job("battery", {"mv": mv, "charger": charger},
                           ["--cycles", "1", "--battery-mv", str(mv), "--charger", charger], 3, 15, ["--series"]))
    for rate in (0.12, 2, 20):
        for backend_image in (False, True):
            out += linearity_jobs(s, "image", [rate], s.image_seeds, image=backend_image)
    for seed in range(1, s.image_seeds + 1):
        for backend_image in (False, True):
            out.append(step_job(s, "image_step", 1, 10, seed, image=backend_image))
    for job in out:
        job.build = build
    return out


def skipped(s, max_rate):
    """The rates of the plan the simulator does not take yet."""
    rates = set(s.linearity_rates) | set(s.overload_rates) | set(s.overload_high_rates) | set(s.overload_step_rates)
    return sorted(r for r in rates if r > max_rate)


def max_dose_rate(help_text):
    """The highest dose rate orvane-sim takes, from its --help."""
    m = re.search(r"--dose-rate\b.*?\b0 to ([0-9][0-9,.]*) uSv/h", help_text)
    if not m:
        raise ValueError("orvane-sim --help names no range of --dose-rate")
    return float(m.group(1).replace(",", ""))


def silent_option(help_text):
    """orvane-sim's option, if it has one, for a detector that falls silent
    in an extreme field rather than holding its line low (taking silent:U,
    U in µSv/h)."""
    for line in help_text.splitlines():
        m = re.match(r"\s*(--[a-z-]+)\b.*\bsilent:", line)
        if m:
            return m.group(1)
    return None
