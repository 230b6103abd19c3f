"""Writes the type-test report (Markdown with PNG plots beside it) from the
figures, and the checks its quick form must pass."""
import os

from typetest import figures as F
from typetest import plots
from typetest.runner import sim_command

READINGS = {"main": "fast reading", "avg": "average reading"}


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


def seconds(x):
    return "–" if x is None else f"{x:.0f} s"


def spread(x):
    return "–" if x["min"] is None else f"{x['min']:.0f}–{x['max']:.0f} s"


def cmd(job):
    return f"`{sim_command(job)}`"


def range_text(r, tested=None):
    if r is None:
        return "none (already outside at 1 µSv/h)"
    low = f"{r[0]:g}" + (" (the lowest rate tested)" if tested and r[0] == min(tested) else "")
    high = f"{r[1]:g}" + (" (the highest tested)" if tested and r[1] == max(tested) else "")
    return f"{low} to {high} µSv/h"


class Report:
    def __init__(self, jobs, results, sizes, out_dir, name="type-test"):
        self.jobs = jobs
        self.results = results
        self.s = sizes
        self.out = out_dir
        self.name = name
        self.assets = os.path.join(out_dir, name)
        os.makedirs(self.assets, exist_ok=True)
        self.lines = []
        self.headline = {}
        self.failures = []

    def pairs(self, test):
        return F.by_test(self.jobs, self.results, test)

    def w(self, *lines):
        self.lines.extend(lines)

    def figure(self, file, alt):
        self.w(f"![{alt}]({self.name}/{file})", "")

    def build(self):
        lin = F.points(self.pairs("linearity"))
        ranges = F.ranges(lin)
        self.linearity(lin, ranges)
        top = ranges["main"][1] if ranges["main"] else None
        over_pts = F.points(self.pairs("linearity") + self.pairs("overload"))
        if top is not None:
            self.overload(over_pts, top)
        self.width(lin, ranges)
        self.fluctuation(lin, ranges)
        self.response()
        self.alarms()
        self.dose(lin)
        self.drift()
        self.battery()
        self.image()
        self.check_alarm_draws()
        text = "\n".join(self.intro() + self.lines) + "\n"
        with open(os.path.join(self.out, self.name + ".md"), "w") as f:
            f.write(text)
        return text

    # ---- the sections

    def intro(self):
        h = self.headline
        s = self.s
        return [
            "# How well the meter measures: the type test",
            "",
            "Made by `scripts/type-test` from runs of the firmware on its virtual board (and, in the last",
            "section, of the chip image on the emulated chip). Every figure comes from the display log of",
            "those runs: the values the firmware sends to the screen, as a user reads them. The reference",
            "limits drawn are those of published meters and verification practice for ambient dose-rate",
            "meters; they are references, not requirements this firmware was built to.",
            "",
            f"Each point of the linearity and fluctuation tests is the mean over {s.seeds} seeds of",
            f"{s.measure_s} cycles after the first {s.settle_s} s (the average is still rising before);",
            "bands are 95 % confidence intervals of that mean over the seeds.",
            "",
            "## Summary",
            "",
            f"- **Effective range** (error of the fast reading within ±20 %): {h.get('range', '–')}; the",
            f"  average reading: {h.get('range_avg', '–')}.",
            f"- **Error inside it**: {h.get('error_span', '–')}; at 1 µSv/h {h.get('error_1', '–')}.",
            f"- **Fluctuation** (COV of single fast readings): {h.get('cov', '–')}.",
            f"- **Response** to a step of ×10 from 1 µSv/h: fast reading {h.get('response_fast', '–')},"
            f" average {h.get('response_avg', '–')} (median).",
            f"- **False alarms** at 0.12 µSv/h: {h.get('false_alarms', '–')}.",
            f"- **Overload: DANGER.** {h.get('fold', '–')}",
            f"- **Time of day**: {h.get('drift', '–')}.",
            f"- **Accumulated dose**: {h.get('dose', '–')}.",
            "",
        ]

    def linearity(self, pts, ranges):
        self.w("## 1. Linearity", "",
               "Both readings against the set dose rate, once settled. The fast reading is the main value",
               "(`mainVal`), the average the smaller one beneath it (`avgVal`).", "")
        self.w("| set (µSv/h) | fast reading | error | average reading | error | pulses taken | cycle (s) |",
               "|---|---|---|---|---|---|---|")
        for p in pts:
            m, a = p.readings["main"], p.readings["avg"]
            self.w(f"| {p.rate:g} | {m['mean']:.4g} ± {m['band']:.2g} | {pct(m['error'])} | "
                   f"{a['mean']:.4g} ± {a['band']:.2g} | {pct(a['error'])} | {pct(p.counted, 1).lstrip('+')} | "
                   f"{num(p.period, '{:.4f}')} |")
        self.w("")
        plots.error_plot(os.path.join(self.assets, "linearity.png"), "Linearity (pulse width 25 µs)",
                         [(READINGS[n], [p.rate for p in pts], [100 * p.readings[n]["error"] for p in pts],
                           [100 * p.readings[n]["band_rel"] for p in pts]) for n in ("main", "avg")],
                         [p.rate for p in pts])
        self.figure("linearity.png", "Relative error of both readings against the set dose rate")
        inside = [p for p in pts if ranges["main"] and ranges["main"][0] <= p.rate <= ranges["main"][1]]
        one = min(pts, key=lambda p: abs(p.rate - 1))
        tested = [p.rate for p in pts]
        self.headline["range"] = range_text(ranges["main"], tested)
        self.headline["range_avg"] = range_text(ranges["avg"], tested)
        self.headline["error_1"] = pct(one.readings["main"]["error"])
        self.error_at_1 = one.readings["main"]["error"]
        if inside:
            errs = [p.readings["main"]["error"] for p in inside]
            self.headline["error_span"] = f"{pct(min(errs))} to {pct(max(errs))}"
        period = one.period
        self.w(f"**Effective range**: the fast reading stays within ±20 % from {range_text(ranges['main'], tested)};"
               f" the average from {range_text(ranges['avg'], tested)}.", "",
               "Why it reads high at low rates: the count of one counting window is divided by the one second the",
               f"tick counted, but the window runs from one cycle's read to the next, {num(period, '{:.3f}')} s at 1 µSv/h:",
               "the cycle begins when the second is full and first sends the time, the power check and the",
               "battery gauge (two commands at 9600 baud) before it reads the count. Why it reads low at high",
               "rates: pulses are lost at the input (the next section). The values are those shown, truncated to",
               "their digits: at 0.05 µSv/h half a digit is 1 % of the reading.", "",
               f"A point: {cmd(one.jobs[0])}.", "")

    def overload(self, pts, top):
        o = F.overload(pts, top)
        tau = F.dead_time_us(pts)
        self.w("## 2. Overload", "",
               f"From the top of the effective range ({top:g} µSv/h) up, the mean readings and the fraction of the",
               "detector's pulses the input takes (counted by the firmware of those the detector gave, from",
               "`--stats`).", "")
        self.w("| set (µSv/h) | fast reading | average reading | pulses taken | shows as if in range |", "|---|---|---|---|---|")
        for p in o["points"]:
            m = p.readings["main"]["mean"]
            self.w(f"| {p.rate:g} | {m:.4g} | {p.readings['avg']['mean']:.4g} | {pct(p.counted).lstrip('+')} | "
                   f"{'**yes**' if m < top and p.rate > top else ''} |")
        self.w("")
        plots.overload_plot(os.path.join(self.assets, "overload.png"), [p.rate for p in o["points"]],
                            [p.readings["main"]["mean"] for p in o["points"]],
                            [p.readings["avg"]["mean"] for p in o["points"]],
                            [p.counted or 0 for p in o["points"]], top, o["fold"])
        self.figure("overload.png", "Reading against set rate above the range")
        fold = o["fold"]
        self.fold = fold
        self.top = top
        if fold:
            text = (f"Above {nice(fold)} µSv/h the fast reading falls back below the top of the range and keeps falling:"
                    f" it peaks at {nice(o['peak'])} µSv/h (set {o['peak_rate']:g}) and shows less the stronger the field,"
                    " down to 0.000 at full saturation. A field far too strong reads as a field inside the range.")
            if o["silent"]:
                text += (f" From {nice(o['silent'])} µSv/h on, the reading is below 0.3 µSv/h, the first dose-rate alarm's"
                         f" threshold: neither dose-rate alarm sounds, in a field about {nice(o['silent'] / 0.12)} times"
                         " the background of 0.12 µSv/h.")
        else:
            text = "The reading does not fall back below the top of the range within the tested rates."
        self.headline["fold"] = text
        self.w(f"> **DANGER.** {text} The meter gives no overload indication.", "",
               "Cause: each pulse holds the input low for its width (25 µs here), and a pulse that starts while",
               "the line is still low merges into the same low stretch: only the falling edge that starts a stretch",
               "raises the interrupt, and the pulse handler's own time (its click) hides further edges. The input",
               "is paralysable: the observed rate m = n·e^(−nτ) rises to a peak near n = 1/τ and falls towards zero",
               "above it" + (f"; the fraction taken here fits τ ≈ {tau:.1f} µs" if tau else "") + ". The counts",
               "shown are only those stretches.", "",
               f"A point: {cmd(o['points'][-1].jobs[0])}.", "")

    def width(self, lin, ranges):
        pairs = self.pairs("width")
        curves = [("25 µs", lin)]
        for width in (10, 100):
            sel = [(j, r) for j, r in pairs if j.params["width_us"] == width]
            if sel:
                curves.append((f"{width} µs", F.points(sel)))
        curves.sort(key=lambda c: int(c[0].split()[0]))
        self.w("## 3. Pulse width", "",
               "The linearity of the fast reading again, for detectors whose pulses hold the input low for 10,",
               "25 and 100 µs: the effective range depends on the detector. At 10 and 100 µs each point is the mean",
               f"of {self.s.width_measure_s} cycles after the first {self.s.width_settle_s} s over {self.s.width_seeds} seeds.", "",
               "| pulse width | effective range (fast reading) | error at 1 µSv/h | peak reading |", "|---|---|---|---|")
        for label, pts in curves:
            r = F.ranges(pts)["main"]
            one = min(pts, key=lambda p: abs(p.rate - 1))
            peak = max(pts, key=lambda p: p.readings["main"]["mean"])
            self.w(f"| {label} | {range_text(r)} | {pct(one.readings['main']['error'])} | "
                   f"{peak.readings['main']['mean']:.4g} µSv/h at {peak.rate:g} |")
        self.w("")
        plots.error_plot(os.path.join(self.assets, "pulse-width.png"), "Linearity of the fast reading by pulse width",
                         [(label, [p.rate for p in pts], [100 * p.readings["main"]["error"] for p in pts],
                           [100 * p.readings["main"]["band_rel"] for p in pts]) for label, pts in curves],
                         [p.rate for p in lin])
        self.figure("pulse-width.png", "Relative error by pulse width")
        if pairs:
            self.w(f"A point: {cmd(pairs[0][0])}.", "")

    def fluctuation(self, pts, ranges):
        self.w("## 4. Statistical fluctuation", "",
               "The coefficient of variation (standard deviation / mean) of single readings once settled, one",
               "reading a cycle, averaged over the seeds. Reference: 15 % below 20 µSv/h, 5 % above.", "",
               "A dash where the reading is held at 0 by a saturated input.", "",
               "| set (µSv/h) | fast reading | average reading |", "|---|---|---|")
        for p in pts:
            self.w(f"| {p.rate:g} | {num(p.readings['main']['cov'], '{:.1f} %')} | {num(p.readings['avg']['cov'], '{:.1f} %')} |")
        self.w("")
        plots.cov_plot(os.path.join(self.assets, "fluctuation.png"), [p.rate for p in pts],
                       [p.readings["main"]["cov"] for p in pts], [p.readings["avg"]["cov"] for p in pts])
        self.figure("fluctuation.png", "Coefficient of variation against set rate")
        inside = [p for p in pts if ranges["main"] and ranges["main"][0] <= p.rate <= ranges["main"][1]]
        if inside:
            covs = [p.readings["main"]["cov"] for p in inside if p.readings["main"]["cov"] is not None]
            lo = min(inside, key=lambda p: p.rate)
            self.headline["cov"] = (f"{min(covs):.1f} % to {max(covs):.1f} % inside the range "
                                    f"({lo.readings['main']['cov']:.1f} % at {lo.rate:g} µSv/h)")
        self.w("The fast average keeps 30 % of each new count: for Poisson counts its COV is",
               "√(0.3/1.7/counts a second); the average keeps 3 % (√(0.03/1.97/counts a second)). At low rates both",
               "exceed the reference: a reading of the fast value is a few seconds' worth of counts.", "",
               f"A point: {cmd(pts[0].jobs[0])}.", "")

    def response(self):
        pairs = self.pairs("response")
        rows = F.response(pairs, self.s.step_after_s)
        self.w("## 5. Response time", "",
               f"Steps of the set rate at {self.s.step_before_s} s (events file); the time from the step until the reading",
               "first comes within ±10 % of its new settled value (the mean of the second half after the step)",
               "and stays there for 10 cycles. Median and range over the seeds; \"never\" counts the seeds whose",
               "reading did not settle so (its own scatter wider than ±10 %).", "",
               "| step (µSv/h) | fast: median | fast: range | never | average: median | average: range | never |",
               "|---|---|---|---|---|---|---|")
        for row in rows:
            m, a = row["main"], row["avg"]
            self.w(f"| {row['from']:g} → {row['to']:g} | {seconds(m['median'])} | {spread(m)} | "
                   f"{m['never']}/{row['seeds']} | {seconds(a['median'])} | {spread(a)} | "
                   f"{a['never']}/{row['seeds']} |")
            if row["from"] == 1 and row["to"] == 10:
                self.headline["response_fast"] = seconds(m["median"])
                self.headline["response_avg"] = seconds(a["median"])
        self.w("")
        curves = []
        for name in ("main", "avg"):
            c = F.response_curves(pairs, 1, 10, name)
            if c:
                curves.append((f"{READINGS[name]}, 1 → 10 µSv/h, seed 1", *c))
        if curves:
            plots.response_plot(os.path.join(self.assets, "response.png"), "Response to a step from 1 to 10 µSv/h", curves)
            self.figure("response.png", "Readings after a step")
        self.w("The fast average closes 30 % of the gap each cycle, so ±10 % of a ×10 step takes about",
               "log(0.1/9)/log(0.7) ≈ 13 cycles; the average, 3 % a cycle, about 150.", "")
        if rows:
            self.w(f"A point: {cmd(rows[0]['jobs'][0])}.", "")

    def alarms(self):
        rows = F.false_alarms(self.pairs("false_alarm"))
        self.w("## 6. Alarms", "", "### False alarms at steady low rates", "",
               f"Over the hours after the first {self.s.settle_s} s of each run (at start the slow average rises from 0 and",
               "check 1 fires until it catches up). Check 1 is the count-rate jump (beep 20), check 2 the dose rate",
               "above 0.3 µSv/h, check 3 above 1.2 µSv/h (beeps 100); a beep is a cycle in which a check fires, an",
               "alarm a run of such cycles. Reference: at most one false alarm an hour.", "",
               "| set (µSv/h) | hours | check 1: beeps/h | check 1: alarms/h | check 2: beeps/h | check 3: beeps/h | \"Alarm\" left on screen/h |",
               "|---|---|---|---|---|---|---|")
        for r in rows:
            self.w(f"| {r['rate']:g} | {r['hours']:.1f} | {r['fired_per_h'][0]:.1f} | {r['episodes_per_h'][0]:.1f} | "
                   f"{r['fired_per_h'][1]:.2f} | {r['fired_per_h'][2]:.2f} | {r['screen_per_h']:.2f} |")
            if r["rate"] == 0.12:
                self.headline["false_alarms"] = (f"{r['fired_per_h'][0]:.0f} count-rate beeps an hour "
                                                 f"({r['episodes_per_h'][0]:.0f} alarms), against a reference of at most one")
        self.w("",
               "Why check 1 fires at background: it compares one second's count with the slow average plus twice",
               "the integer square root of the count. For Poisson counts of about 15 a second, a count above the",
               "mean by more than 2√count comes in a few per cent of seconds, and each such second beeps. The rate",
               "does not fall smoothly with the background: the root is truncated to an integer, so the threshold",
               "moves in steps as the mean count passes squares.", "")
        for r in rows:
            if r["fired_per_h"][1] >= 1:
                self.w(f"At {r['rate']:g} µSv/h check 2 beeps in {100 * r['fired_fraction'][1]:.1f} % of the cycles although the"
                       " rate is below its threshold of 0.3: the fast reading's few per cent of excess (section 1) and its"
                       " scatter carry it above.", "")
        if rows:
            self.w(f"A point: {cmd(rows[0]['jobs'][0])}.", "")
        steps = F.alarm_steps(self.pairs("alarm_step"), self.s.step_after_s)
        self.w("### From a step to the alarm", "",
               f"From 0.12 µSv/h to the rate given, at {self.s.step_before_s} s: the time to the first beep of any check, of",
               "check 1 and of check 2, and to \"Alarm\" left on the screen (only check 3 leaves it: the draws of checks",
               "1 and 2 are overwritten within the cycle); median over the seeds, with how many never did. Then",
               "the fraction of cycles in alarm over the second half after the step.", "",
               "| to (µSv/h) | first beep | check 1 | check 2 | \"Alarm\" on screen | cycles beeping | cycles with \"Alarm\" on screen |",
               "|---|---|---|---|---|---|---|")

        def cell(x, n):
            if x["median"] is None:
                return "never"
            return seconds(x["median"]) + (f" ({x['never']}/{n} never)" if x["never"] else "")

        for r in steps:
            n = r["seeds"]
            self.w(f"| {r['to']:g} | {cell(r['any'], n)} | {cell(r['check1'], n)} | {cell(r['check2'], n)} | "
                   f"{cell(r['screen'], n)} | {100 * r['settled_any']:.0f} % | {100 * r['settled_screen']:.0f} % |")
        self.w("")
        if steps:
            self.w(f"A point: {cmd(steps[0]['jobs'][0])}.", "")

    def dose(self, lin):
        reading = {p.rate: p.readings["main"]["mean"] for p in lin}
        rows = F.dose(self.pairs("dose"), reading)
        self.w("## 7. Accumulated dose", "",
               "The dose shown (`xstr` at 220,133) against the true dose of the set rate over the device time; the",
               "single-precision sum the firmware keeps, modelled exactly with the mean fast reading, beside it;",
               "and where that sum stops growing.", "",
               "| set (µSv/h) | after | shown (µSv) | true (µSv) | error | float sum of the mean reading |", "|---|---|---|---|---|---|")
        for r in rows:
            for row in r["rows"]:
                shown = f"{row['shown']:g}" + (" (the field's limit)" if row["shown"] >= 9999 else "")
                self.w(f"| {r['rate']:g} | {span(row['at_s'])} | {shown} | {nice(row['true'])} | {pct(row['error'])} | "
                       f"{num(row.get('model'), '{:.5g}')} |")
        self.w("", "| set (µSv/h) | the sum stops growing at (µSv) | reached after |", "|---|---|---|")
        for r in rows:
            self.w(f"| {r['rate']:g} | {r['stop']:g} | {num(r['stop_days'], '{:.0f} days')} |")
        self.w("",
               "Why: the dose gains fl(reading / 3600) each cycle in single precision. An increment below half a unit",
               "in the last place of the sum is lost, and one between a half and a whole unit counts as a whole one:",
               "in the binade before the stop the sum runs fast, then it stands still for good. The dose field also",
               "shows at most \"9999.\". Besides, the sum takes one increment a cycle, as if a cycle were a second:",
               "cycles last longer, so the sum falls behind the true dose by the same few per cent as the clock.",
               "The model takes the mean of the shown readings, which are truncated to their last digit: at low rates",
               "it lies up to half a digit below what the sum really adds.", "")
        if rows:
            def error_at(rate, at_s):
                for r in rows:
                    for row in r["rows"]:
                        if r["rate"] == rate and row["at_s"] == at_s:
                            return row["error"]
                return None

            longest = max(row["at_s"] for r in rows for row in r["rows"])
            parts = [f"{pct(error_at(r['rate'], longest))} after {span(longest)} at {r['rate']:g} µSv/h"
                     for r in rows if r["rate"] <= 10 and error_at(r["rate"], longest) is not None]
            capped = [r["rate"] for r in rows if any(row["shown"] >= 9999 for row in r["rows"])]
            text = "; ".join(parts[-2:])
            if capped:
                text += f"; at {capped[0]:g} µSv/h the field stops at its limit \"9999.\""
            self.headline["dose"] = text + f"; the float sum stops growing at {rows[0]['stop']:g} µSv at {rows[0]['rate']:g} µSv/h"
            self.w(f"A point: {cmd(rows[0]['job'])}.", "")

    def drift(self):
        rows = F.drift(self.pairs("drift"))
        self.w("## 8. Time since start", "",
               "The time text against device time, from its first and last minute change.", "",
               "| set (µSv/h) | crystal | cycle (s) | clock runs at | drift a day |", "|---|---|---|---|---|")
        for r in rows:
            self.w(f"| {r['rate']:g} | {r['crystal']} | {num(r['period'], '{:.4f}')} | {num(r['clock_rate'], '{:.4f}')} | "
                   f"{num(r['drift_s_per_day'], '{:+.0f} s')} |")
            if r["crystal"] == "ok" and r["rate"] == 0.12 and r["drift_s_per_day"] is not None:
                self.headline["drift"] = (f"runs {100 * (1 - r['clock_rate']):.1f} % slow, "
                                          f"{-r['drift_s_per_day'] / 60:.0f} minutes a day at background")
        self.w("",
               "Why: the firmware adds one second to the time of day per measurement cycle, and a cycle lasts a",
               "second plus the loop's wait and the sends that come before the next one can start. Without the",
               "crystal the core runs on its 2 MHz oscillator and a cycle takes about 15 s.", "")
        if rows:
            self.w(f"A point: {cmd(rows[-1]['job'])}.", "")

    def battery(self):
        data = F.battery(self.pairs("battery"))
        colours = {65535: "white", 64520: "orange"}
        curves = []
        for charger, pts in sorted(data.items()):
            curves.append((f"charger {charger}", [p[0] for p in pts], [p[1] for p in pts], [p[2] for p in pts]))
        plots.battery_plot(os.path.join(self.assets, "battery.png"), curves)
        self.w("## 9. Battery gauge", "", "The battery meter's fill and colour in the first cycle, against the voltage.", "")
        self.figure("battery.png", "Battery meter against voltage")
        self.w("| voltage (mV) | " + " | ".join(f"{c}: fill, colour" for c in sorted(data)) + " |",
               "|---|" + "---|" * len(data))
        volts = sorted({p[0] for pts in data.values() for p in pts})
        show = [v for v in volts if v % 100 == 0 or v in (3300, 3307, 3310, 3990, 3999, 4000)]
        for v in show:
            cells = []
            for c in sorted(data):
                p = next((p for p in data[c] if p[0] == v), None)
                cells.append("–" if p is None else f"{p[1]} %, {colours.get(p[2], p[2])}")
            self.w(f"| {v} | " + " | ".join(cells) + " |")
        self.w("",
               "The converter reads 1.14 mV a count, truncated, so the voltage the gauge works from is a few mV below",
               "the set one; 0 % up to 3300 mV, one per cent each 7 mV, full at 4000 mV. Orange means charging.", "")
        any_job = next(iter(data.values()))[0][3]
        self.w(f"A point: {cmd(any_job)}.", "")

    def image(self):
        pairs = self.pairs("image")
        vb = F.points([(j, r) for j, r in pairs if not j.image])
        im = F.points([(j, r) for j, r in pairs if j.image])
        rows = F.agreement(vb, im)
        self.w("## 10. The image on the emulated chip", "",
               "The same scenarios run by the chip image itself (`--image`), its time from the instructions it",
               "executes, beside the virtual board. They agree when the means differ by less than their combined",
               "95 % band.", "",
               "| set (µSv/h) | reading | virtual board | image | difference | agree |", "|---|---|---|---|---|---|")
        for r in rows:
            for name in ("main", "avg"):
                a, b = r["vb"].readings[name], r["image"].readings[name]
                self.w(f"| {r['rate']:g} | {READINGS[name]} | {a['mean']:.4g} ± {a['band']:.2g} | {b['mean']:.4g} ± {b['band']:.2g} | "
                       f"{r[name]['diff']:+.3g} (band {r[name]['band']:.2g}) | {'yes' if r[name]['agree'] else '**no**'} |")
        steps = self.pairs("image_step")
        vb_steps = F.response([(j, r) for j, r in steps if not j.image], self.s.step_after_s)
        im_steps = F.response([(j, r) for j, r in steps if j.image], self.s.step_after_s)
        self.w("", "| step 1 → 10 µSv/h | fast: median | average: median |", "|---|---|---|")
        for label, rs in (("virtual board", vb_steps), ("image", im_steps)):
            for row in rs:
                self.w(f"| {label} | {seconds(row['main']['median'])} | {seconds(row['avg']['median'])} |")
        self.w("")
        if im:
            self.w(f"A point: {cmd(im[0].jobs[0])}.", "")

    def check_alarm_draws(self):
        bad = [j for j in self.jobs if self.results[id(j)]["alarm_draws"]["in_log"] != self.results[id(j)]["alarm_draws"]["in_cycles"]]
        for j in bad[:5]:
            self.failures.append(f"alarm draws of the log and of its cycles differ: {sim_command(j)}")


def quick_checks(report):
    """What must hold whatever the build."""
    problems = list(report.failures)
    if not os.path.exists(os.path.join(report.out, report.name + ".md")):
        problems.append("the report was not written")
    for png in ("linearity.png", "overload.png", "pulse-width.png", "fluctuation.png", "response.png", "battery.png"):
        path = os.path.join(report.assets, png)
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            problems.append(f"plot {png} was not written")
    if not abs(report.error_at_1) <= 0.20:
        problems.append(f"the error at 1 µSv/h is {100 * report.error_at_1:+.1f} %, outside ±20 %")
    if getattr(report, "fold", None) is None:
        problems.append("no fold-back found above the effective range")
    elif not report.fold > report.top:
        problems.append(f"fold-back at {report.fold:g} is not above the range's top {report.top:g}")
    if "DANGER" not in "\n".join(report.lines):
        problems.append("the overload danger is not in the report")
    return problems


README_BEGIN = "<!-- How well it measures: written by scripts/type-test from docs/type-test.md -->"
README_END = "<!-- end of what scripts/type-test writes -->"


def readme_section(report):
    h = report.headline
    return "\n".join([
        README_BEGIN,
        "## How well it measures",
        "",
        "Measured by `scripts/type-test` (about ten minutes on 15 cores; the whole report, with",
        "every table, cause and the command behind each point, is [docs/type-test.md](docs/type-test.md)):",
        "",
        f"- effective range, where the fast reading is within ±20 %: {h.get('range', '–')};",
        f"- error inside it: {h.get('error_span', '–')} (at 1 µSv/h {h.get('error_1', '–')});",
        f"- fluctuation of a single fast reading: {h.get('cov', '–')};",
        f"- response to a ×10 step from 1 µSv/h: {h.get('response_fast', '–')} (fast reading), "
        f"{h.get('response_avg', '–')} (average);",
        f"- false alarms at background (0.12 µSv/h): {h.get('false_alarms', '–')};",
        f"- **overload: {h.get('fold', '–')}**",
        "",
        "![Relative error of both readings against the set dose rate](docs/type-test/linearity.png)",
        README_END,
    ])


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
