"""The end of every job: reads one orvane-sim run's log and --stats from
standard input and writes what the type test keeps of it as JSON.

    orvane-sim ARGS --log - --stats 2>STATS | python3 -m typetest.reduce --stats-from STATS [OPTIONS]

(--stats goes to its own file: standard error's lines would otherwise fall
between the log's buffered blocks, inside a line.)

Kept: the cycles (each reading, None where a field shows a word, with the
words and beeps as flags; the checks that fired, the battery meter) when
--series is given, else only their sums; the alarms after --skip
seconds; the accumulated dose at each --dose-at time; every time text with
--time-texts; the run's --stats.
"""
import argparse
import json
import sys

from typetest.log_reader import LogReader


class Sums:
    """What a long run keeps without its cycles."""

    def __init__(self, skip_ms):
        self.skip_ms = skip_ms
        self.cycles = 0
        self.fired = [0, 0, 0]  # cycles in which each check fired
        self.episodes = [0, 0, 0]  # runs of consecutive such cycles
        self.any_fired = 0
        self.screen_alarm = 0  # cycles that end with "Alarm" on the screen
        self._last = (False, False, False)
        self.first_ms = None
        self.last_ms = None

    def add(self, cycle):
        if cycle.time_ms < self.skip_ms:
            return
        if self.first_ms is None:
            self.first_ms = cycle.time_ms
        self.last_ms = cycle.time_ms
        self.cycles += 1
        for check, fired in enumerate(cycle.fired):
            if fired:
                self.fired[check] += 1
                if not self._last[check]:
                    self.episodes[check] += 1
        self.any_fired += any(cycle.fired)
        self.screen_alarm += cycle.fired[2]
        self._last = cycle.fired


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--series", action="store_true", help="keep every cycle")
    parser.add_argument("--skip", type=float, default=0.0, help="seconds left out of the alarm sums")
    parser.add_argument("--dose-at", default="", help="comma-separated device seconds")
    parser.add_argument("--time-texts", action="store_true", help="keep every time text")
    parser.add_argument("--stats-from", help="file of the run's standard error, read once the log has ended")
    args = parser.parse_args(argv)

    dose_at = sorted(float(x) for x in args.dose_at.split(",") if x)
    series = {"t": [], "cps": [], "main": [], "avg": [], "dose": [], "fired": [], "flags": [], "tb": [],
              "battery": [], "colour": []}
    sums = Sums(args.skip * 1000)
    dose = {"at": [], "last_change_ms": None, "last_value": None}
    pending_dose = list(dose_at)
    times = []
    totals = {"cycles": 0, "fired_draws": 0}

    def on_cycle(cycle):
        totals["cycles"] += 1
        totals["fired_draws"] += sum(cycle.fired)
        sums.add(cycle)
        if args.series:
            series["t"].append(cycle.time_ms)
            series["cps"].append(cycle.cps)
            series["main"].append(cycle.main)
            series["avg"].append(cycle.avg)
            series["dose"].append(cycle.dose)
            series["fired"].append(cycle.fired[0] | cycle.fired[1] << 1 | cycle.fired[2] << 2)
            series["flags"].append(cycle.flags)
            series["tb"].append(cycle.box_ms)
            series["battery"].append(cycle.battery)
            series["colour"].append(cycle.colour)
        if cycle.dose is not None:
            while pending_dose and cycle.time_ms >= pending_dose[0] * 1000:
                dose["at"].append([pending_dose.pop(0), cycle.time_ms, cycle.dose])
            if cycle.dose != dose["last_value"]:
                dose["last_change_ms"] = cycle.time_ms
                dose["last_value"] = cycle.dose

    reader = LogReader(on_cycle, (lambda t, text: times.append([t, text])) if args.time_texts else None)
    for line in sys.stdin:
        reader.feed(line.rstrip("\n"))
    reader.close()
    if args.stats_from:
        with open(args.stats_from, encoding="utf-8", errors="replace") as f:
            for line in f:
                reader.feed(line.rstrip("\n"))

    result = {
        "stats": reader.stats,
        "warnings": reader.warnings,
        "cycles": totals["cycles"],
        "alarm_draws": {
            "in_log": reader.alarm_lines - reader.alarm_lines_open,
            "in_cycles": totals["fired_draws"],
        },
        "alarms": {
            "cycles": sums.cycles,
            "first_ms": sums.first_ms,
            "last_ms": sums.last_ms,
            "fired": sums.fired,
            "episodes": sums.episodes,
            "any_fired": sums.any_fired,
            "screen_alarm": sums.screen_alarm,
        },
        "dose": dose,
    }
    if args.series:
        result["series"] = series
    if args.time_texts:
        result["time_texts"] = times
    json.dump(result, sys.stdout, separators=(",", ":"))
    sys.stdout.write("\n")


if __name__ == "__main__":
    main()
