"""Turns the jobs' results into the report's figures: one function a test,
each returning plain numbers (no text, no plots)."""
import math

from typetest import analysis as A


def by_test(jobs, results, test):
    return [(j, results[id(j)]) for j in jobs if j.test == test]


def group(pairs, *names):
    out = {}
    for job, result in pairs:
        out.setdefault(tuple(job.params[n] for n in names), []).append((job, result))
    return out


def settled_series(result, name, from_s):
    s = result["series"]
    return A.settled(s["t"], s[name], from_s)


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
            for job, r in pairs:
                values = settled_series(r, name, job.params["settle_s"])
                means.append(A.mean(values))
                # A reading held at 0 by a saturated input has no scatter to
                # speak of: below the display's last digit, none is given.
                cov = A.cov_percent(values) if A.mean(values) >= 0.001 else None
                if cov is not None:
                    covs.append(cov)
            m, band = A.mean_band(means)
            self.readings[name] = {
                "mean": m,
                "band": band,
                "error": A.relative_error(m, rate),
                "band_rel": band / rate,
                "cov": A.mean(covs) if covs else None,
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
    fold, peak_rate, peak = A.fold_back(rates, [p.readings["main"]["mean"] for p in above], top)
    # Below the first dose-rate alarm's threshold: no dose-rate alarm at all.
    silent, _, _ = A.fold_back(rates, [p.readings["main"]["mean"] for p in above], top, limit=0.3)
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
                settled_value = A.mean(A.settled(s["t"], s[name], step + step_after_s / 2))
                rt = A.response_time(s["t"], s[name], step, settled_value) if settled_value > 0 else None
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
            settled_value = A.mean(A.settled(s["t"], s[name], step + (s["t"][-1] / 1000 - step) / 2))
            t = [x / 1000 - step for x in s["t"]]
            return t, [v / settled_value if settled_value else 0 for v in s[name]]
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
            for t, f in zip(s["t"], s["fired"]):
                if t < step * 1000:
                    continue
                for key, bit in (("any", 7), ("check1", 1), ("check2", 2), ("screen", 4)):
                    if f & bit and key not in seen:
                        seen[key] = t / 1000 - step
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
    for a, b in zip(vb, image):
        row = {"rate": a.rate, "vb": a, "image": b}
        for name in ("main", "avg"):
            diff = b.readings[name]["mean"] - a.readings[name]["mean"]
            band = math.hypot(a.readings[name]["band"], b.readings[name]["band"])
            row[name] = {"diff": diff, "band": band, "agree": abs(diff) <= band}
        rows.append(row)
    return rows
