"""The type test's report and plots from made-up runs whose figures are
known: the effective range's interpolated end, the fold-back where the
curve crosses the range's top, what the plots mark, the crystal missing,
and the quick form's title."""
import math
import os
import shutil
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

from typetest import log_reader as L  # noqa: E402
from typetest import plan  # noqa: E402
from typetest import plots  # noqa: E402
from typetest import report as R  # noqa: E402


def result(readings, cps_per_reading=plan.COUNTS_PER_USV_H, start_s=0.5, flags=None):
    """A run's reduced result with one cycle a second, each fast and
    average reading as given."""
    n = len(readings)
    t = [1000 * (start_s + i) for i in range(n)]
    return {"series": {"t": t, "main": list(readings), "avg": list(readings), "flags": flags or [0] * n,
                       "cps": [None if v is None else v * cps_per_reading for v in readings],
                       "dose": [i / 1000 for i in range(n)], "fired": [0] * n},
            "stats": {"counted": 90, "emitted": 100, "device_s": n}, "cycles": n,
            "alarm_draws": {"in_log": 0, "in_cycles": 0}}


def job(test, build, rate, seed=1, settle_s=0):
    return plan.Job(test=test, params={"rate": rate, "seed": seed, "settle_s": settle_s},
                    args=["--for", "10s", "--dose-rate", f"{rate:g}", "--seed", str(seed)], device_s=10,
                    pulses_per_s=rate * plan.COUNTS_PER_USV_H, build=build)


# Set rate: the fast reading's error, rev-a's (rev-b reads true up to 1000).
REV_A_ERRORS = {0.12: 0.03, 1: 0.036, 10: 0.01, 56: -0.13, 100: -0.24, 1000: -0.955, 5600: -1 + 1e-8}


class ReportFigures(unittest.TestCase):
    def setUp(self):
        self.out = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.out)

    def report(self, runs, quick=False):
        jobs = [j for j, _ in runs]
        results = {id(j): r for j, r in runs}
        return R.Report(jobs, results, plan.QUICK if quick else plan.FULL, self.out, quick=quick)

    def linearity_runs(self):
        runs = []
        for rate, error in REV_A_ERRORS.items():
            for seed in (1, 2):
                runs.append((job("linearity", "rev-a", rate, seed), result([rate * (1 + error)] * 5)))
                runs.append((job("linearity", "rev-b", rate, seed), result([rate] * 5)))
        return runs

    def plotted(self, name):
        """Runs the report's sections with the named plot function wrapped:
        returns its legend's labels and the arguments it was given."""
        got = {}
        real = getattr(plots, name)

        def wrapper(*args, **kwargs):
            got["args"], got["kwargs"] = args, kwargs
            got["labels"] = real(*args, **kwargs)
            return got["labels"]

        return got, mock.patch.object(plots, name, wrapper)

    def test_the_range_is_quoted_at_the_tested_rates_and_where_it_crosses_the_limit(self):
        rep = self.report(self.linearity_runs())
        got, patch = self.plotted("error_plot")
        with patch:
            lin = {b: R.F.points(rep.pairs("linearity", b)) for b in R.BUILDS}
            rep.linearity(lin, {b: R.F.ranges(lin[b]) for b in R.BUILDS})
        # From -13 % at 56 to -24 % at 100, linear in log rate: -20 % at 56 × (100/56)^(7/11), about 81.
        self.assertIn("to 56 µSv/h", rep.h["rev-a"]["range"])
        self.assertIn("-20 % near 81", rep.h["rev-a"]["range"])
        self.assertIn("-20 % near 81", "\n".join(rep.lines))
        # rev-b ends in "OVER" beyond 1000 in a real run; here at the highest rate read true.
        self.assertNotIn("near", rep.h["rev-b"]["range"])
        # The plot marks each build's end of range, and draws the average over the fast curve, apart.
        self.assertIn("rev-a: effective range up to 81 µSv/h (interpolated)", got["labels"])
        self.assertIn("rev-b: effective range up to 5,600 µSv/h", got["labels"])
        fast, avg = (c[4] for c in got["args"][2][:2])
        self.assertNotEqual((fast.get("fmt"), fast.get("mfc"), fast.get("ms")),
                            (avg.get("fmt"), avg.get("mfc"), avg.get("ms")))
        self.assertGreater(avg.get("zorder", 0), fast.get("zorder", 2))

    def test_the_fold_back_is_where_the_curve_crosses_the_ranges_top_and_the_alarm_level_is_drawn(self):
        rep = self.report(self.linearity_runs())
        got, patch = self.plotted("overload_plot")
        lin = {b: R.F.points(rep.pairs("linearity", b)) for b in R.BUILDS}
        saved, save = {}, plots._save
        with patch, mock.patch.object(plots, "_save", lambda fig, path: save(saved.setdefault(path, fig), path)):
            rep.overload(lin)
        # The range's top is 56 (tested); rev-a reads 76 at 100 and 45 at 1000: it crosses 56 at
        # 100 × 10^(log(76/56)/log(76/45)), about 383, not where it falls below the 48.7 it reads at 56.
        self.assertAlmostEqual(rep.quick["fold"], 100 * 10 ** (math.log(76 / 56) / math.log(76 / 45)), places=6)
        self.assertIn("rev-a: fold-back at 383 µSv/h", got["labels"])
        # The 0.3 µSv/h the text cites is drawn, with where rev-a falls below it.
        self.assertIn("first dose-rate alarm's level (0.3)", got["labels"])
        self.assertTrue(any(label.startswith("rev-a: below the alarm's level from") for label in got["labels"]))
        # 5600 reads 5.6e-5 on average: marked as showing 0.000, not left on the floor unmarked.
        self.assertIn("rev-a: shows 0.000 (mean below 0.001, drawn at 0.001)", got["labels"])
        # The legend, as saved, covers none of the axes: every corner of them has a curve or a level.
        fig = saved[os.path.join(rep.assets, "overload.png")]
        ax = next(a for a in fig.axes if a.get_legend())
        renderer = fig.canvas.get_renderer()
        self.assertFalse(ax.get_legend().get_window_extent(renderer).overlaps(ax.get_window_extent(renderer)))

    def test_a_build_that_reads_too_high_without_the_crystal_is_told_so_with_the_factor(self):
        runs = []
        for rate, factor in ((0.12, 14.7), (300, 1.62)):
            runs.append((job("crystal", "rev-a", rate), result([rate * factor] * 100)))
            xtal = L.MAIN_XTAL | L.AVG_XTAL | L.CPS_XTAL | L.DOSE_XTAL
            runs.append((job("crystal", "rev-b", rate), result([None] * 100, flags=[xtal] * 100)))
        rep = self.report(runs)
        rep.crystal()
        self.assertIn("the fast reading too high at every rate: 14.7× the set rate at 0.12 µSv/h, 1.6× at 300",
                      rep.h["rev-a"]["crystal"])
        self.assertIn("too high at every rate", "\n".join(rep.lines))
        self.assertNotIn("too high", rep.h["rev-b"]["crystal"])

    def test_the_quick_forms_report_says_it_is_the_quick_form(self):
        quick = self.report([], quick=True).intro()
        full = self.report([]).intro()
        self.assertIn("quick form", quick[0])
        self.assertIn("--quick", "\n".join(quick[:6]))
        self.assertNotIn("quick", "\n".join(full[:6]))


if __name__ == "__main__":
    unittest.main()
