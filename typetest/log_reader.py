"""Reads orvane-sim's transfer log (with its --stats lines) into measurement
cycles.

A cycle's commands come in a fixed order: the battery gauge, the three alarm
draws, then the counts, the two dose rates and the accumulated dose. A cycle
is complete at its dose-rate values; the alarm draws seen since the last
cycle are its own three checks, in check order.

A field may show a word instead of a number: "OVER" (above the range, in the
counts and both dose-rate fields, and in the alarm box as the dose-rate
checks' verdict) and "XTAL" (no reading: the crystal did not start; in the
counts, dose-rate and dose fields). Such a cycle keeps None as the value and
says which word in its flags.

A beep holds the cycle while it sounds, so a dose-rate check's beep shows as
the time between its draw and the one before beyond the draw's own bytes on
the link; the count-rate check's draw follows the wait for the counting
window, and its beep is known only from its draw.
"""
import re

ALARM_BOX = 'xstr 230,32,100,30,5,RED,WHITE,1,1,1,"'
DOSE_BOX = 'xstr 220,133,95,30,1,1024,WHITE,1,1,1,"'
_STATS = {
    "device time: ": "device_s",
    "cycles: ": "cycles",
}
_PULSES = re.compile(r"pulses counted: (\d+) of (\d+)")
_WORDS = ("OVER", "XTAL")

# Bits of Cycle.flags.
MAIN_OVER, AVG_OVER, CPS_OVER = 1, 2, 4
MAIN_XTAL, AVG_XTAL = 8, 16
BOX2_OVER, BOX3_OVER = 32, 64  # the dose-rate checks drew "OVER" in the alarm box
BEEP2, BEEP3 = 128, 256  # the dose-rate checks beeped, from the draws' timing
CPS_XTAL, DOSE_XTAL = 512, 1024
# The whole overload indication of a cycle.
OVERLOAD = MAIN_OVER | AVG_OVER | CPS_OVER | BOX2_OVER | BOX3_OVER | BEEP2 | BEEP3

# The display link: 9600 baud, ten bits a byte; each command ends in three 0xFF.
BYTE_MS = 10 / 9.6
# Time between two draws beyond the second's bytes that is a beep: the
# dose-rate checks' beeps last about 80 ms, code between draws about 2.
BEEP_GAP_MS = 25


def field(text, line):
    """A field's text as (number, word): one of them None."""
    if text in _WORDS:
        return None, text
    try:
        return float(text), None
    except ValueError:
        raise ValueError(f"a field shows neither a number nor {' or '.join(_WORDS)}: {line!r}") from None


class Cycle:
    """One measurement cycle as the display saw it."""

    __slots__ = ("time_ms", "cps", "main", "avg", "dose", "fired", "battery", "colour", "flags", "box_ms",
                 "has_main", "has_avg")

    def __init__(self, time_ms, cps, fired, battery, colour, flags=0, box_ms=None):
        self.time_ms = time_ms
        self.cps = cps  # None when the field shows a word
        self.main = None
        self.avg = None
        self.has_main = False
        self.has_avg = False
        self.dose = None
        self.fired = fired  # the three checks, each True when it drew "Alarm" (or "OVER")
        self.battery = battery
        self.colour = colour
        self.flags = flags
        self.box_ms = box_ms  # the time of the first alarm draw


class LogReader:
    """Fed line by line; calls on_cycle(cycle) once each cycle has its values,
    on_time_text(time_ms, text) for every time text."""

    def __init__(self, on_cycle, on_time_text=None):
        self.on_cycle = on_cycle
        self.on_time_text = on_time_text
        self.stats = {}
        self.warnings = []
        self.alarm_lines = 0  # every "Alarm" draw, counted apart from the cycles
        self.alarm_lines_open = 0  # of those, the draws of a cycle not complete yet
        self._draws = []
        self._battery = None
        self._colour = None
        self._cycle = None

    def feed(self, line):
        space = line.find(" ")
        if space <= 0 or not (line[0].isdigit()):
            self._other(line)
            return
        try:
            time_ms = float(line[:space])
        except ValueError:
            self._other(line)
            return
        command = line[space + 1:]
        if command.startswith(ALARM_BOX):
            text = command[len(ALARM_BOX):-1]
            if text not in ("", "Alarm", "OVER"):
                raise ValueError(f"the alarm box shows neither blank, Alarm nor OVER: {line!r}")
            self._draws.append((time_ms, text, len(command) + 3))
            if text:
                self.alarm_lines += 1
                self.alarm_lines_open += 1
        elif command.startswith("cpsVal.txt=\""):
            self._finish()
            draws = self._draws[-3:] if len(self._draws) >= 3 else None
            fired = tuple(bool(d[1]) for d in draws) if draws else (False, False, False)
            cps, word = field(command[12:-1], line)
            flags = {"OVER": CPS_OVER, "XTAL": CPS_XTAL}.get(word, 0)
            if draws:
                for (t0, _, _), (t1, text, size), over, beep in zip(draws, draws[1:], (BOX2_OVER, BOX3_OVER),
                                                                    (BEEP2, BEEP3)):
                    if text == "OVER":
                        flags |= over
                    if t1 - t0 - size * BYTE_MS > BEEP_GAP_MS:
                        flags |= beep
            self._cycle = Cycle(time_ms, None if cps is None else int(cps), fired, self._battery, self._colour,
                                flags, draws[0][0] if draws else None)
            self._draws = []
            self.alarm_lines_open = 0
        elif command.startswith("mainVal.txt=\"") and self._cycle:
            self._cycle.main, word = field(command[13:-1], line)
            self._cycle.has_main = True
            self._cycle.flags |= {"OVER": MAIN_OVER, "XTAL": MAIN_XTAL}.get(word, 0)
        elif command.startswith("avgVal.txt=\"") and self._cycle:
            self._cycle.avg, word = field(command[12:-1], line)
            self._cycle.has_avg = True
            self._cycle.flags |= {"OVER": AVG_OVER, "XTAL": AVG_XTAL}.get(word, 0)
        elif command.startswith(DOSE_BOX) and self._cycle:
            self._cycle.dose, word = field(command[len(DOSE_BOX):-1], line)
            if word == "XTAL":
                self._cycle.flags |= DOSE_XTAL
            elif word:
                raise ValueError(f"the dose field shows {word}: {line!r}")
            self._finish()
        elif command.startswith("batmeter.val="):
            self._finish()
            self._battery = int(command[13:])
        elif command.startswith("batmeter.bco="):
            self._colour = int(command[13:])
        elif command.startswith("time.txt=\"") and self.on_time_text:
            self.on_time_text(time_ms, command[10:-1])

    def _finish(self):
        cycle, self._cycle = self._cycle, None
        if cycle is None:
            return
        if cycle.has_main and cycle.has_avg:
            self.on_cycle(cycle)
        else:
            self.alarm_lines_open += sum(cycle.fired)

    def close(self):
        # A cycle cut off by the end of the run before its dose is sent still
        # has its readings.
        self._finish()

    def _other(self, line):
        for prefix, key in _STATS.items():
            if line.startswith(prefix):
                self.stats[key] = float(line[len(prefix):].split()[0])
                return
        match = _PULSES.match(line)
        if match:
            self.stats["counted"] = int(match.group(1))
            self.stats["emitted"] = int(match.group(2))
        elif line.startswith("orvane-sim: warning:"):
            self.warnings.append(line)
