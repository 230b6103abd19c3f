"""Reads orvane-sim's transfer log (with its --stats lines) into measurement
cycles.

A cycle's commands come in a fixed order: the battery gauge, the three alarm
draws, then the counts, the two dose rates and the accumulated dose. A cycle
is complete at its dose-rate values; the alarm draws seen since the last
cycle are its own three checks, in check order.
"""
import re

ALARM_BOX = 'xstr 230,32,100,30,5,RED,WHITE,1,1,1,"'
DOSE_BOX = 'xstr 220,133,95,30,1,1024,WHITE,1,1,1,"'
_STATS = {
    "device time: ": "device_s",
    "cycles: ": "cycles",
}
_PULSES = re.compile(r"pulses counted: (\d+) of (\d+)")


class Cycle:
    """One measurement cycle as the display saw it."""

    __slots__ = ("time_ms", "cps", "main", "avg", "dose", "fired", "battery", "colour")

    def __init__(self, time_ms, cps, fired, battery, colour):
        self.time_ms = time_ms
        self.cps = cps
        self.main = None
        self.avg = None
        self.dose = None
        self.fired = fired  # the three checks, each True when it drew "Alarm"
        self.battery = battery
        self.colour = colour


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
            alarm = command[len(ALARM_BOX):] == 'Alarm"'
            self._draws.append(alarm)
            if alarm:
                self.alarm_lines += 1
                self.alarm_lines_open += 1
        elif command.startswith("cpsVal.txt=\""):
            self._finish()
            fired = tuple(self._draws[-3:]) if len(self._draws) >= 3 else (False, False, False)
            self._cycle = Cycle(time_ms, int(command[12:-1]), fired, self._battery, self._colour)
            self._draws = []
            self.alarm_lines_open = 0
        elif command.startswith("mainVal.txt=\"") and self._cycle:
            self._cycle.main = float(command[13:-1])
        elif command.startswith("avgVal.txt=\"") and self._cycle:
            self._cycle.avg = float(command[12:-1])
        elif command.startswith(DOSE_BOX) and self._cycle:
            self._cycle.dose = float(command[len(DOSE_BOX):-1])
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
        if cycle.main is not None and cycle.avg is not None:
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
