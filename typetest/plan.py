"""What the type test runs: every scenario as one orvane-sim command, in a
full and a quick size. Each job's log is reduced to JSON by
typetest.reduce; what a test reads of it is in report.py."""
from dataclasses import dataclass, field

COUNTS_PER_USV_H = 125.6

# Four points a decade (1, 1.8, 3.2, 5.6), from 0.05 to 10,000 µSv/h, and
# the background level of the simulator.
LINEARITY_RATES = [0.05, 0.1, 0.12, 0.18, 0.32, 0.56] + [
    m * 10 ** e for e in range(0, 4) for m in (1, 1.8, 3.2, 5.6)] + [10000]
# Between them above 10 µSv/h, for the overload curve.
OVERLOAD_RATES = [13, 24, 42, 75, 130, 240, 420, 750, 1300, 2400, 4200, 7500]
FALSE_ALARM_RATES = [0.05, 0.09, 0.12, 0.15, 0.19, 0.24, 0.29]
ALARM_STEPS = [0.35, 0.5, 1.3, 2, 10, 100]
RESPONSE_BASES = [0.1, 1, 10]
RESPONSE_FACTORS = [10, 100, 0.1, 0.01]
DOSE_RATES = [0.12, 1, 10, 100]
BATTERY_MV = list(range(3000, 4301, 10))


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
    step_before_s: int
    step_after_s: int
    false_alarm_runs: int  # runs of false_alarm_hours each, another seed each
    false_alarm_hours: float
    alarm_step_seeds: int
    dose_at: list
    drift_days: float
    battery_mv: list
    image_seeds: int
    linearity_rates: list = field(default_factory=lambda: LINEARITY_RATES)
    overload_rates: list = field(default_factory=lambda: OVERLOAD_RATES)
    false_alarm_rates: list = field(default_factory=lambda: FALSE_ALARM_RATES)
    alarm_steps: list = field(default_factory=lambda: ALARM_STEPS)
    response_bases: list = field(default_factory=lambda: RESPONSE_BASES)
    response_factors: list = field(default_factory=lambda: RESPONSE_FACTORS)
    dose_rates: list = field(default_factory=lambda: DOSE_RATES)


FULL = Sizes(seeds=10, settle_s=300, measure_s=600, width_seeds=10, width_rates=LINEARITY_RATES,
             width_settle_s=100, width_measure_s=300, overload_seeds=5, overload_measure_s=300, step_before_s=300, step_after_s=600, false_alarm_runs=4, false_alarm_hours=25,
             alarm_step_seeds=10, dose_at=[3600, 86400, 864000], drift_days=1,
             battery_mv=BATTERY_MV, image_seeds=10)

QUICK = Sizes(seeds=2, settle_s=200, measure_s=100, width_seeds=2, width_rates=[1, 100, 10000],
              width_settle_s=100, width_measure_s=100, overload_seeds=1, overload_measure_s=100, step_before_s=200, step_after_s=200, false_alarm_runs=1, false_alarm_hours=0.5,
              alarm_step_seeds=2, dose_at=[600, 3600], drift_days=1 / 24,
              battery_mv=[3000, 3300, 3307, 3650, 3999, 4000, 4300], image_seeds=2,
              linearity_rates=[0.12, 1, 10, 100, 1000, 10000], overload_rates=[3000],
              false_alarm_rates=[0.12], alarm_steps=[2], response_bases=[1], response_factors=[10],
              dose_rates=[1])


@dataclass
class Job:
    test: str  # which part of the report reads it
    params: dict  # what the report files it under
    args: list  # orvane-sim's arguments
    device_s: float
    pulses_per_s: float
    reduce: list = field(default_factory=list)  # typetest.reduce's options
    image: bool = False  # run on the emulated chip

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
                args += ["--pulse-width", f"{width_us}us"]
            jobs.append(Job(test, {"rate": rate, "seed": seed, "width_us": width_us or 25, "settle_s": settle_s},
                            args, end, rate * COUNTS_PER_USV_H, ["--series"], image))
    return jobs


def step_job(s, test, before, after, seed, image=False):
    end = s.step_before_s + s.step_after_s
    args = ["--for", duration(end), "--dose-rate", rate_text(before), "--seed", str(seed),
            "--events", events_arg([f"{s.step_before_s}s dose-rate {rate_text(after)}"])]
    return Job(test, {"from": before, "to": after, "seed": seed, "step_s": s.step_before_s}, args, end,
               max(before, after) * COUNTS_PER_USV_H, ["--series"], image)


def jobs(s):
    out = []
    out += linearity_jobs(s, "linearity", s.linearity_rates, s.seeds)
    out += linearity_jobs(s, "overload", s.overload_rates, s.overload_seeds, measure_s=s.overload_measure_s)
    for width in (10, 100):
        out += linearity_jobs(s, "width", s.width_rates, s.width_seeds, width, settle_s=s.width_settle_s,
                              measure_s=s.width_measure_s)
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
            out.append(step_job(s, "alarm_step", 0.12, to, seed))
    for rate in s.dose_rates:
        # A little past the last time read, so that a cycle falls after it.
        t = max(s.dose_at) + 10
        out.append(Job("dose", {"rate": rate}, ["--for", duration(t), "--dose-rate", rate_text(rate)], t,
                       rate * COUNTS_PER_USV_H, ["--dose-at", ",".join(str(x) for x in s.dose_at)]))
    t = s.drift_days * 86400
    for rate, crystal in ((0.12, "ok"), (10, "ok"), (0.12, "missing")):
        args = ["--for", duration(t), "--dose-rate", rate_text(rate)] + (["--crystal", crystal] if crystal != "ok" else [])
        out.append(Job("drift", {"rate": rate, "crystal": crystal}, args, t, rate * COUNTS_PER_USV_H, ["--time-texts"]))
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
    return out
