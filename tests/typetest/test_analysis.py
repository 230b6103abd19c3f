"""The type test's reading of logs and its arithmetic, on made-up runs whose
answers are known."""
import sys
import os
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))

from typetest import analysis as A  # noqa: E402
from typetest import figures as F  # noqa: E402
from typetest import log_reader as L  # noqa: E402
from typetest import plan  # noqa: E402
from typetest import runner  # noqa: E402
from typetest.log_reader import LogReader  # noqa: E402

ALARM = 'xstr 230,32,100,30,5,RED,WHITE,1,1,1,"Alarm"'
BLANK = 'xstr 230,32,100,30,5,RED,WHITE,1,1,1,""'
OVER = 'xstr 230,32,100,30,5,RED,WHITE,1,1,1,"OVER"'


def revised_cycle(t, box, beeps, cps, main, avg, dose="0.277"):
    """A cycle of revision B as its log shows it: the three draws with the
    gaps a beep of a dose-rate check leaves (about 80 ms beyond the draw's
    bytes), then the fields, each a number or a word."""
    texts = {"": BLANK, "Alarm": ALARM, "OVER": OVER}
    lines = [f"{t:.3f} batmeter.val=85", f"{t + 19:.3f} batmeter.bco=65535"]
    at = t + 1000
    for i, text in enumerate(box):
        command = texts[text]
        if i:
            at += (len(command) + 3) * L.BYTE_MS + 2 + (80 if beeps[i - 1] else 0)
        lines.append(f"{at:.3f} {command}")
    lines += [f"{at + 48:.3f} cpsVal.txt=\"{cps}\"", f"{at + 69:.3f} mainVal.txt=\"{main}\"",
              f"{at + 91:.3f} avgVal.txt=\"{avg}\"", f"{at + 112:.3f} xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"{dose}\""]
    return lines


def cycle_lines(t, draws, cps, main, avg, dose, battery=85, colour=65535):
    lines = [f"{t:.3f} batmeter.val={battery}", f"{t + 19:.3f} batmeter.bco={colour}"]
    for i, fired in enumerate(draws):
        lines.append(f"{t + 50 + 120 * i:.3f} {ALARM if fired else BLANK}")
    lines += [f"{t + 450:.3f} cpsVal.txt=\"{cps}\"", f"{t + 470:.3f} mainVal.txt=\"{main}\"",
              f"{t + 490:.3f} avgVal.txt=\"{avg}\"", f"{t + 510:.3f} xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"{dose}\"",
              f"{t + 560:.3f} xstr 220,162,95,30,5,33808,WHITE,1,1,1,\"uSv\""]
    return lines


class LogReading(unittest.TestCase):
    def read(self, lines):
        cycles, times = [], []
        reader = LogReader(cycles.append, lambda t, text: times.append((t, text)))
        for line in lines:
            reader.feed(line)
        reader.close()
        return reader, cycles, times

    def test_cycles_take_their_own_three_draws_and_values(self):
        lines = ["1263.764 rest", "1271.064 rest"]
        lines += cycle_lines(2273, (True, False, False), 89, "0.711", "0.071", "0.000")
        lines += ['2764.163 time.txt="00:00"', "2795.228 addt 2,0,0", "2890.353 raw 38 5c"]
        lines += cycle_lines(3321, (True, True, True), 145, "1.162", "0.135", "0.001", battery=12, colour=64520)
        reader, cycles, times = self.read(lines)
        self.assertEqual([c.fired for c in cycles], [(True, False, False), (True, True, True)])
        self.assertEqual([(c.cps, c.main, c.avg, c.dose) for c in cycles],
                         [(89, 0.711, 0.071, 0.0), (145, 1.162, 0.135, 0.001)])
        self.assertEqual((cycles[1].battery, cycles[1].colour), (12, 64520))
        self.assertEqual(cycles[0].time_ms, 2273 + 450)
        self.assertEqual(times, [(2764.163, "00:00")])
        self.assertEqual(reader.alarm_lines - reader.alarm_lines_open, 4)

    def test_a_cycle_cut_off_before_its_values_is_left_out_with_its_draws(self):
        lines = cycle_lines(1000, (True, False, False), 20, "0.150", "0.100", "0.000")
        lines += cycle_lines(2000, (True, True, False), 40, "0.300", "0.120", "0.000")[:6]  # up to cpsVal
        lines += [f"3000.000 batmeter.val=85", f"3050.000 {ALARM}"]
        reader, cycles, _ = self.read(lines)
        self.assertEqual(len(cycles), 1)
        self.assertEqual(reader.alarm_lines, 4)
        self.assertEqual(reader.alarm_lines - reader.alarm_lines_open, 1)

    def test_stats_and_warnings_are_read_among_the_lines(self):
        reader, _, _ = self.read([
            "orvane-sim: warning: at 125600 pulses per second the input can take only about 4.3 % of them",
            "device time: 300.000 s", "wall time: 1.535 s", "ratio: 195 device seconds per wall second",
            "cycles: 286", "pulses counted: 1630188 of 37748990 (4.3 %)"])
        self.assertEqual(reader.stats, {"device_s": 300.0, "cycles": 286, "counted": 1630188, "emitted": 37748990})
        self.assertEqual(len(reader.warnings), 1)


    def test_words_in_the_fields_and_the_box_and_beeps_from_the_draws_timing(self):
        lines = revised_cycle(1000, ("", "OVER", "OVER"), (True, True), "OVER", "OVER", "OVER")
        # Overloaded, but the second dose-rate check's beep is missing.
        lines += revised_cycle(3000, ("", "OVER", "OVER"), (True, False), "OVER", "OVER", "OVER")
        # A reading: the first check beeps with "Alarm", the rest silent.
        lines += revised_cycle(5000, ("Alarm", "Alarm", ""), (True, False), "150", "1.196", "1.241")
        lines += revised_cycle(7000, ("", "", ""), (False, False), "25", "XTAL", "XTAL")
        # Without the crystal every field may show it, the dose too.
        lines += revised_cycle(9000, ("", "", ""), (False, False), "XTAL", "XTAL", "XTAL", dose="XTAL")
        reader, cycles, _ = self.read(lines)
        self.assertEqual([c.flags & L.OVERLOAD == L.OVERLOAD for c in cycles], [True, False, False, False, False])
        self.assertEqual((cycles[4].cps, cycles[4].dose, cycles[4].flags),
                         (None, None, L.MAIN_XTAL | L.AVG_XTAL | L.CPS_XTAL | L.DOSE_XTAL))
        self.assertEqual(cycles[1].flags, L.OVERLOAD & ~L.BEEP3)
        self.assertEqual([c.fired for c in cycles[:3]], [(False, True, True), (False, True, True), (True, True, False)])
        self.assertEqual((cycles[0].cps, cycles[0].main, cycles[0].avg), (None, None, None))
        self.assertEqual((cycles[2].cps, cycles[2].main, cycles[2].flags), (150, 1.196, L.BEEP2))
        self.assertEqual((cycles[3].main, cycles[3].avg, cycles[3].flags), (None, None, L.MAIN_XTAL | L.AVG_XTAL))
        self.assertEqual(reader.alarm_lines - reader.alarm_lines_open, 6)

    def test_a_field_or_box_with_anything_else_is_refused(self):
        for bad in (revised_cycle(1000, ("", "", ""), (False, False), "12", "HIGH", "0.1"),
                    revised_cycle(1000, ("", "", ""), (False, False), "1x", "0.1", "0.1"),
                    ["2802.577 xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alrm\""],
                    revised_cycle(1000, ("", "", ""), (False, False), "12", "0.1", "0.1", dose="OVER")):
            with self.assertRaisesRegex(ValueError, "shows"):
                self.read(bad)


class Statistics(unittest.TestCase):
    def test_mean_band_uses_students_t(self):
        m, band = A.mean_band([1.0, 2.0, 3.0])
        self.assertAlmostEqual(m, 2.0)
        self.assertAlmostEqual(band, 4.303 * 1.0 / 3 ** 0.5, places=6)

    def test_settling_leaves_out_the_cycles_before(self):
        self.assertEqual(A.settled([500, 1000, 1500, 2000], [9, 8, 7, 6], 1.0), [8, 7, 6])

    def test_coefficient_of_variation(self):
        self.assertAlmostEqual(A.cov_percent([9.0, 11.0, 9.0, 11.0]), 100 * (4 / 3) ** 0.5 / 10)
        self.assertIsNone(A.cov_percent([0.0, 0.0]))


class ResponseTime(unittest.TestCase):
    # Cycles a second from t = 0; the step at 10 s.
    times = [1000 * i for i in range(40)]

    def test_first_entry_that_lasts_counts_not_a_passing_one(self):
        values = [1.0] * 10 + [3, 9.5, 4, 6, 8, 9.2, 9.6, 10, 10.4, 9.8] + [10.0] * 20
        # 9.5 at 11 s passes, but 4 follows; from 15 s (9.2) it stays within 9..11.
        self.assertEqual(A.response_time(self.times, values, 10, 10.0), 5)

    def test_a_reading_that_never_stays_has_no_response_time(self):
        values = [1.0] * 10 + [10, 12] * 15
        self.assertIsNone(A.response_time(self.times, values, 10, 10.0))

    def test_needs_the_full_hold(self):
        values = [1.0] * 10 + [10.0] * 9 + [5.0] + [10.0] * 20
        self.assertEqual(A.response_time(self.times, values, 10, 10.0, hold=10), 10)

    def test_a_step_down(self):
        values = [10.0] * 10 + [7, 4.9, 3.4, 2.4, 1.7, 1.2, 1.05] + [1.0] * 23
        self.assertEqual(A.response_time(self.times, values, 10, 1.0), 6)


class RangeAndFoldBack(unittest.TestCase):
    rates = [0.1, 1, 10, 100, 1000, 10000]

    def test_effective_range_is_the_run_around_one(self):
        errors = [0.25, 0.04, 0.01, -0.19, -0.9, -1.0]
        self.assertEqual(A.effective_range(self.rates, errors), (1, 100))
        self.assertIsNone(A.effective_range(self.rates, [0, -0.3, 0, 0, 0, 0]))
        # A rate within the limit beyond one outside does not join the range.
        self.assertEqual(A.effective_range(self.rates, [0, 0, -0.3, 0.1, 0, 0]), (0.1, 1))

    def test_fold_back_past_the_peak_log_interpolated(self):
        readings = [0.1, 1, 10, 80, 40, 0.4]
        fold, peak_rate, peak = A.fold_back(self.rates, readings, 10)
        self.assertEqual((peak_rate, peak), (100, 80))
        # From 40 at 1000 to 0.4 at 10000: a fall of 100 over a decade, so
        # the fall of 4 to reach 10 comes at 10^(log 4 / log 100) = 2 times 1000.
        self.assertAlmostEqual(fold, 2000, places=6)

    def test_a_rate_without_a_reading_ends_the_range(self):
        # "OVER" at 1000 and above: no error there.
        errors = [0.01, 0.0, -0.01, 0.02, None, None]
        self.assertEqual(A.effective_range(self.rates, errors), (0.1, 100))
        self.assertEqual(A.worst_in(self.rates, errors, 0.1, 100), (100, 0.02))
        self.assertEqual(A.worst_in(self.rates, errors, 0.1, 1000), (1000, None))
        self.assertEqual(A.worst_in(self.rates, errors, 20000, 30000), (None, None))

    def test_fold_back_is_where_the_reading_crosses_the_top_not_the_reading_there(self):
        # The reading at the top (8) is below the top itself (10): the curve
        # crosses the line at 10 between 1000 (40) and 10000 (0.4), a fall
        # of 4 over a hundredth of a decade's fall, so at 2 times 1000.
        fold, _, _ = A.fold_back(self.rates, [0.1, 1, 8, 80, 40, 0.4], 10)
        self.assertAlmostEqual(fold, 2000, places=6)
        # Below a level of its own, likewise: 0.4 at 10000, so 4 at 10^3.5.
        self.assertAlmostEqual(A.fold_back(self.rates, [0.1, 1, 8, 80, 40, 0.4], 10, limit=4)[0], 10 ** 3.5, places=6)

    def test_the_range_ends_where_the_error_crosses_the_limit_between_tested_rates(self):
        rates = [0.1, 1, 10, 100, 1000]
        cases = [
            # errors, range, (low end, high end): the error linear in log rate.
            ([0.30, 0.10, 0.0, -0.10, -0.30], (1, 100), ((10 ** -0.5, 0.2), (10 ** 2.5, -0.2))),
            ([0.0, 0.0, 0.0, -0.12, -0.52], (0.1, 100), (None, (10 ** 2.2, -0.2))),
            # Swinging across zero: the limit on the far side is the one crossed.
            ([0.0, 0.0, 0.0, 0.10, -0.50], (0.1, 100), (None, (10 ** 2.5, -0.2))),
            # "OVER" beyond the top: nothing to interpolate to.
            ([0.0, 0.0, 0.0, 0.0, None], (0.1, 100), (None, None)),
            # Ending at the highest rate tested.
            ([0.0, 0.0, 0.0, 0.0, 0.0], (0.1, 1000), (None, None)),
        ]
        for errors, tested, want in cases:
            with self.subTest(errors=errors):
                got = A.range_ends(rates, errors, tested)
                for g, w in zip(got, want):
                    if w is None:
                        self.assertIsNone(g)
                    else:
                        self.assertAlmostEqual(g[0], w[0], places=9)
                        self.assertEqual(g[1], w[1])
        self.assertEqual(A.range_ends(rates, [0.5] * 5, None), (None, None))

    def test_no_fold_back_when_the_reading_stays_above(self):
        self.assertIsNone(A.fold_back(self.rates, [0.1, 1, 10, 80, 60, 50], 10)[0])

    def test_to_zero_is_a_fold_back_at_the_rate_that_shows_zero(self):
        self.assertEqual(A.fold_back(self.rates, [0.1, 1, 10, 80, 12, 0], 10)[0], 10000)


class OverloadIndication(unittest.TestCase):
    def series(self, flags, main, t0=1000):
        return {"t": [t0 + 1000 * i for i in range(len(flags))], "flags": flags, "main": main}

    def test_settled_counts_every_cycle_and_each_missing_part(self):
        full = L.OVERLOAD
        runs = [({"rate": 3000}, self.series([full, full & ~L.BEEP2, full & ~L.BOX3_OVER], [None] * 3)),
                ({"rate": 3000}, self.series([full, 0], [None, 0.125])),
                ({"rate": 1000}, self.series([0], [999.0]))]  # the top itself is not above the range
        pairs = [(type("J", (), {"params": p})(), {"series": s}) for p, s in runs]
        (row,) = F.overload_settled(pairs, 1000)
        self.assertEqual((row["rate"], row["cycles"], row["whole"], row["values"]), (3000, 5, 2, 1))
        self.assertEqual(row["missing"], {"main": 1, "avg": 1, "cps": 1, "box": 2, "beeps": 2})

    def test_a_step_counts_from_the_first_cycle_sent_after_it(self):
        full = L.OVERLOAD
        # Step at 3.5 s: the cycles at 1..3 s are before it and left out;
        # the first after it shows a value, the indication comes one later
        # and then drops once.
        s = self.series([0, 0, 0, 0, full, 0, full], [0.12, 0.12, 0.12, 450.0, None, None, None])
        job = type("J", (), {"params": {"to": 3000, "step_s": 3.5}})()
        (row,) = F.overload_steps([(job, {"series": s})])
        self.assertEqual((row["cycles"], row["whole"], row["values"]), (4, 2, 1))
        self.assertEqual((row["first_cycle"], row["gaps_after"], row["never"]), (0, 1, 0))
        self.assertAlmostEqual(row["delay_max"], 1.5)

    def test_over_stands_for_the_top_and_xtal_for_no_reading(self):
        s = {"main": [1.5, None, None], "flags": [0, L.MAIN_OVER, L.MAIN_XTAL]}
        self.assertEqual(F.reading_series(s, "main"), [1.5, plan.RANGE_TOP, None])


class Plan(unittest.TestCase):
    def test_the_simulators_limit_from_its_help_leaves_out_the_rates_above(self):
        help_text = "  --dose-rate TEXT   random pulses at this dose rate, 0 to 10000 uSv/h (default 0.12)\n"
        self.assertEqual(plan.max_dose_rate(help_text), 10000)
        self.assertEqual(plan.max_dose_rate(help_text.replace("10000", "100,000")), 100000)
        with self.assertRaises(ValueError):
            plan.max_dose_rate("  --cps TEXT  0 to 1256000\n")
        jobs = plan.jobs(plan.FULL, "rev-b", 10000)
        self.assertLessEqual(max(j.params.get("rate", j.params.get("to", 0)) for j in jobs), 10000)
        self.assertEqual(plan.skipped(plan.FULL, 10000), [30000, 100000])
        self.assertEqual(plan.skipped(plan.FULL, 100000), [])
        self.assertTrue(all(j.build == "rev-b" for j in jobs))

    def test_a_silent_detectors_option_is_found_in_the_help(self):
        self.assertIsNone(plan.silent_option("  --pulse-width TEXT  how long a pulse holds the input low\n"))
        self.assertEqual(plan.silent_option(
            "  --detector-saturation TEXT  the detector in a field too strong to count: held (its pulses hold the "
            "input low; default) or silent:U (no pulses at all above U uSv/h, 0 to 100000)\n"), "--detector-saturation")
        # Naming silence without the silent:U form the plan gives is not the option.
        self.assertIsNone(plan.silent_option("  --quiet  a silent run\n"))


class KeptResults(unittest.TestCase):
    def build(self, name, sim="same", image="same"):
        b = object.__new__(runner.Build)
        b.name, b.sim, b.image = name, sim, image
        b.sim_path, b.image_path = f"elsewhere/{name}/orvane-sim", f"elsewhere/{name}/orvane.elf"
        return b

    def test_the_two_builds_never_share_a_result_even_with_the_same_binaries(self):
        builds = {n: self.build(n) for n in runner.BUILD_NAMES}
        a, b = (plan.linearity_jobs(plan.QUICK, "linearity", [1], 1)[0] for _ in range(2))
        b.build = "rev-b"
        self.assertNotEqual(runner.key(a, builds), runner.key(b, builds))
        # The report shows each build's own preset folders, whatever folder ran it.
        self.assertTrue(runner.sim_command(b).startswith("build/host-revised/sim/orvane-sim "))
        self.assertTrue(runner.run_command(b, builds).startswith("elsewhere/rev-b/orvane-sim "))

    def test_a_failed_run_is_told_by_its_own_error_not_its_warnings_or_stats(self):
        stderr = ("orvane-sim: warning: at 2512 pulses per second ...\ndevice time: 118.851 s\ncycles: 117\n"
                  "orvane-sim: board fault: HardFault (Invalid memory fetch) at 0x3f52e5fa\n")
        self.assertEqual(runner.failure_text(stderr), "orvane-sim: board fault: HardFault (Invalid memory fetch) at 0x3f52e5fa")
        self.assertEqual(runner.failure_text("device time: 1.000 s\nKilled\n"), "Killed")
        self.assertEqual(runner.failure_text(""), "no message")

    def test_a_result_is_kept_by_the_binaries_and_the_image_only_for_image_runs(self):
        job = plan.linearity_jobs(plan.QUICK, "linearity", [1], 1)[0]
        image_job = plan.linearity_jobs(plan.QUICK, "image", [1], 1, image=True)[0]
        base = {n: self.build(n) for n in runner.BUILD_NAMES}
        other_image = dict(base, **{"rev-a": self.build("rev-a", image="other")})
        other_sim = dict(base, **{"rev-a": self.build("rev-a", sim="other")})
        self.assertEqual(runner.key(job, base), runner.key(job, other_image))
        self.assertNotEqual(runner.key(image_job, base), runner.key(image_job, other_image))
        self.assertNotEqual(runner.key(job, base), runner.key(job, other_sim))


class TimeOfDay(unittest.TestCase):
    def test_clock_rate_from_minute_changes_across_midnight(self):
        # A clock 4 % slow: minute m shows at device time 62.5 m seconds,
        # starting at 23:58 of its own time; redraws repeat a text.
        texts = [(0, "23:58"), (30000, "23:58")]
        for m in range(1, 6):
            hh, mm = divmod(23 * 60 + 58 + m, 60)
            texts.append((62500 * m, f"{hh % 24:02d}:{mm:02d}"))
        self.assertAlmostEqual(A.clock_rate(texts), 0.96)


class FloatDose(unittest.TestCase):
    def test_a_tenth_an_hour_stops_at_512(self):
        stop, _ = A.float_dose_stop(0.1)
        self.assertEqual(stop, 512.0)

    def test_the_binade_steps_equal_adding_one_by_one(self):
        for reading in (0.1, 0.12, 3.7):
            s = 0.0
            inc = A.f32(A.f32(reading) / A.f32(3600.0))
            for _ in range(200000):
                s = A.f32(s + inc)
            self.assertEqual(A.float_dose_sum(reading, 200000), s)


if __name__ == "__main__":
    unittest.main()
