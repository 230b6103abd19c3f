"""Turns the jobs' results into the report's figures: one function a test,
each returning plain numbers (no text, no plots)."""
import math

from typetest import analysis as A
from typetest import log_reader as L
from typetest.plan import COUNTS_PER_USV_H, RANGE_TOP

# The first dose-rate alarm's threshold (µSv/h): a reading below it sounds
# neither dose-rate alarm.
FIRST_ALARM = 0.3

_OVER_BIT = {"main": L.MAIN_OVER, "avg": L.AVG_OVER, "cps": L.CPS_OVER}
_XTAL_BIT = {"main": L.MAIN_XTAL, "avg": L.AVG_XTAL, "cps": 0}


def by_test(jobs, results, test, build=None):
    return [(j, results[id(j)]) for j in jobs if j.test == test and (build is None or j.build == build)]


def reading_series(s, name):
    """A reading of every cycle as a number: "OVER" stands for the top of
    the range (what the firmware holds then, a lower bound), "XTAL" (no
    reading) for None."""
    flags = s.get("flags") or [0] * len(s[name])
    out = []
    for v, f in zip(s[name], flags):
        if v is None and f & _OVER_BIT[name]:
            v = RANGE_TOP if name != "cps" else RANGE_TOP * COUNTS_PER_USV_H
        out.append(v)
    return out


def group(pairs, *names):
    out = {}
    for job, result in pairs:
        out.setdefault(tuple(job.params[n] for n in names), []).append((job, result))
    return out


def settled_series(result, name, from_s):
    """The numeric readings from from_s on ("OVER" as the range's top)."""
    s = result["series"]
    return [v for v in A.settled(s["t"], reading_series(s, name), from_s) if v is not None]


def settled_flags(result, from_s):
    s = result["series"]
    return A.settled(s["t"], s.get("flags") or [0] * len(s["t"]), from_s)


def counted_fraction(result):
    st = result["stats"]
    return st["counted"] / st["emitted"] if st.get("emitted") else None


def cycle_period(result, from_s):
    t = [x for x in result["series"]["t"] if x >= from_s * 1000]
    return (t[-1] - t[0]) / 1000 / (len(t) - 1) if len(t) > 1 else None


class Point:
    """One set rate over its seeds: each reading's mean, band and scatter."""

    def __init__(self, rate, pairs):
        self.rate = rate
        self.jobs = [j for j, _ in pairs]
        self.seeds = len(pairs)
        self.readings = {}
        for name in ("main", "avg"):
            means, covs = [], []
            shown = over = 0
            for job, r in pairs:
                values = settled_series(r, name, job.params["settle_s"])
                flags = settled_flags(r, job.params["settle_s"])
                shown += len(flags)
                over += sum(1 for f in flags if f & _OVER_BIT[name])
                if not values:
                    continue
                means.append(A.mean(values))
                # A reading held at 0 by a saturated input has no scatter to
                # speak of: below the display's last digit, none is given;
                # nor has one held at the range's top.
                shown_values = [v for v in A.settled(r["series"]["t"], r["series"][name], job.params["settle_s"])
                                if v is not None]
                cov = (A.cov_percent(shown_values) if shown_values and 0.001 <= A.mean(shown_values) < RANGE_TOP
                       else None)
                if cov is not None:
                    covs.append(cov)
            over_fraction = over / shown if shown else 0.0
            m, band = A.mean_band(means) if means else (None, float("nan"))
            # A field that shows "OVER" in every cycle gives no reading.
            reading = m is not None and over_fraction < 1
            self.readings[name] = {
                "mean": m,
                "band": band,
                "error": A.relative_error(m, rate) if reading else None,
                "band_rel": band / rate,
                "cov": A.mean(covs) if covs and over_fraction < 0.01 else None,
                "over": over_fraction,
            }
        fractions = [f for f in (counted_fraction(r) for _, r in pairs) if f is not None]
        self.counted = A.mean(fractions) if fractions else None
        periods = [p for p in (cycle_period(r, j.params["settle_s"]) for j, r in pairs) if p]
        self.period = A.mean(periods) if periods else None


def points(pairs):
    return [Point(rate, ps) for (rate,), ps in sorted(group(pairs, "rate").items())]


def ranges(pts):
    rates = [p.rate for p in pts]
    return {name: A.effective_range(rates, [p.readings[name]["error"] for p in pts]) for name in ("main", "avg")}


def overload(pts, top):
    above = [p for p in pts if p.rate >= top]
    rates = [p.rate for p in above]
    # "OVER" counts as the range's top: never below it.
    shown = [p.readings["main"]["mean"] for p in above]
    fold, peak_rate, peak = A.fold_back(rates, shown, top)
    # Below the first dose-rate alarm's threshold: no dose-rate alarm at all.
    silent, _, _ = A.fold_back(rates, shown, top, limit=FIRST_ALARM)
    return {"points": above, "fold": fold, "peak_rate": peak_rate, "peak": peak,
            "silent": silent}


def dead_time_us(pts):
    """The input's dead time as a paralysable one, from the point whose
    counted fraction is nearest to a half: f = exp(-n tau)."""
    usable = [p for p in pts if p.counted and 0 < p.counted < 1]
    if not usable:
        return None
    p = min(usable, key=lambda q: abs(q.counted - 0.5))
    n = p.rate * 125.6
    return -math.log(p.counted) / n * 1e6


def response(pairs, step_after_s):
    out = []
    for (frm, to), ps in sorted(group(pairs, "from", "to").items()):
        row = {"from": frm, "to": to, "jobs": [j for j, _ in ps], "seeds": len(ps)}
        for name in ("main", "avg"):
            times = []
            never = 0
            for job, r in ps:
                step = job.params["step_s"]
                s = r["series"]
                values = reading_series(s, name)
                settled_value = A.mean(A.settled(s["t"], values, step + step_after_s / 2))
                rt = A.response_time(s["t"], values, step, settled_value) if settled_value > 0 else None
                if rt is None:
                    never += 1
                else:
                    times.append(rt)
            row[name] = {"median": A.median(times), "min": min(times) if times else None,
                         "max": max(times) if times else None, "never": never}
        out.append(row)
    return out


def response_curves(pairs, frm, to, name, seed=1):
    for job, r in pairs:
        if job.params["from"] == frm and job.params["to"] == to and job.params["seed"] == seed:
            s = r["series"]
            step = job.params["step_s"]
            values = reading_series(s, name)
            settled_value = A.mean(A.settled(s["t"], values, step + (s["t"][-1] / 1000 - step) / 2))
            t = [x / 1000 - step for x in s["t"]]
            return t, [v / settled_value if settled_value else 0 for v in values]
    return None


def false_alarms(pairs):
    out = []
    for (rate,), ps in sorted(group(pairs, "rate").items()):
        hours = sum((r["alarms"]["last_ms"] - r["alarms"]["first_ms"]) / 3.6e6 for _, r in ps)
        fired = [sum(r["alarms"]["fired"][c] for _, r in ps) for c in range(3)]
        episodes = [sum(r["alarms"]["episodes"][c] for _, r in ps) for c in range(3)]
        cycles = sum(r["alarms"]["cycles"] for _, r in ps)
        out.append({"rate": rate, "hours": hours, "jobs": [j for j, _ in ps], "cycles": cycles,
                    "fired_fraction": [f / cycles for f in fired],
                    "fired_per_h": [f / hours for f in fired], "episodes_per_h": [e / hours for e in episodes],
                    "any_per_h": sum(r["alarms"]["any_fired"] for _, r in ps) / hours,
                    "screen_per_h": sum(r["alarms"]["screen_alarm"] for _, r in ps) / hours})
    return out


def alarm_steps(pairs, step_after_s):
    out = []
    for (to,), ps in sorted(group(pairs, "to").items()):
        firsts = {"any": [], "check1": [], "check2": [], "screen": []}
        settled_any, settled_screen = [], []
        for job, r in ps:
            step = job.params["step_s"]
            s = r["series"]
            seen = {}
            # A check beeps just before its draw: the cycle's first draw
            # stands for its beeps (the dose-rate checks' come up to a
            # quarter of a second later).
            for t, tb, f in zip(s["t"], s.get("tb") or s["t"], s["fired"]):
                for key, bit in (("any", 7), ("check1", 1), ("check2", 2), ("screen", 4)):
                    at = t if key == "screen" or tb is None else tb
                    if at >= step * 1000 and f & bit and key not in seen:
                        seen[key] = at / 1000 - step
            for key in firsts:
                firsts[key].append(seen.get(key))
            late = A.settled(s["t"], s["fired"], step + step_after_s / 2)
            settled_any.append(sum(1 for f in late if f) / len(late))
            settled_screen.append(sum(1 for f in late if f & 4) / len(late))
        row = {"to": to, "jobs": [j for j, _ in ps], "seeds": len(ps),
               "settled_any": A.mean(settled_any), "settled_screen": A.mean(settled_screen)}
        for key, values in firsts.items():
            got = [v for v in values if v is not None]
            row[key] = {"median": A.median(got), "never": len(values) - len(got),
                        "min": min(got) if got else None, "max": max(got) if got else None}
        out.append(row)
    return out


def dose(pairs, reading_of_rate):
    out = []
    for job, r in sorted(pairs, key=lambda p: p[0].params["rate"]):
        rate = job.params["rate"]
        reading = reading_of_rate.get(rate)
        rows = []
        for target_s, t_ms, shown in r["dose"]["at"]:
            true = rate * t_ms / 3.6e6
            row = {"at_s": target_s, "time_s": t_ms / 1000, "shown": shown, "true": true,
                   "error": A.relative_error(shown, true)}
            if reading is not None:
                cycles = r["cycles"] * t_ms / 1000 / r["stats"]["device_s"]
                row["model"] = A.float_dose_sum(reading, int(cycles))
            rows.append(row)
        period = r["stats"]["device_s"] / r["cycles"] if r["cycles"] else None
        stop, stop_cycles = A.float_dose_stop(reading if reading is not None else rate)
        out.append({"rate": rate, "job": job, "rows": rows, "reading": reading, "stop": stop,
                    "stop_days": stop_cycles * period / 86400 if period else None})
    return out


def drift(pairs):
    out = []
    for job, r in pairs:
        rate = A.clock_rate(r["time_texts"])
        out.append({"job": job, "rate": job.params["rate"], "crystal": job.params["crystal"],
                    "clock_rate": rate, "drift_s_per_day": (rate - 1) * 86400 if rate else None,
                    "period": r["stats"]["device_s"] / r["cycles"] if r["cycles"] else None})
    return out


def battery(pairs):
    out = {}
    for job, r in sorted(pairs, key=lambda p: p[0].params["mv"]):
        s = r["series"]
        out.setdefault(job.params["charger"], []).append((job.params["mv"], s["battery"][0], s["colour"][0], job))
    return out


def agreement(vb, image):
    """The virtual board's and the image's means agree when they differ by
    less than their combined 95 % band."""
    rows = []
    by_rate = {p.rate: p for p in image}
    for a in vb:
        b = by_rate.get(a.rate)
        if b is None:
            continue
        row = {"rate": a.rate, "vb": a, "image": b}
        for name in ("main", "avg"):
            diff = b.readings[name]["mean"] - a.readings[name]["mean"]
            band = math.hypot(a.readings[name]["band"], b.readings[name]["band"])
            row[name] = {"diff": diff, "band": band, "agree": abs(diff) <= band}
        rows.append(row)
    return rows


def indication(flags, values):
    """Of cycles' flags and fast readings: how many show the whole overload
    indication, how many lack each part, and how many show a value."""
    parts = {"main": L.MAIN_OVER, "avg": L.AVG_OVER, "cps": L.CPS_OVER, "box": L.BOX2_OVER | L.BOX3_OVER,
             "beeps": L.BEEP2 | L.BEEP3}
    return {"cycles": len(flags),
            "whole": sum(1 for f in flags if f & L.OVERLOAD == L.OVERLOAD),
            "missing": {k: sum(1 for f in flags if f & bit != bit) for k, bit in parts.items()},
            "values": sum(1 for v in values if v is not None),
            "highest_value": max((v for v in values if v is not None), default=None)}


def overload_settled(pairs, top):
    """Every cycle of the runs above the range's top, from the first on."""
    out = []
    for (rate,), ps in sorted(group(pairs, "rate").items()):
        if rate <= top:
            continue
        flags = [f for _, r in ps for f in (r["series"].get("flags") or [0] * len(r["series"]["t"]))]
        values = [v for _, r in ps for v in r["series"]["main"]]
        out.append({"rate": rate, "runs": len(ps), "jobs": [j for j, _ in ps], **indication(flags, values)})
    return out


def overload_steps(pairs):
    """After a step from background into an overload: the cycles from the
    first one sent after the step, the delay to the first with the whole
    indication, and those after it without."""
    out = []
    for (to,), ps in sorted(group(pairs, "to").items()):
        flags, values, delays, later_gaps = [], [], [], 0
        first_ok = 0
        for job, r in ps:
            s = r["series"]
            step = job.params["step_s"] * 1000
            fl = s.get("flags") or [0] * len(s["t"])
            after = [(t, f, v) for t, f, v in zip(s["t"], fl, s["main"]) if t >= step]
            flags += [f for _, f, _ in after]
            values += [v for _, _, v in after]
            whole = [i for i, (_, f, _) in enumerate(after) if f & L.OVERLOAD == L.OVERLOAD]
            if whole:
                delays.append(after[whole[0]][0] / 1000 - job.params["step_s"])
                later_gaps += sum(1 for _, f, _ in after[whole[0]:] if f & L.OVERLOAD != L.OVERLOAD)
                first_ok += whole[0] == 0
        out.append({"to": to, "runs": len(ps), "jobs": [j for j, _ in ps], "delay_max": max(delays, default=None),
                    "never": len(ps) - len(delays), "first_cycle": first_ok, "gaps_after": later_gaps,
                    "phases": sorted(j.params["step_s"] % 1 for j, _ in ps), **indication(flags, values)})
    return out


def bias(pts):
    """The mean reading's error with its 95 % band, each reading."""
    return [{"rate": p.rate, **{name: {"error": p.readings[name]["error"], "band": p.readings[name]["band_rel"]}
                                for name in ("main", "avg")}} for p in pts]


def crystal(pairs):
    """Runs with the crystal missing: what the fields show against the truth."""
    out = []
    for (rate,), ps in sorted(group(pairs, "rate").items()):
        cycles = xtal = xtal_all = 0
        main, cps, dose_err = [], [], []
        for job, r in ps:
            s = r["series"]
            fl = s.get("flags") or [0] * len(s["t"])
            # The first minute left out: the averages still rise there.
            for t, f, m, c in zip(s["t"], fl, s["main"], s["cps"]):
                if t < 60000:
                    continue
                cycles += 1
                xtal += f & (L.MAIN_XTAL | L.AVG_XTAL) == (L.MAIN_XTAL | L.AVG_XTAL)
                every = L.MAIN_XTAL | L.AVG_XTAL | L.CPS_XTAL | L.DOSE_XTAL
                xtal_all += f & every == every
                if m is not None:
                    main.append(m)
                if c is not None:
                    cps.append(c)
            # The dose grown from the first cycle after the first minute to
            # the last, against the set rate over that time.
            later = [(t, d) for t, d in zip(s["t"], s["dose"]) if t >= 60000 and d is not None]
            if len(later) > 1:
                (t0, d0), (t1, d1) = later[0], later[-1]
                true = rate * (t1 - t0) / 3.6e6
                dose_err.append(A.relative_error(d1 - d0, true) if true else None)
        out.append({"rate": rate, "jobs": [j for j, _ in ps], "cycles": cycles, "xtal": xtal, "xtal_all": xtal_all,
                    "main_error": A.relative_error(A.mean(main), rate) if main else None,
                    "cps_error": A.relative_error(A.mean(cps), rate * COUNTS_PER_USV_H) if cps else None,
                    "dose_error": A.mean([e for e in dose_err if e is not None]) if any(
                        e is not None for e in dose_err) else None,
                    "period": A.mean([r["stats"]["device_s"] / r["cycles"] for _, r in ps if r["cycles"]])
                    if any(r["cycles"] for _, r in ps) else None})
    return out
