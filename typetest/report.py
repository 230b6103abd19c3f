"""Writes the type-test report (Markdown with PNG plots beside it) from the
figures, both builds of the measurement side by side, and the checks its
quick form must pass."""
import os

from typetest import analysis as A
from typetest import figures as F
from typetest import plots
from typetest.plan import RANGE_TOP, SILENT_ABOVE, TAU_WIDTHS_US
from typetest.runner import BUILD_NAMES, sim_command

READINGS = {"main": "fast reading", "avg": "average reading"}
BUILDS = BUILD_NAMES
REV_B = "rev-b"
COLOURS = plots.BUILD_COLOURS

# What revision B must be shown to reach.
RANGE_WIDE = (0.05, 1000, 0.20)  # from, to, limit of the fast reading's error
RANGE_TIGHT = (0.1, 750, 0.05)
OVERLOAD_UP_TO = 100000
BIAS = (0.1, 100, 0.01)
FALSE_BEEP_RATES = (0.05, 0.12, 0.15)
FALSE_BEEPS_PER_H = 1.0
FALSE_BEEP_HOURS = 100
FIRST_BEEP_STEPS = (0.6, 5)
FIRST_BEEP_S = 1.5
DRIFT_S_PER_DAY = 1.0
DOSE_DAY = (1, 86400, 0.002)  # rate, after, limit


def nice(x):
    """Three significant digits, thousands grouped: 2,910 rather than 2.91e+03."""
    if x >= 1000:
        return f"{float(f'{x:.3g}'):,.0f}"
    return f"{x:.3g}"


def pct(x, digits=1):
    return "–" if x is None else f"{100 * x:+.{digits}f} %"


def num(x, fmt="{:.4g}"):
    return "–" if x is None else fmt.format(x)


def span(s):
    if s % 86400 == 0:
        return f"{s // 86400:g} d"
    if s % 3600 == 0:
        return f"{s // 3600:g} h"
    return f"{s / 60:g} min"


def seconds(x, digits=0):
    return "–" if x is None else f"{x:.{digits}f} s"


def spread(x):
    return "–" if x["min"] is None else f"{x['min']:.0f}–{x['max']:.0f} s"


def cmd(job):
    return f"`{sim_command(job)}`"


def range_text(r, tested=None, ends=(None, None)):
    """A range of tested rates, and where the error crosses the limit
    beyond its ends (A.range_ends), which lies between tested rates."""
    if r is None:
        return "none (already outside at 1 µSv/h)"
    low = f"{r[0]:g}" + (" (the lowest rate tested)" if tested and r[0] == min(tested) else "")
    high = f"{r[1]:g}" + (" (the highest tested)" if tested and r[1] == max(tested) else "")
    crossings = [f"{pct(limit, 0)} near {nice(rate)}" for rate, limit in (e for e in ends if e)]
    text = f"{low} to {high} µSv/h"
    if crossings:
        text += " at the tested rates (interpolated, the error crosses " + " and ".join(crossings) + ")"
    return text


def header(*cells):
    return ["| " + " | ".join(cells) + " |", "|" + "---|" * len(cells)]


def reading_cell(r):
    """A mean reading with its band; "OVER" where the field shows it in
    every cycle, its share where in some."""
    if r["mean"] is None or r["over"] >= 1:
        return "OVER"
    text = f"{r['mean']:.4g} ± {r['band']:.2g}"
    if r["over"] > 0:
        text += f" (OVER in {over_share(r['over'])})"
    return text


def over_share(x):
    return f"{100 * x:.0f} %" if x >= 0.01 else f"{100 * x:.2f} %"


def verdict(ok, miss=None):
    if ok is None:
        return "not measured"
    return "**meets it**" if ok else "**misses it**" + (f" ({miss})" if miss else "")


# The core's clock with the crystal against the reset oscillator's.
CLOCK_RATIO = 32e6 / 2.097152e6


def crystal_too_high(rows):
    """Without the crystal: when every fast reading shown is more than 20 %
    high, by how many times, at the lowest and the highest rate; else
    None."""
    shown = [r for r in rows if r["main_error"] is not None]
    if not shown or not all(r["main_error"] > 0.2 for r in shown):
        return None
    first, last = shown[0], shown[-1]
    text = f"{1 + first['main_error']:.1f}× the set rate at {first['rate']:g} µSv/h"
    if last is not first:
        text += f", {1 + last['main_error']:.1f}× at {last['rate']:g}"
    return text


class Report:
    def __init__(self, jobs, results, sizes, out_dir, name="type-test", skipped=None, limits=None, silent_option=None,
                 failed=None, quick=False):
        self.quick_form = quick  # the short form's report, whose figures are rough
        # (job, message) of the runs that did not finish, in the plan's order.
        order = {id(j): i for i, j in enumerate(jobs)}
        self.failed = sorted(failed or [], key=lambda f: order.get(id(f[0]), 0))
        # A run that failed has no result: its figures leave it out, and the
        # report names it.
        jobs = [j for j in jobs if id(j) in results]
        self.jobs = jobs
        self.results = results
        self.s = sizes
        self.out = out_dir
        self.name = name
        self.assets = os.path.join(out_dir, name)
        os.makedirs(self.assets, exist_ok=True)
        self.lines = []
        self.h = {b: {} for b in BUILDS}  # the headline figures of each build
        self.targets = []  # (target, rev-a's figure, rev-b's figure, verdict)
        self.failures = [f"{j.build}: {sim_command(j)}: {m}" for j, m in self.failed]
        self.notes = []
        self.skipped = skipped or {}
        self.limits = limits or {}
        self.quick = {}  # what the quick checks read
        self.silent_option = silent_option  # orvane-sim's option for a detector that falls silent, if it has one
        self.range_ends = {}  # build: reading: the interpolated ends of its effective range (A.range_ends)

    def pairs(self, test, build):
        return F.by_test(self.jobs, self.results, test, build)

    def w(self, *lines):
        self.lines.extend(lines)

    def figure(self, file, alt):
        self.w(f"![{alt}]({self.name}/{file})", "")

    def target(self, what, a, b, ok, miss=None):
        self.targets.append((what, a, b, verdict(ok, miss)))

    def build(self):
        lin = {b: F.points(self.pairs("linearity", b)) for b in BUILDS}
        ranges = {b: F.ranges(lin[b]) for b in BUILDS}
        self.linearity(lin, ranges)
        self.overload(lin)
        self.width(lin)
        self.tau()
        self.bias()
        self.fluctuation(lin, ranges)
        self.response()
        self.alarms()
        self.dose(lin)
        self.drift()
        self.crystal()
        self.battery()
        self.image()
        self.check_alarm_draws()
        text = "\n".join(self.intro() + self.lines) + "\n"
        with open(os.path.join(self.out, self.name + ".md"), "w") as f:
            f.write(text)
        return text

    # ---- the sections

    def intro(self):
        s = self.s
        a, b = self.h["rev-a"], self.h[REV_B]
        lines = [
            "# How well the meter measures: the type test" + (", quick form" if self.quick_form else ""),
            "",
        ]
        if self.quick_form:
            lines += [
                "**The quick form** (`scripts/type-test --quick`): a few seeds, short runs and a handful of rates,",
                "enough for the checks that must hold, too few for figures to quote. The full report,",
                "`scripts/type-test` without `--quick`, is docs/type-test.md.",
                "",
            ]
        lines += [
            "Made by `scripts/type-test` from runs of the firmware on its virtual board (and, in the last",
            "section, of the chip image on the emulated chip). Every figure comes from the display log of",
            "those runs: the values the firmware sends to the screen, as a user reads them. Two builds of the",
            "measurement are measured side by side: **rev-a**, the measurement as first built (presets `host`",
            "and `chip`), and **rev-b**, measurement revision B (presets `host-revised` and `chip-revised`:",
            "counting windows of one second closed by the tick, the input's dead time undone, an overload",
            "shown as \"OVER\"). The reference limits drawn for rev-a are those of published meters and",
            "verification practice for ambient dose-rate meters; revision B's own targets are listed below,",
            "each with whether it meets it.",
            "",
            f"Each point of the linearity and fluctuation tests is the mean over {s.seeds} seeds of",
            f"{s.measure_s} cycles after the first {s.settle_s} s (the average is still rising before);",
            "bands are 95 % confidence intervals of that mean over the seeds. Where a field shows \"OVER\" its",
            f"reading counts as {RANGE_TOP:g} µSv/h, the range's top (a lower bound), and the share of such cycles",
            "is given.",
            "",
        ]
        for build, rates in self.skipped.items():
            if rates:
                lines += [f"Not run: {', '.join(f'{r:g}' for r in rates)} µSv/h for {build}: its simulator takes dose rates",
                          f"up to {self.limits.get(build, 0):g} µSv/h only (`orvane-sim --help`).", ""]
        if self.failed:
            lines += ["## Runs that failed", "",
                      "These runs stopped before their end; their figures below leave them out.", ""]
            lines += header("build", "test", "run", "what it said")
            for j, m in self.failed:
                lines.append(f"| {j.build} | {j.test} | {cmd(j)} | {m.replace('|', '/')} |")
            lines.append("")
        lines += ["## Summary", ""] + header("", "rev-a", "rev-b") + [
            f"| **Effective range** (fast reading within ±20 %) | {a.get('range', '–')} | {b.get('range', '–')} |",
            f"| the average reading's | {a.get('range_avg', '–')} | {b.get('range_avg', '–')} |",
            f"| **Error inside it** | {a.get('error_span', '–')} | {b.get('error_span', '–')} |",
            f"| error at 1 µSv/h | {a.get('error_1', '–')} | {b.get('error_1', '–')} |",
            f"| **Fluctuation** (COV of single fast readings) | {a.get('cov', '–')} | {b.get('cov', '–')} |",
            f"| **Response** to ×10 from 1 µSv/h (median: fast, average) | {a.get('response', '–')} | {b.get('response', '–')} |",
            f"| **False alarms** at 0.12 µSv/h | {a.get('false_alarms', '–')} | {b.get('false_alarms', '–')} |",
            f"| **Overload** | **DANGER.** {a.get('fold', '–')} | {b.get('overload', '–')} |",
            f"| **Time of day** | {a.get('drift', '–')} | {b.get('drift', '–')} |",
            f"| **Accumulated dose** | {a.get('dose', '–')} | {b.get('dose', '–')} |",
            f"| **Crystal missing** | {a.get('crystal', '–')} | {b.get('crystal', '–')} |",
            f"| **The image on the emulated chip** | {a.get('image', '–')} | {b.get('image', '–')} |",
            f"| **A detector silent above {SILENT_ABOVE:,} µSv/h** (a known limit) | {a.get('silent', '–')} | {b.get('silent', '–')} |",
            "",
            "## Revision B's targets",
            "",
            "What revision B must be shown to reach, the figure each build reaches, and whether revision B meets",
            "it (by how much it misses where it does). The sections below give every point.",
            "",
        ] + header("target", "rev-a", "rev-b", "revision B") + [
            f"| {t} | {x} | {y} | {v} |" for t, x, y, v in self.targets] + [""]
        return lines

    def linearity(self, lin, ranges):
        self.w("## 1. Linearity", "",
               "Both readings against the set dose rate, once settled. The fast reading is the main value",
               "(`mainVal`), the average the smaller one beneath it (`avgVal`).", "")
        cells = ["set (µSv/h)"]
        for b in BUILDS:
            cells += [f"{b}: fast reading", f"{b}: error", f"{b}: average reading", f"{b}: error",
                      f"{b}: pulses taken", f"{b}: cycle (s)"]
        self.w(*header(*cells))
        by_rate = {b: {p.rate: p for p in lin[b]} for b in BUILDS}
        for rate in sorted({p.rate for b in BUILDS for p in lin[b]}):
            row = [f"{rate:g}"]
            for b in BUILDS:
                p = by_rate[b].get(rate)
                if p is None:
                    row += ["–"] * 6
                    continue
                m, a = p.readings["main"], p.readings["avg"]
                row += [reading_cell(m), pct(m["error"]), reading_cell(a), pct(a["error"]),
                        pct(p.counted, 1).lstrip("+"), num(p.period, "{:.4f}")]
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        for b in BUILDS:
            pts = lin[b]
            if not pts:
                continue
            tested = [p.rate for p in pts]
            inside = [p for p in pts if ranges[b]["main"] and ranges[b]["main"][0] <= p.rate <= ranges[b]["main"][1]]
            one = min(pts, key=lambda p: abs(p.rate - 1))
            h = self.h[b]
            for name, field in (("main", "range"), ("avg", "range_avg")):
                ends = A.range_ends(tested, [p.readings[name]["error"] for p in pts], ranges[b][name])
                h[field] = range_text(ranges[b][name], tested, ends)
                self.range_ends.setdefault(b, {})[name] = ends
            h["error_1"] = pct(one.readings["main"]["error"])
            self.quick.setdefault(b, {})["error_1"] = one.readings["main"]["error"]
            top = [p for p in pts if p.rate == RANGE_TOP]
            if top:
                self.quick[b]["error_top"] = top[0].readings["main"]["error"]
            if inside:
                errs = [p.readings["main"]["error"] for p in inside]
                h["error_span"] = f"{pct(min(errs))} to {pct(max(errs))}"
        curves = []
        for b in BUILDS:
            pts = lin[b]
            # The average lies on the fast reading over most of the range:
            # drawn over it, thin, with hollow rings, so that both show.
            styles = ({"fmt": "-o", "lw": 2}, {"fmt": "--o", "lw": 1, "ms": 7, "mfc": "none", "zorder": 3})
            for name, colour, style in zip(("main", "avg"), COLOURS[b], styles):
                curves.append((f"{b}: {READINGS[name]}", [p.rate for p in pts],
                               [None if p.readings[name]["error"] is None else 100 * p.readings[name]["error"] for p in pts],
                               [100 * p.readings[name]["band_rel"] for p in pts], {"color": colour, **style}))
        # Each build's effective range ends where its fast reading's error
        # crosses the limit, between tested rates where interpolated.
        limits = []
        for b in BUILDS:
            r = ranges[b]["main"]
            if r is None:
                continue
            high = self.range_ends.get(b, {}).get("main", (None, None))[1]
            x = high[0] if high else r[1]
            limits.append((f"{b}: effective range up to {nice(x)} µSv/h" + (" (interpolated)" if high else ""), x,
                           COLOURS[b][0]))
        plots.error_plot(os.path.join(self.assets, "linearity.png"), "Linearity (pulse width 25 µs)", curves,
                         [p.rate for p in lin["rev-a"]], tight=(RANGE_TIGHT[0], RANGE_TIGHT[1], 100 * RANGE_TIGHT[2]),
                         limits=limits)
        self.figure("linearity.png", "Relative error of both readings against the set dose rate, both builds")
        a = lin["rev-a"]
        one = min(a, key=lambda p: abs(p.rate - 1))
        period = one.period
        self.w(f"**Effective range**: rev-a's fast reading stays within ±20 % from {self.h['rev-a'].get('range')};"
               f" rev-b's from {self.h[REV_B].get('range')}.", "",
               "Why rev-a reads high at low rates: the count of one counting window is divided by the one second the",
               f"tick counted, but the window runs from one cycle's read to the next, {num(period, '{:.3f}')} s at 1 µSv/h:",
               "the cycle begins when the second is full and first sends the time, the power check and the",
               "battery gauge (two commands at 9600 baud) before it reads the count. Why it reads low at high",
               "rates: pulses are lost at the input (the next section). Its values are those shown, truncated to",
               "their digits: at 0.05 µSv/h half a digit is 1 % of the reading.", "",
               "Rev-b's windows are one second of the tick each, closed by the tick itself, and the pulses the",
               "paralysable input loses are given back from the fraction of ticks that find the line low; its",
               "readings are rounded to the digits shown. Above the range's top it shows \"OVER\".", "",
               f"A point: {cmd(one.jobs[0])}.", "")
        for (low, high, limit) in (RANGE_WIDE, RANGE_TIGHT):
            figs = {}
            for b in BUILDS:
                rate, err = A.worst_in([p.rate for p in lin[b]], [p.readings["main"]["error"] for p in lin[b]], low, high)
                figs[b] = (rate, err)
            rate_b, err_b = figs[REV_B]
            tested = [p.rate for p in lin[REV_B]]
            covered = bool(tested) and min(tested) <= low and max(tested) >= high

            def text(f):
                r, e = f
                if r is None:
                    return "–"
                return f"worst {pct(e)} at {r:g}" if e is not None else f"no reading (OVER) at {r:g}"

            if rate_b is None or not covered:
                ok, miss = None, None
            elif err_b is None:
                ok, miss = False, f"no reading at {rate_b:g} µSv/h"
            else:
                ok = abs(err_b) <= limit
                miss = None if ok else f"by {100 * (abs(err_b) - limit):.1f} points at {rate_b:g} µSv/h"
            self.target(f"fast reading's error within ±{100 * limit:g} % from {low:g} to {high:g} µSv/h (mean error, worst point)",
                        text(figs["rev-a"]), text(figs[REV_B]), ok, miss)

    def overload(self, lin):
        pts = {b: F.points(self.pairs("linearity", b) + self.pairs("overload", b)) for b in BUILDS}
        a_ranges = F.ranges(lin["rev-a"])
        top = a_ranges["main"][1] if a_ranges["main"] else None
        self.w("## 2. Overload", "",
               "From the top of rev-a's effective range up, the mean readings of both builds and the fraction of",
               "the detector's pulses the input takes (counted by the firmware of those the detector gave, from",
               "`--stats`). Above 10,000 µSv/h only the indication is read: shorter runs.", "")
        if top is None:
            self.w("Rev-a has no effective range: no overload curve.", "")
            return
        o = F.overload(pts["rev-a"], top)
        tau = F.dead_time_us(pts["rev-a"])
        above = {b: {p.rate: p for p in pts[b] if p.rate >= top} for b in BUILDS}
        self.w(*header("set (µSv/h)", "rev-a: fast reading", "rev-a: average reading", "rev-a: pulses taken",
                       "rev-a: shows as if in range", "rev-b: fast reading", "rev-b: average reading", "rev-b: pulses taken"))
        for rate in sorted(set(above["rev-a"]) | set(above[REV_B])):
            pa, pb = above["rev-a"].get(rate), above[REV_B].get(rate)
            row = [f"{rate:g}"]
            if pa:
                m = pa.readings["main"]["mean"]
                row += [f"{m:.4g}", f"{pa.readings['avg']['mean']:.4g}", pct(pa.counted).lstrip("+"),
                        "**yes**" if m < top and rate > top else ""]
            else:
                row += ["–"] * 4
            if pb:
                row += [reading_cell(pb.readings["main"]), reading_cell(pb.readings["avg"]), pct(pb.counted).lstrip("+")]
            else:
                row += ["–"] * 3
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        curves = []
        for b in BUILDS:
            ps = [p for p in pts[b] if p.rate >= top]
            curves.append((b, COLOURS[b], [p.rate for p in ps], [p.readings["main"]["mean"] for p in ps],
                           [p.readings["avg"]["mean"] for p in ps], [p.readings["main"]["over"] for p in ps],
                           [p.counted for p in ps]))
        plots.overload_plot(os.path.join(self.assets, "overload.png"), curves, top, o["fold"], RANGE_TOP,
                            alarm=F.FIRST_ALARM, silent=o["silent"])
        self.figure("overload.png", "Reading against set rate above the range, both builds")
        fold = o["fold"]
        self.quick["fold"] = fold
        self.quick["top"] = top
        if fold:
            text = (f"Above {nice(fold)} µSv/h the fast reading falls back below the top of the range and keeps falling:"
                    f" it peaks at {nice(o['peak'])} µSv/h (set {o['peak_rate']:g}) and shows less the stronger the field,"
                    " down to 0.000 at full saturation. A field far too strong reads as a field inside the range.")
            if o["silent"]:
                text += (f" From {nice(o['silent'])} µSv/h on, the reading is below {F.FIRST_ALARM:g} µSv/h, the first dose-rate alarm's"
                         f" threshold: neither dose-rate alarm sounds, in a field about {nice(o['silent'] / 0.12)} times"
                         " the background of 0.12 µSv/h.")
        else:
            text = "The reading does not fall back below the top of the range within the tested rates."
        self.h["rev-a"]["fold"] = text
        self.w(f"> **DANGER (rev-a).** {text} Rev-a gives no overload indication.", "",
               "Cause: each pulse holds the input low for its width (25 µs here), and a pulse that starts while",
               "the line is still low merges into the same low stretch: only the falling edge that starts a stretch",
               "raises the interrupt, and the pulse handler's own time (its click) hides further edges. The input",
               "is paralysable: the observed rate m = n·e^(−nτ) rises to a peak near n = 1/τ and falls towards zero",
               "above it" + (f"; the fraction taken here fits τ ≈ {tau:.1f} µs" if tau else "") + ". Rev-a shows",
               "only those stretches.", "",
               f"A point: {cmd(o['points'][-1].jobs[0])}.", "")
        self.overload_indication(top)

    def overload_indication(self, top):
        self.w("### The overload indication", "",
               "Above the range's top revision B is to show the overload in every cycle: \"OVER\" in the counts",
               "field and both dose-rate fields, \"OVER\" drawn in the alarm box by both dose-rate checks, and both",
               "dose-rate checks' beeps (read from the time the draws take: a beep holds the cycle); never a value.",
               "Settled: every cycle of the runs above, from the first on. The counts are cycles over all seeds.", "")
        settled = {b: F.overload_settled(self.pairs("linearity", b) + self.pairs("overload", b), RANGE_TOP)
                   for b in BUILDS}
        rates = sorted({r["rate"] for b in BUILDS for r in settled[b]})
        self.w(*header("set (µSv/h)", "rev-a: cycles with the whole indication", "rev-a: cycles showing a value",
                       "rev-b: cycles with the whole indication", "rev-b: cycles showing a value",
                       "rev-b: lacking OVER (fast, average, counts)", "rev-b: lacking the box's OVER",
                       "rev-b: lacking a beep"))
        idx = {b: {r["rate"]: r for r in settled[b]} for b in BUILDS}
        for rate in rates:
            row = [f"{rate:g}"]
            for b in BUILDS:
                r = idx[b].get(rate)
                row += ["–", "–"] if r is None else [f"{r['whole']}/{r['cycles']}", f"{r['values']}"]
            r = idx[REV_B].get(rate)
            if r is None:
                row += ["–"] * 3
            else:
                mi = r["missing"]
                row += [f"{mi['main']}, {mi['avg']}, {mi['cps']}", f"{mi['box']}", f"{mi['beeps']}"]
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        steps = {b: F.overload_steps(self.pairs("overload_step", b)) for b in BUILDS}
        n = self.s.overload_step_seeds
        self.w(f"After a step from 0.12 µSv/h to the rate given at {self.s.overload_step_before_s} s, {n} run{'s' if n > 1 else ''} each, the",
               "step moved on by 0.15 s a run so that it falls at another point of the counting window each time",
               "(the windows close at the same point of every second). All cycles sent after the step, over",
               f"{self.s.overload_step_after_s} s:", "")
        self.w(*header("step 0.12 → (µSv/h)", "rev-a: cycles with the whole indication", "rev-a: cycles showing a value",
                       "rev-b: runs with it from the first cycle after the step", "rev-b: cycles with the whole indication",
                       "rev-b: cycles showing a value", "rev-b: longest delay to it", "rev-b: cycles without it once shown"))
        sidx = {b: {r["to"]: r for r in steps[b]} for b in BUILDS}
        for rate in sorted({r["to"] for b in BUILDS for r in steps[b]}):
            row = [f"{rate:g}"]
            r = sidx["rev-a"].get(rate)
            row += ["–", "–"] if r is None else [f"{r['whole']}/{r['cycles']}", f"{r['values']}"]
            r = sidx[REV_B].get(rate)
            if r is None:
                row += ["–"] * 5
            else:
                row += [f"{r['first_cycle']}/{r['runs']}", f"{r['whole']}/{r['cycles']}", f"{r['values']}",
                        seconds(r["delay_max"], 2) if r["never"] == 0 else f"never in {r['never']} runs",
                        f"{r['gaps_after']}"]
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        if steps[REV_B]:
            phases = ", ".join(f"{x:.2f}" for x in steps[REV_B][0]["phases"])
            self.w(f"The steps fall at {phases} s past the whole second. A point: {cmd(steps[REV_B][-1]['jobs'][-1])}.", "")
        # The verdict over both, from the top to the highest rate run.
        sb, tb = settled[REV_B], steps[REV_B]
        bad_settled = [r for r in sb if r["whole"] < r["cycles"] or r["values"]]
        bad_steps = [r for r in tb if r["whole"] < r["cycles"] or r["values"]]
        highest = max([r["rate"] for r in sb] + [r["to"] for r in tb], default=None)
        for r in sb:
            self.quick.setdefault("overload", {})[r["rate"]] = r["whole"] == r["cycles"] and not r["values"]
        for r in tb:
            self.quick.setdefault("overload_step", {})[r["to"]] = r["whole"] == r["cycles"] and not r["values"]
        if highest is None:
            text_b, ok, miss = "not run", None, None
        else:
            cycles = sum(r["cycles"] for r in sb + tb)
            whole = sum(r["whole"] for r in sb + tb)
            text_b = (f"{whole} of {cycles} cycles from {nice(min(r['rate'] for r in sb))} to {nice(highest)} µSv/h"
                      f" ({len(sb)} rates settled, {len(tb)} steps)")
            short = []
            for r in bad_settled:
                short.append(f"{r['cycles'] - r['whole']} cycles at {r['rate']:g} settled")
            for r in bad_steps:
                short.append(f"{r['cycles'] - r['whole']} cycles after the step to {r['to']:g}")
            ok = not short
            miss = "; ".join(short) if short else None
            if highest < OVERLOAD_UP_TO:
                text_b += f"; above {highest:g} not run" + (
                    ": the simulator stops there" if self.limits.get(REV_B, OVERLOAD_UP_TO) < OVERLOAD_UP_TO
                    else " in this form of the test")
                ok = False if short else None
        a_vals = sum(r["values"] for r in settled["rev-a"] + steps["rev-a"])
        a_cycles = sum(r["cycles"] for r in settled["rev-a"] + steps["rev-a"])
        self.target(f"overload indication in every cycle above {RANGE_TOP:g} up to {OVERLOAD_UP_TO:,} µSv/h, settled and after a step"
                    " from 0.12, never a value (cycles with it)",
                    f"none: a value in {a_vals} of {a_cycles} cycles", text_b,
                    ok if highest is None or highest >= OVERLOAD_UP_TO else (False if bad_settled or bad_steps else None),
                    miss)
        if highest is not None:
            if not bad_settled and not bad_steps:
                self.h[REV_B]["overload"] = (f"\"OVER\" in the fields and the alarm box, with both dose-rate beeps, in every cycle"
                                             f" from {nice(min(r['rate'] for r in sb))} to {nice(highest)} µSv/h, settled and from the"
                                             " first cycle after a step from background")
            else:
                self.h[REV_B]["overload"] = "the indication is missing in some cycles: " + (miss or "")
        self.silent()

    def silent(self):
        self.w("### A detector that falls silent", "",
               "A detector that falls silent in an extreme field, rather than holding its line low, is a known",
               "limit of a busy-fraction design such as revision B's: with no pulses and the line high at every tick,",
               "a window looks like no field at all, and the meter shows a low reading where it should show",
               "\"OVER\". The detector modelled above holds its line low ever longer as the field rises, which is",
               "what revision B relies on.", "")
        pairs = {b: self.pairs("silent", b) for b in BUILDS}
        if not any(pairs.values()):
            self.w("The simulator has no option to model a detector that falls silent, so no run shows that case.", "")
            return
        self.w(f"With `{self.silent_option} silent:{SILENT_ABOVE:g}` the detector makes no pulses while the field is above",
               f"{SILENT_ABOVE:g} µSv/h. Settled, every cycle from the first on:", "")
        settled = {b: {r["rate"]: r for r in F.overload_settled(pairs[b], RANGE_TOP)} for b in BUILDS}
        pts = {b: {p.rate: p for p in F.points(pairs[b])} for b in BUILDS}
        self.w(*header("set (µSv/h)", "rev-a: fast reading", "rev-a: cycles showing a value",
                       "rev-b: fast reading", "rev-b: cycles with the whole indication", "rev-b: cycles showing a value"))
        for rate in sorted({r for b in BUILDS for r in settled[b]}):
            row = [f"{rate:g}"]
            for b in BUILDS:
                r, p = settled[b].get(rate), pts[b].get(rate)
                reading = "–" if p is None else reading_cell(p.readings["main"])
                if b == "rev-a":
                    row += [reading, "–" if r is None else f"{r['values']}/{r['cycles']}"]
                else:
                    row += [reading, "–" if r is None else f"{r['whole']}/{r['cycles']}",
                            "–" if r is None else f"{r['values']}/{r['cycles']}"]
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        steps = {b: {r["to"]: r for r in F.overload_steps(self.pairs("silent_step", b))} for b in BUILDS}
        for to in sorted({t for b in BUILDS for t in steps[b]}):
            parts = []
            for b in BUILDS:
                r = steps[b].get(to)
                if r:
                    parts.append(f"{b} shows a value in {r['values']} of the {r['cycles']} cycles after it"
                                 + (f" and the whole indication in {r['whole']}" if b == REV_B else ""))
            self.w(f"After a step from 0.12 to {to:g} µSv/h with the same detector: " + "; ".join(parts) + ".", "")
        for b in BUILDS:
            rs = list(settled[b].values())
            if rs:
                values = sum(r["values"] for r in rs)
                cycles = sum(r["cycles"] for r in rs)
                shown = [pts[b][r["rate"]].readings["main"]["mean"] for r in rs if r["rate"] in pts[b]]
                self.h[b]["silent"] = (f"a value in {values} of {cycles} cycles from {nice(min(settled[b]))} to"
                                       f" {nice(max(settled[b]))} µSv/h" + (f", the fast reading {max(shown):.3f} at most on average"
                                                                        if shown and None not in shown else ""))
        rb = [r for r in settled[REV_B].values()]
        if rb and all(r["values"] for r in rb):
            self.w("> **Revision B shows a value inside the range in a field that silences the detector**: the",
                   "> overload indication relies on the input being held low, and a silent detector never holds it.", "")
        any_job = next((j for j, _ in pairs[REV_B]), None)
        if any_job:
            self.w(f"A point: {cmd(any_job)}.", "")

    def width(self, lin):
        self.w("## 3. Pulse width", "",
               "The linearity of the fast reading again, for detectors whose pulses hold the input low for 10,",
               "25 and 100 µs: the effective range depends on the detector (revision B assumes 25 µs). At 10 and",
               f"100 µs each point is the mean of {self.s.width_measure_s} cycles after the first {self.s.width_settle_s} s over",
               f"{self.s.width_seeds} seeds.", "")
        curves = {}
        for b in BUILDS:
            pairs = self.pairs("width", b)
            cs = [("25 µs", lin[b])]
            for width in (10, 100):
                sel = [(j, r) for j, r in pairs if j.params["width_us"] == width]
                if sel:
                    cs.append((f"{width} µs", F.points(sel)))
            cs.sort(key=lambda c: int(c[0].split()[0]))
            curves[b] = cs
        cells = ["pulse width"]
        for b in BUILDS:
            cells += [f"{b}: effective range (fast reading)", f"{b}: error at 1 µSv/h", f"{b}: peak reading"]
        self.w(*header(*cells))
        labels = [c[0] for c in curves["rev-a"]]
        for label in labels:
            row = [label]
            for b in BUILDS:
                got = [pts for lab, pts in curves[b] if lab == label]
                if not got or not got[0]:
                    row += ["–"] * 3
                    continue
                pts = got[0]
                r = F.ranges(pts)["main"]
                ends = A.range_ends([p.rate for p in pts], [p.readings["main"]["error"] for p in pts], r)
                one = min(pts, key=lambda p: abs(p.rate - 1))
                shown = [p for p in pts if p.readings["main"]["error"] is not None]
                peak = max(shown, key=lambda p: p.readings["main"]["mean"]) if shown else None
                row += [range_text(r, ends=ends), pct(one.readings["main"]["error"]),
                        "–" if peak is None else f"{peak.readings['main']['mean']:.4g} µSv/h at {peak.rate:g}"]
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        styles = {"10 µs": ":", "25 µs": "-", "100 µs": "--"}
        plot_curves = []
        for b in BUILDS:
            for label, pts in curves[b]:
                plot_curves.append((f"{b}: {label}", [p.rate for p in pts],
                                    [None if p.readings["main"]["error"] is None else 100 * p.readings["main"]["error"]
                                     for p in pts],
                                    [100 * p.readings["main"]["band_rel"] for p in pts],
                                    {"color": COLOURS[b][0] if label == "25 µs" else COLOURS[b][1],
                                     "fmt": styles.get(label, "-") + ("o" if b == "rev-a" else "s"),
                                     "alpha": 1 if label == "25 µs" else 0.8}))
        plots.error_plot(os.path.join(self.assets, "pulse-width.png"), "Linearity of the fast reading by pulse width",
                         plot_curves, [p.rate for p in lin["rev-a"]])
        self.figure("pulse-width.png", "Relative error by pulse width, both builds")
        pairs = self.pairs("width", REV_B)
        if pairs:
            self.w("Rev-b undoes a dead time of 25 µs: with pulses of 10 or 100 µs it corrects by the wrong amount,",
                   "and its busy fraction no longer matches the rate it computes.", "",
                   f"A point: {cmd(pairs[0][0])}.", "")

    def tau(self):
        pts = {b: {} for b in BUILDS}
        for b in BUILDS:
            pairs = self.pairs("tau", b)
            for width in [25] + TAU_WIDTHS_US:
                sel = [(j, r) for j, r in pairs if j.params["width_us"] == width]
                pts[b][width] = {p.rate: p for p in F.points(sel)}
        widths = [TAU_WIDTHS_US[0], 25, TAU_WIDTHS_US[1]]
        self.w("### A detector whose pulses are 10 % shorter or longer", "",
               "Revision B's firmware takes the pulse width as 25 µs. The error of the mean fast reading when the",
               f"detector's pulses last {widths[0]:g} or {widths[2]:g} µs instead, against the same firmware (runs as in",
               f"the table above, {self.s.tau_seeds} seeds):", "")
        cells = ["set (µSv/h)"] + [f"{b}: fast reading's error at {w:g} µs" for b in BUILDS for w in widths]
        self.w(*header(*cells))
        rates = sorted({r for b in BUILDS for w in widths for r in pts[b][w]})
        worst = {}
        for rate in rates:
            row = [f"{rate:g}"]
            for b in BUILDS:
                for w in widths:
                    p = pts[b][w].get(rate)
                    e = p.readings["main"]["error"] if p else None
                    cell = pct(e) if p and e is not None else ("OVER" if p else "–")
                    if p and p.readings["main"]["over"] and e is not None:
                        cell += f" (OVER in {over_share(p.readings['main']['over'])})"
                    row.append(cell)
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        for w in TAU_WIDTHS_US:
            got = sorted(pts[REV_B][w].values(), key=lambda p: p.rate)
            if got:
                worst[w] = A.worst_in([p.rate for p in got], [p.readings["main"]["error"] for p in got], 0, float("inf"))
        if worst:
            parts = []
            for w in sorted(worst):
                got = sorted(pts[REV_B][w].values(), key=lambda p: p.rate)
                shown = [p for p in got if p.readings["main"]["error"] is not None]
                over = [p.rate for p in got if p.readings["main"]["error"] is None]
                text = f"at {w:g} µs"
                if shown:
                    p = max(shown, key=lambda p: abs(p.readings["main"]["error"]))
                    text += f" its worst error is {pct(p.readings['main']['error'])} (at {p.rate:g} µSv/h)"
                if over:
                    text += (" and" if shown else "") + f" it shows OVER in every cycle at {', '.join(f'{r:g}' for r in over)} µSv/h"
                parts.append(text)
            self.w("For revision B: " + "; ".join(parts) + ". At low rates the dead time hardly matters. A width",
                   "10 % off puts n·τ 10 % off, and near the top of the input's curve (n·τ = 1, about 320 µSv/h) the",
                   "rate taken hardly changes with the true one: there, and above it, the rate the firmware gives back",
                   "moves by far more than 10 %, and near the top a longer pulse passes for an overload.", "")
            any_job = [j for j, _ in self.pairs("tau", REV_B) if j.params["width_us"] != 25]
            if any_job:
                self.w(f"A point: {cmd(any_job[-1])}.", "")

    def bias(self):
        low, high, limit = BIAS
        pts = {b: F.points(self.pairs("bias", b)) for b in BUILDS}
        rows = {b: {r["rate"]: r for r in F.bias(pts[b])} for b in BUILDS}
        self.w("## 4. Bias at low rates", "",
               f"The error of the mean reading and its 95 % band, from {low:g} to {high:g} µSv/h: {self.s.bias_seeds} seeds of",
               f"{self.s.bias_measure_s} cycles after the first {self.s.bias_settle_s} s each. Revision B's target: within",
               f"±{100 * limit:g} %, the band included.", "")
        cells = ["set (µSv/h)"] + [f"{b}: {READINGS[n]}'s error (95 % band)" for b in BUILDS for n in ("main", "avg")]
        self.w(*header(*cells))
        for rate in sorted({r for b in BUILDS for r in rows[b]}):
            row = [f"{rate:g}"]
            for b in BUILDS:
                r = rows[b].get(rate)
                for n in ("main", "avg"):
                    row.append("–" if r is None or r[n]["error"] is None else
                               f"{pct(r[n]['error'], 2)} ± {100 * r[n]['band']:.2f} %")
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        curves = []
        for b in BUILDS:
            rs = sorted(rows[b].values(), key=lambda r: r["rate"])
            for n, colour in zip(("main", "avg"), COLOURS[b]):
                curves.append((f"{b}: {READINGS[n]}", colour, [r["rate"] for r in rs],
                               [None if r[n]["error"] is None else 100 * r[n]["error"] for r in rs],
                               [100 * r[n]["band"] for r in rs]))
        plots.bias_plot(os.path.join(self.assets, "bias.png"), curves, 100 * limit, low, high)
        self.figure("bias.png", "Error of the mean reading with its 95 % band at low rates, both builds")

        def worst(b):
            inside = [r for r in rows[b].values() if low <= r["rate"] <= high and r["main"]["error"] is not None]
            if not inside:
                return None
            return max(inside, key=lambda r: abs(r["main"]["error"]) + (r["main"]["band"] if r["main"]["band"] == r["main"]["band"] else 0))

        figs = {}
        for b in BUILDS:
            r = worst(b)
            figs[b] = r
            one = rows[b].get(1)
            if one is not None:
                self.quick.setdefault(b, {})["bias_1"] = one["main"]["error"]
        rb = figs[REV_B]

        def text(r):
            if r is None:
                return "–"
            return f"worst {pct(r['main']['error'], 2)} ± {100 * r['main']['band']:.2f} % at {r['rate']:g}"

        if rb is None:
            ok, miss = None, None
        else:
            reach = abs(rb["main"]["error"]) + rb["main"]["band"]
            ok = reach <= limit
            miss = None if ok else f"the band reaches {100 * reach:.2f} % at {rb['rate']:g} µSv/h"
        self.target(f"bias of the fast reading within ±{100 * limit:g} % from {low:g} to {high:g} µSv/h (mean error ± 95 % band, worst point)",
                    text(figs["rev-a"]), text(rb), ok, miss)
        a = self.pairs("bias", REV_B)
        if a:
            self.w("Rev-a's bias is the few per cent of section 1 (its windows last longer than the second it",
                   "divides by); rev-b's windows are the tick's seconds.", "",
                   f"A point: {cmd(a[0][0])}.", "")

    def fluctuation(self, lin, ranges):
        self.w("## 5. Statistical fluctuation", "",
               "The coefficient of variation (standard deviation / mean) of single readings once settled, one",
               "reading a cycle, averaged over the seeds. Reference: 15 % below 20 µSv/h, 5 % above.", "",
               "A dash where the reading is held at 0 by a saturated input, or shows \"OVER\".", "")
        cells = ["set (µSv/h)"] + [f"{b}: {READINGS[n]}" for b in BUILDS for n in ("main", "avg")]
        self.w(*header(*cells))
        by_rate = {b: {p.rate: p for p in lin[b]} for b in BUILDS}
        for rate in sorted({p.rate for b in BUILDS for p in lin[b]}):
            row = [f"{rate:g}"]
            for b in BUILDS:
                p = by_rate[b].get(rate)
                for n in ("main", "avg"):
                    row.append("–" if p is None else num(p.readings[n]["cov"], "{:.1f} %"))
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        plots.cov_plot(os.path.join(self.assets, "fluctuation.png"),
                       [(b, COLOURS[b], [p.rate for p in lin[b]], [p.readings["main"]["cov"] for p in lin[b]],
                         [p.readings["avg"]["cov"] for p in lin[b]]) for b in BUILDS])
        self.figure("fluctuation.png", "Coefficient of variation against set rate, both builds")
        for b in BUILDS:
            inside = [p for p in lin[b] if ranges[b]["main"] and ranges[b]["main"][0] <= p.rate <= ranges[b]["main"][1]]
            covs = [p.readings["main"]["cov"] for p in inside if p.readings["main"]["cov"] is not None]
            if covs:
                lo = min(inside, key=lambda p: p.rate)
                self.h[b]["cov"] = (f"{min(covs):.1f} % to {max(covs):.1f} % inside the range "
                                    f"({num(lo.readings['main']['cov'], '{:.1f} %')} at {lo.rate:g} µSv/h)")
        self.w("The fast average keeps 30 % of each new count: for Poisson counts its COV is",
               "√(0.3/1.7/counts a second); the average keeps 3 % (√(0.03/1.97/counts a second)). At low rates both",
               "exceed the reference: a reading of the fast value is a few seconds' worth of counts. Rev-b's",
               "averages are the same; undoing the dead time magnifies the counts' scatter where the input's curve",
               "is flat, most near n·τ = 1 (about 320 µSv/h). A dash also where a field shows \"OVER\" in more than",
               "1 % of the cycles.", "",
               f"A point: {cmd(lin['rev-a'][0].jobs[0])}.", "")

    def response(self):
        rows = {b: F.response(self.pairs("response", b), self.s.step_after_s) for b in BUILDS}
        self.w("## 6. Response time", "",
               f"Steps of the set rate at {self.s.step_before_s} s (events file); the time from the step until the reading",
               "first comes within ±10 % of its new settled value (the mean of the second half after the step)",
               "and stays there for 10 cycles. Median and range over the seeds; \"never\" counts the seeds whose",
               "reading did not settle so (its own scatter wider than ±10 %).", "")
        cells = ["step (µSv/h)"]
        for b in BUILDS:
            cells += [f"{b}: fast: median", f"{b}: fast: range", f"{b}: never", f"{b}: average: median",
                      f"{b}: average: range", f"{b}: never"]
        self.w(*header(*cells))
        idx = {b: {(r["from"], r["to"]): r for r in rows[b]} for b in BUILDS}
        for key in sorted({k for b in BUILDS for k in idx[b]}):
            row = [f"{key[0]:g} → {key[1]:g}"]
            for b in BUILDS:
                r = idx[b].get(key)
                if r is None:
                    row += ["–"] * 6
                    continue
                m, a = r["main"], r["avg"]
                row += [seconds(m["median"]), spread(m), f"{m['never']}/{r['seeds']}", seconds(a["median"]),
                        spread(a), f"{a['never']}/{r['seeds']}"]
                if key == (1, 10):
                    self.h[b]["response"] = f"{seconds(m['median'])}, {seconds(a['median'])}"
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        curves = []
        for b in BUILDS:
            for name, colour in zip(("main", "avg"), COLOURS[b]):
                c = F.response_curves(self.pairs("response", b), 1, 10, name)
                if c:
                    curves.append((f"{b}: {READINGS[name]}, 1 → 10 µSv/h, seed 1", colour, *c))
        if curves:
            plots.response_plot(os.path.join(self.assets, "response.png"), "Response to a step from 1 to 10 µSv/h", curves)
            self.figure("response.png", "Readings after a step, both builds")
        self.w("The fast average closes 30 % of the gap each cycle, so ±10 % of a ×10 step takes about",
               "log(0.1/9)/log(0.7) ≈ 13 cycles; the average, 3 % a cycle, about 150. Rev-b starts both averages",
               "again from the window whose busy fraction jumps by more than 0.25: a step to 100 µSv/h does so in",
               "some seeds (the shorter times of its range), a step to 1000 µSv/h in all (both readings settle in the",
               "first window). At 1000 µSv/h rev-b shows \"OVER\" in about half the cycles, taken as 1000.", "")
        if rows["rev-a"]:
            self.w(f"A point: {cmd(rows['rev-a'][0]['jobs'][0])}.", "")

    def alarms(self):
        rows = {b: F.false_alarms(self.pairs("false_alarm", b)) for b in BUILDS}
        self.w("## 7. Alarms", "", "### False alarms at steady low rates", "",
               f"Over the hours after the first {self.s.settle_s} s of each run ({self.s.false_alarm_runs} runs of"
               f" {self.s.false_alarm_hours:g} h a rate, each another seed). Check 1 is the count-rate jump (beep 20), check 2 the",
               "dose rate above 0.3 µSv/h, check 3 above 1.2 µSv/h (beeps 100); a beep is a cycle in which a check",
               "fires, an alarm a run of such cycles. Reference: at most one false alarm an hour.", "")
        cells = ["set (µSv/h)", "hours"]
        for b in BUILDS:
            cells += [f"{b}: check 1: beeps/h", f"{b}: check 1: alarms/h", f"{b}: check 2: beeps/h",
                      f"{b}: check 3: beeps/h", f"{b}: \"Alarm\" left on screen/h"]
        self.w(*header(*cells))
        idx = {b: {r["rate"]: r for r in rows[b]} for b in BUILDS}
        for rate in sorted({r for b in BUILDS for r in idx[b]}):
            hours = next(idx[b][rate]["hours"] for b in BUILDS if rate in idx[b])
            row = [f"{rate:g}", f"{hours:.1f}"]
            for b in BUILDS:
                r = idx[b].get(rate)
                if r is None:
                    row += ["–"] * 5
                    continue
                row += [f"{r['fired_per_h'][0]:.2f}", f"{r['episodes_per_h'][0]:.2f}", f"{r['fired_per_h'][1]:.2f}",
                        f"{r['fired_per_h'][2]:.2f}", f"{r['screen_per_h']:.2f}"]
                if rate == 0.12:
                    self.h[b]["false_alarms"] = (f"{r['fired_per_h'][0]:.2g} count-rate beeps an hour "
                                                 f"({r['episodes_per_h'][0]:.2g} alarms), against a reference of at most one")
            self.w("| " + " | ".join(row) + " |")
        self.w("",
               "Why rev-a's check 1 fires at background: it compares one second's count with the slow average plus",
               "twice the integer square root of the count. For Poisson counts of about 15 a second, a count above",
               "the mean by more than 2√count comes in a few per cent of seconds, and each such second beeps. The",
               "rate does not fall smoothly with the background: the root is truncated to an integer, so the",
               "threshold moves in steps as the mean count passes squares. Rev-b's check fires from the slow",
               "average before the window plus four times its square root plus two, never in the first window.", "")
        for b in BUILDS:
            for r in rows[b]:
                if r["fired_per_h"][1] >= 1:
                    self.w(f"{b}: at {r['rate']:g} µSv/h check 2 beeps in {100 * r['fired_fraction'][1]:.1f} % of the cycles although"
                           " the rate is below its threshold of 0.3: the fast reading's scatter"
                           + (" and its few per cent of excess (section 1) carry" if b == "rev-a" else " carries") + " it above.", "")
        figs = {}
        for b in BUILDS:
            got = [idx[b].get(r) for r in FALSE_BEEP_RATES]
            if all(got):
                worst = max(got, key=lambda r: r["fired_per_h"][0])
                figs[b] = (worst, min(r["hours"] for r in got))
        if REV_B in figs:
            worst, hours = figs[REV_B]
            ok = worst["fired_per_h"][0] <= FALSE_BEEPS_PER_H and hours >= FALSE_BEEP_HOURS
            miss = (None if ok else
                    f"{worst['fired_per_h'][0] - FALSE_BEEPS_PER_H:.2f} beeps an hour too many at {worst['rate']:g}"
                    if worst["fired_per_h"][0] > FALSE_BEEPS_PER_H else f"only {hours:.1f} hours a point")
        else:
            ok, miss = None, None

        def text(f):
            if f is None:
                return "–"
            w, hours = f
            return f"worst {w['fired_per_h'][0]:.2f}/h at {w['rate']:g} ({hours:.1f} h a point)"

        self.target("count-rate false beeps at " + ", ".join(f"{r:g}" for r in FALSE_BEEP_RATES)
                    + f" µSv/h at most {FALSE_BEEPS_PER_H:g} an hour over {FALSE_BEEP_HOURS} device hours each (beeps an hour)",
                    text(figs.get("rev-a")), text(figs.get(REV_B)), ok, miss)
        if rows[REV_B]:
            self.w(f"A point: {cmd(rows[REV_B][0]['jobs'][0])}.", "")
        steps = {b: F.alarm_steps(self.pairs("alarm_step", b), self.s.step_after_s) for b in BUILDS}
        n = self.s.alarm_step_seeds
        self.w("### From a step to the alarm", "",
               f"From 0.12 µSv/h to the rate given, at {self.s.step_before_s} s and {1 / n:g} s later each seed"
               f" (so that over the {n} seeds the step falls",
               "all across a counting window): the time to the first beep of any check, of check 1 and of check 2",
               "(each at the cycle's first alarm draw, the beeps come just before), and to \"Alarm\" left on the",
               "screen (only check 3 leaves it: the draws of checks 1 and 2 are overwritten within the cycle);",
               "median over the seeds, with how many never did. Then the fraction of cycles in alarm over the",
               "second half after the step.", "")
        cells = ["to (µSv/h)"]
        for b in BUILDS:
            cells += [f"{b}: first beep", f"{b}: check 1", f"{b}: check 2", f"{b}: \"Alarm\" on screen",
                      f"{b}: cycles beeping", f"{b}: cycles with \"Alarm\" on screen"]
        self.w(*header(*cells))

        def cell(x, n):
            if x["median"] is None:
                return "never"
            return seconds(x["median"], 1) + (f" ({x['never']}/{n} never)" if x["never"] else "")

        sidx = {b: {r["to"]: r for r in steps[b]} for b in BUILDS}
        for to in sorted({t for b in BUILDS for t in sidx[b]}):
            row = [f"{to:g}"]
            for b in BUILDS:
                r = sidx[b].get(to)
                if r is None:
                    row += ["–"] * 6
                    continue
                k = r["seeds"]
                row += [cell(r["any"], k), cell(r["check1"], k), cell(r["check2"], k), cell(r["screen"], k),
                        f"{100 * r['settled_any']:.0f} %", f"{100 * r['settled_screen']:.0f} %"]
            self.w("| " + " | ".join(row) + " |")
        self.w("")
        figs = {}
        for b in BUILDS:
            got = [sidx[b].get(t) for t in FIRST_BEEP_STEPS]
            if all(got):
                figs[b] = got
        if REV_B in figs:
            worst = max(figs[REV_B], key=lambda r: float("inf") if r["any"]["median"] is None else r["any"]["median"])
            m = worst["any"]["median"]
            ok = m is not None and m <= FIRST_BEEP_S
            miss = None if ok else ("never" if m is None else f"by {m - FIRST_BEEP_S:.1f} s at 0.12 → {worst['to']:g}")
        else:
            ok, miss = None, None

        def text2(got):
            if got is None:
                return "–"
            return ", ".join(f"{cell(r['any'], r['seeds'])} (→ {r['to']:g})" for r in got)

        self.target("first beep after a step 0.12 → " + " and 0.12 → ".join(f"{t:g}" for t in FIRST_BEEP_STEPS)
                    + f" µSv/h at most {FIRST_BEEP_S:g} s (median)", text2(figs.get("rev-a")), text2(figs.get(REV_B)), ok, miss)
        if steps[REV_B]:
            self.w(f"A point: {cmd(steps[REV_B][0]['jobs'][0])}.", "")

    def dose(self, lin):
        self.w("## 8. Accumulated dose", "",
               "The dose shown (`xstr` at 220,133) against the true dose of the set rate over the device time; for",
               "rev-a the single-precision sum it keeps, modelled exactly with the mean fast reading, beside it, and",
               "where that sum stops growing. Rev-b sums in double. The dose after ten days is read up to",
               f"{10:g} µSv/h: above it the run would be the longest of the whole test, and the field shows at most",
               "\"9999.\" long before.", "")
        rows = {}
        for b in BUILDS:
            reading = {p.rate: p.readings["main"]["mean"] for p in lin[b]}
            rows[b] = F.dose(self.pairs("dose", b), reading)
        cells = ["set (µSv/h)", "after", "true (µSv)"]
        for b in BUILDS:
            cells += [f"{b}: shown (µSv)", f"{b}: error"]
        cells.append("rev-a: float sum of the mean reading")
        self.w(*header(*cells))
        idx = {b: {(r["rate"], row["at_s"]): row for r in rows[b] for row in r["rows"]} for b in BUILDS}
        for key in sorted({k for b in BUILDS for k in idx[b]}):
            first = next(idx[b][key] for b in BUILDS if key in idx[b])
            line = [f"{key[0]:g}", span(key[1]), nice(first["true"])]
            for b in BUILDS:
                row = idx[b].get(key)
                if row is None:
                    line += ["–", "–"]
                    continue
                shown = f"{row['shown']:g}" + (" (the field's limit)" if row["shown"] >= 9999 else "")
                line += [shown, pct(row["error"], 2)]
            ra = idx["rev-a"].get(key)
            line.append(num(ra.get("model") if ra else None, "{:.5g}"))
            self.w("| " + " | ".join(line) + " |")
        self.w("", *header("set (µSv/h)", "rev-a: the float sum stops growing at (µSv)", "rev-a: reached after",
                           "the field reaches \"9999.\" after (rev-a, rev-b)"))
        for r in rows["rev-a"]:
            full = []
            for b in BUILDS:
                rb = next((x for x in rows[b] if x["rate"] == r["rate"]), None)
                last = rb["rows"][-1] if rb and rb["rows"] else None
                if last and last["shown"] > 0:
                    full.append(f"{9999 / last['shown'] * last['time_s'] / 86400:.1f} d")
                else:
                    full.append("–")
            self.w(f"| {r['rate']:g} | {r['stop']:g} | {num(r['stop_days'], '{:.0f} days')} | {', '.join(full)} |")
        self.w("",
               "The days to the field's limit are the last dose read scaled, at the rate it grew on average.", "",
               "Why rev-a falls behind: the dose gains fl(reading / 3600) each cycle in single precision. An",
               "increment below half a unit in the last place of the sum is lost, and one between a half and a whole",
               "unit counts as a whole one: in the binade before the stop the sum runs fast, then it stands still for",
               "good. Besides, the sum takes one increment a cycle, as if a cycle were a second: cycles last longer,",
               "so the sum falls behind the true dose by the same few per cent as the clock. The model takes the mean",
               "of the shown readings, which are truncated to their last digit: at low rates it lies up to half a",
               "digit below what the sum really adds. Rev-b adds each window's dose rate times its length in double.", "")
        for b in BUILDS:
            rs = rows[b]
            if not rs:
                continue
            longest = max(row["at_s"] for r in rs for row in r["rows"])
            parts = [f"{pct(row['error'])} after {span(row['at_s'])} at {r['rate']:g} µSv/h"
                     for r in rs for row in r["rows"] if r["rate"] in (1, 10) and row["at_s"] == longest]
            text = "; ".join(parts)
            if b == "rev-a":
                text += f"; the float sum stops growing at {rs[0]['stop']:g} µSv at {rs[0]['rate']:g} µSv/h"
            self.h[b]["dose"] = text
        rate, at, limit = DOSE_DAY
        figs = {b: idx[b].get((rate, at)) for b in BUILDS}
        rb = figs[REV_B]
        ok = None if rb is None else abs(rb["error"]) <= limit
        miss = None if ok or rb is None else f"by {100 * (abs(rb['error']) - limit):.2f} points"
        self.target(f"accumulated dose after {span(at)} at {rate:g} µSv/h within ±{100 * limit:g} % (error)",
                    pct(figs["rev-a"]["error"], 2) if figs["rev-a"] else "–", pct(rb["error"], 2) if rb else "–", ok, miss)
        if rows[REV_B]:
            self.w(f"A point: {cmd(rows[REV_B][0]['job'])}.", "")

    def drift(self):
        rows = {b: F.drift(self.pairs("drift", b)) for b in BUILDS}
        self.w("## 9. Time since start", "",
               "The time text against device time, from its first and last minute change; the first and last",
               "change are each seen up to a cycle late, which bounds the figure (resolution).", "")
        cells = ["set (µSv/h)", "crystal", "run"]
        for b in BUILDS:
            cells += [f"{b}: cycle (s)", f"{b}: clock runs at", f"{b}: drift a day", f"{b}: resolution"]
        self.w(*header(*cells))
        idx = {b: {(r["rate"], r["crystal"]): r for r in rows[b]} for b in BUILDS}
        for key in [k for k in ((0.12, "ok"), (10, "ok"), (0.12, "missing")) if any(k in idx[b] for b in BUILDS)]:
            job = next(idx[b][key]["job"] for b in BUILDS if key in idx[b])
            line = [f"{key[0]:g}", key[1], span(job.device_s)]
            for b in BUILDS:
                r = idx[b].get(key)
                if r is None:
                    line += ["–"] * 4
                    continue
                res = 2 * r["period"] / job.device_s * 86400 if r["period"] else None
                line += [num(r["period"], "{:.4f}"), num(r["clock_rate"], "{:.6f}"),
                         num(r["drift_s_per_day"], "{:+.1f} s"), num(res, "±{:.1f} s")]
                if key == (0.12, "ok") and r["drift_s_per_day"] is not None:
                    d = r["drift_s_per_day"]
                    self.h[b]["drift"] = (f"runs {100 * (1 - r['clock_rate']):.1f} % slow, {-d / 60:.0f} minutes a day at background"
                                          if abs(d) >= 60 else f"{d:+.1f} s a day at background (resolution {num(res, '±{:.1f} s')})")
                    r["resolution"] = res
            self.w("| " + " | ".join(line) + " |")
        self.w("",
               "Why rev-a drifts: it adds one second to the time of day per measurement cycle, and a cycle lasts a",
               "second plus the loop's wait and the sends that come before the next one can start. Without the",
               "crystal its core runs on its 2 MHz oscillator and a cycle takes about 15 s. Rev-b counts the tick's",
               "seconds, from the clock actually running.", "")
        figs = {b: idx[b].get((0.12, "ok")) for b in BUILDS}
        rb = figs[REV_B]
        if rb is None or rb["drift_s_per_day"] is None:
            ok, miss = None, None
        else:
            # Met only when the run resolves the drift that finely.
            reach = abs(rb["drift_s_per_day"]) + (rb.get("resolution") or 0)
            ok = reach <= DRIFT_S_PER_DAY
            miss = None if ok else f"by {abs(rb['drift_s_per_day']) - DRIFT_S_PER_DAY:.1f} s a day"
            if not ok and abs(rb["drift_s_per_day"]) <= DRIFT_S_PER_DAY:
                ok, miss = None, None  # too short a run to tell

        def text(r):
            if r is None or r["drift_s_per_day"] is None:
                return "–"
            return f"{r['drift_s_per_day']:+.1f} s a day" + (
                f" (resolution {r['resolution']:.1f} s)" if r.get("resolution") is not None else "")

        self.target(f"time of day within {DRIFT_S_PER_DAY:g} s a day on a nominal crystal (drift a day)",
                    text(figs["rev-a"]), text(rb), ok, miss)
        if rows[REV_B]:
            self.w(f"A point: {cmd(rows[REV_B][-1]['job'])}.", "")

    def crystal(self):
        rows = {b: F.crystal(self.pairs("crystal", b)) for b in BUILDS}
        self.w("## 10. Crystal missing", "",
               "Runs with `--crystal missing`: the core stays on its reset oscillator. Revision B is to show",
               "correct readings or a fault, never a wrong reading. Over the cycles after the first minute, over",
               f"{self.s.crystal_seeds} seeds: the cycles whose dose-rate fields both show \"XTAL\" (no reading), those whose",
               "counts and dose fields do too, the mean fast reading's error where a value is shown, the counts",
               "field's error, and the error of the dose the dose field grew by over those cycles (a dash where a",
               "field shows no value).", "")
        cells = ["set (µSv/h)"]
        for b in BUILDS:
            cells += [f"{b}: cycle (s)", f"{b}: dose-rate fields \"XTAL\"", f"{b}: all four fields \"XTAL\"",
                      f"{b}: fast reading's error", f"{b}: counts field's error", f"{b}: dose's error"]
        self.w(*header(*cells))
        idx = {b: {r["rate"]: r for r in rows[b]} for b in BUILDS}
        wrong = {b: [] for b in BUILDS}
        for rate in sorted({r for b in BUILDS for r in idx[b]}):
            line = [f"{rate:g}"]
            for b in BUILDS:
                r = idx[b].get(rate)
                if r is None:
                    line += ["–"] * 6
                    continue
                line += [num(r["period"], "{:.3f}"), f"{r['xtal']}/{r['cycles']}", f"{r['xtal_all']}/{r['cycles']}",
                         pct(r["main_error"]), pct(r["cps_error"]), pct(r["dose_error"])]
                if r["main_error"] is not None and abs(r["main_error"]) > 0.2:
                    wrong[b].append(f"fast reading {pct(r['main_error'])} at {rate:g}")
                if r["cps_error"] is not None and abs(r["cps_error"]) > 0.2:
                    wrong[b].append(f"counts {pct(r['cps_error'])} at {rate:g}")
                if r["dose_error"] is not None and abs(r["dose_error"]) > 0.2:
                    wrong[b].append(f"dose {pct(r['dose_error'])} at {rate:g}")
            self.w("| " + " | ".join(line) + " |")
        self.w("",
               "A shown value counts as wrong here when its mean is more than 20 % off (the effective range's",
               "limit); the counts field at low rates is a few seconds' worth of counts, so single cycles scatter.", "",
               "Why: rev-a takes the reset oscillator's slow ticks for its second and a cycle for a second, so its",
               "readings are many times too high. Rev-b shows \"XTAL\" where it cannot trust a figure on the reset",
               "oscillator.", "")
        high = {b: crystal_too_high(rows[b]) for b in BUILDS}
        for b in BUILDS:
            if high[b]:
                self.w(f"**Without the crystal {b}'s fast reading is too high at every rate: {high[b]}.** The clocks' ratio, the",
                       f"crystal's 32 MHz over the reset oscillator's 2.097 MHz, is {CLOCK_RATIO:.1f}.", "")
        figs = {}
        for b in BUILDS:
            rs = rows[b]
            if not rs:
                continue
            xtal = sum(r["xtal"] for r in rs)
            cycles = sum(r["cycles"] for r in rs)
            every = sum(r["xtal_all"] for r in rs)
            text = (f"\"XTAL\" in {xtal} of {cycles} cycles" + (f" ({every} with all four fields)" if every else "")
                    if xtal else "no fault shown")
            if high[b]:
                text += f"; the fast reading too high at every rate: {high[b]}"
            text += "; wrong: " + ", ".join(wrong[b]) if wrong[b] else "; no value more than 20 % off"
            figs[b] = text
            self.h[b]["crystal"] = text
        ok = None if REV_B not in figs else not wrong[REV_B]
        self.target("crystal missing: correct readings or a fault shown, never a wrong reading",
                    figs.get("rev-a", "–"), figs.get(REV_B, "–"), ok, "; ".join(wrong[REV_B]) or None)
        if rows[REV_B]:
            self.w(f"A point: {cmd(rows[REV_B][0]['jobs'][0])}.", "")

    def battery(self):
        data = {b: F.battery(self.pairs("battery", b)) for b in BUILDS}
        colours = {65535: "white", 64520: "orange"}
        curves = []
        for b in BUILDS:
            for charger, pts in sorted(data[b].items()):
                curves.append((f"{b}, charger {charger}", [p[0] for p in pts], [p[1] for p in pts], [p[2] for p in pts]))
        plots.battery_plot(os.path.join(self.assets, "battery.png"), curves)
        self.w("## 11. Battery gauge", "",
               "The battery meter's fill and colour in the first cycle, against the voltage.", "")
        self.figure("battery.png", "Battery meter against voltage, both builds")
        chargers = sorted(data["rev-a"])
        self.w(*header("voltage (mV)", *[f"{b}: {c}: fill, colour" for b in BUILDS for c in chargers]))
        volts = sorted({p[0] for b in BUILDS for pts in data[b].values() for p in pts})
        show = [v for v in volts if v % 100 == 0 or v in (3300, 3307, 3310, 3990, 3999, 4000)]
        for v in show:
            cells = []
            for b in BUILDS:
                for c in chargers:
                    p = next((p for p in data[b].get(c, []) if p[0] == v), None)
                    cells.append("–" if p is None else f"{p[1]} %, {colours.get(p[2], p[2])}")
            self.w(f"| {v} | " + " | ".join(cells) + " |")
        self.w("",
               "The converter reads 1.14 mV a count, truncated, so the voltage the gauge works from is a few mV below",
               "the set one; 0 % up to 3300 mV, one per cent each 7 mV, full at 4000 mV. Orange means charging. Both",
               "builds share the gauge.", "")
        any_job = next(iter(data[REV_B].values()))[0][3] if data[REV_B] else None
        if any_job:
            self.w(f"A point: {cmd(any_job)}.", "")

    def image(self):
        self.w("## 12. The image on the emulated chip", "",
               "The same scenarios run by each build's chip image itself (`--image`), its time from the instructions",
               "it executes, beside the virtual board. They agree when the means differ by less than their combined",
               "95 % band.", "")
        self.w(*header("build", "set (µSv/h)", "reading", "virtual board", "image", "difference", "agree"))
        steps = {}
        for b in BUILDS:
            pairs = self.pairs("image", b)
            vb = F.points([(j, r) for j, r in pairs if not j.image])
            im = F.points([(j, r) for j, r in pairs if j.image])
            for r in F.agreement(vb, im):
                for name in ("main", "avg"):
                    x, y = r["vb"].readings[name], r["image"].readings[name]
                    self.w(f"| {b} | {r['rate']:g} | {READINGS[name]} | {x['mean']:.4g} ± {x['band']:.2g} | "
                           f"{y['mean']:.4g} ± {y['band']:.2g} | {r[name]['diff']:+.3g} (band {r[name]['band']:.2g}) | "
                           f"{'yes' if r[name]['agree'] else '**no**'} |")
                    if not r[name]["agree"]:
                        self.notes.append(f"{b}: the image and the virtual board disagree at {r['rate']:g} µSv/h ({READINGS[name]})")
            sp = self.pairs("image_step", b)
            after = self.s.step_after_s
            steps[b] = (F.response([(j, r) for j, r in sp if not j.image], after),
                        F.response([(j, r) for j, r in sp if j.image], after))
        for b in BUILDS:
            pairs = self.pairs("image", b)
            vb = F.points([(j, r) for j, r in pairs if not j.image])
            im = F.points([(j, r) for j, r in pairs if j.image])
            rows = F.agreement(vb, im)
            agree = sum(r[n]["agree"] for r in rows for n in ("main", "avg"))
            stopped = [j for j, _ in self.failed if j.build == b and j.image]
            ran = sum(1 for j in self.jobs if j.build == b and j.image) + len(stopped)
            text = f"agrees with the virtual board in {agree} of {2 * len(rows)} readings"
            if stopped:
                text += f"; **{len(stopped)} of its {ran} runs stop with a board fault** (HardFault)"
            self.h[b]["image"] = text
        self.w("", *header("build", "step 1 → 10 µSv/h", "fast: median", "average: median"))
        for b in BUILDS:
            for label, rs in zip(("virtual board", "image"), steps[b]):
                for row in rs:
                    self.w(f"| {b} | {label} | {seconds(row['main']['median'])} | {seconds(row['avg']['median'])} |")
        self.w("")
        for b in BUILDS:
            stopped = [j for j, _ in self.failed if j.build == b and j.image]
            if stopped:
                ran = sum(1 for j in self.jobs if j.build == b and j.image) + len(stopped)
                self.w(f"**{len(stopped)} of the {b} image's {ran} runs stopped with a board fault** before their end (a",
                       "HardFault; the virtual board runs the same scenarios to their end). The figures above leave",
                       "them out; each is listed with its message under \"Runs that failed\".", "")
        for b in BUILDS:
            im = [j for j, _ in self.pairs("image", b) if j.image]
            if im:
                self.w(f"A point ({b}): {cmd(im[0])}.", "")

    def check_alarm_draws(self):
        bad = [j for j in self.jobs if self.results[id(j)]["alarm_draws"]["in_log"] != self.results[id(j)]["alarm_draws"]["in_cycles"]]
        for j in bad[:5]:
            self.failures.append(f"alarm draws of the log and of its cycles differ: {j.build}: {sim_command(j)}")

    def quick_summary(self):
        a, b = self.quick.get("rev-a", {}), self.quick.get(REV_B, {})
        over = ", ".join(f"{r:g}" for r, ok in sorted(self.quick.get("overload", {}).items()) if ok)
        return (f"rev-a: error at 1 µSv/h {pct(a.get('error_1'))}, fold-back at {num(self.quick.get('fold'), '{:.3g}')} µSv/h; "
                f"rev-b: error at {RANGE_TOP:g} µSv/h {pct(b.get('error_top'))}, overload shown at {over or 'none'} µSv/h, "
                f"bias at 1 µSv/h {pct(b.get('bias_1'), 2)}; alarm draws agree")


QUICK_OVERLOAD = (3000, 30000)


def quick_checks(report):
    """What must hold: rev-a's figures as first built, revision B's headline
    figures."""
    problems = list(report.failures)
    if not os.path.exists(os.path.join(report.out, report.name + ".md")):
        problems.append("the report was not written")
    for png in ("linearity.png", "overload.png", "pulse-width.png", "fluctuation.png", "response.png", "battery.png",
                "bias.png"):
        path = os.path.join(report.assets, png)
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            problems.append(f"plot {png} was not written")
    q = report.quick
    a = q.get("rev-a", {})
    if a.get("error_1") is None or not abs(a["error_1"]) <= 0.20:
        problems.append(f"rev-a: the error at 1 µSv/h is {pct(a.get('error_1'))}, outside ±20 %")
    if q.get("fold") is None:
        problems.append("rev-a: no fold-back found above the effective range")
    elif not q["fold"] > q["top"]:
        problems.append(f"rev-a: fold-back at {q['fold']:g} is not above the range's top {q['top']:g}")
    if "DANGER" not in "\n".join(report.lines):
        problems.append("rev-a: the overload danger is not in the report")
    b = q.get(REV_B, {})
    if b.get("error_top") is None or not abs(b["error_top"]) <= 0.20:
        problems.append(f"rev-b: the fast reading's error at {RANGE_TOP:g} µSv/h is {pct(b.get('error_top'))}, outside ±20 %")
    if b.get("bias_1") is None or not abs(b["bias_1"]) <= 0.01:
        problems.append(f"rev-b: the bias at 1 µSv/h is {pct(b.get('bias_1'), 2)}, outside ±1 %")
    shown = q.get("overload", {})
    stepped = q.get("overload_step", {})
    for rate in QUICK_OVERLOAD:
        if rate > report.limits.get(REV_B, rate):
            report.notes.append(f"rev-b: the overload at {rate:g} µSv/h is not checked: the simulator takes dose rates up to "
                                f"{report.limits[REV_B]:g} µSv/h only")
            continue
        if not shown.get(rate):
            problems.append(f"rev-b: the overload indication is missing in some cycle at {rate:g} µSv/h (settled)")
        if rate in stepped and not stepped[rate]:
            problems.append(f"rev-b: the overload indication is missing in some cycle after a step to {rate:g} µSv/h")
    return problems


README_BEGIN = "<!-- How well it measures: written by scripts/type-test from docs/type-test.md -->"
README_END = "<!-- end of what scripts/type-test writes -->"


def readme_section(report):
    a, b = report.h["rev-a"], report.h[REV_B]
    met = sum(1 for t in report.targets if t[3].startswith("**meets"))
    missed = [t[0] for t in report.targets if t[3].startswith("**misses")]
    open_ = [t[0] for t in report.targets if t[3] == "not measured"]
    lines = [
        README_BEGIN,
        "## How well it measures",
        "",
        "Measured by `scripts/type-test` for both builds of the measurement, rev-a (as first built, presets",
        "`host` and `chip`) and rev-b (measurement revision B, `host-revised` and `chip-revised`), in seven to",
        "ten minutes on 15 cores; the whole report, with every table, cause, revision B's targets and the",
        "command behind each point, is [docs/type-test.md](docs/type-test.md):",
        "",
        "| | rev-a | rev-b |",
        "|---|---|---|",
        f"| effective range (fast reading within ±20 %) | {a.get('range', '–')} | {b.get('range', '–')} |",
        f"| error inside it | {a.get('error_span', '–')} (at 1 µSv/h {a.get('error_1', '–')}) | "
        f"{b.get('error_span', '–')} (at 1 µSv/h {b.get('error_1', '–')}) |",
        f"| fluctuation of a single fast reading | {a.get('cov', '–')} | {b.get('cov', '–')} |",
        f"| response to ×10 from 1 µSv/h (fast, average) | {a.get('response', '–')} | {b.get('response', '–')} |",
        f"| false alarms at background (0.12 µSv/h) | {a.get('false_alarms', '–')} | {b.get('false_alarms', '–')} |",
        f"| overload | **{a.get('fold', '–')}** | {b.get('overload', '–')} |",
        f"| a detector that falls silent above {SILENT_ABOVE:,} µSv/h (a known limit) | {a.get('silent', '–')} | {b.get('silent', '–')} |",
        "",
        f"Revision B meets {met} of its {len(report.targets)} targets"
        + (f"; it misses: {'; '.join(missed)}" if missed else "")
        + (f"; not measured yet: {'; '.join(open_)}" if open_ else "") + ".",
        "",
        "![Relative error of both readings against the set dose rate, both builds](docs/type-test/linearity.png)",
        README_END,
    ]
    return "\n".join(lines)


def update_readme(path, report):
    """Replaces the README's section between the markers; False when the
    markers are not there."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if README_BEGIN not in text or README_END not in text:
        return False
    start = text.index(README_BEGIN)
    end = text.index(README_END) + len(README_END)
    text = text[:start] + readme_section(report) + text[end:]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return True
