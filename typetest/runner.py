"""Runs the type test's jobs: each one orvane-sim command whose log is
reduced to JSON, kept under a key of the command and the build, so that a
rerun redoes only what changed. Runs them on every core with a progress bar,
or writes them as a job list for GNU parallel."""
import concurrent.futures
import hashlib
import json
import math
import os
import shlex
import subprocess
import sys
import threading
import time


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PYTHON = sys.executable or "/usr/bin/python3"
_REDUCER_FILES = ("typetest/reduce.py", "typetest/log_reader.py")

# The two builds of the measurement, by their presets: (host, chip).
PRESETS = {"rev-a": ("host", "chip"), "rev-b": ("host-revised", "chip-revised")}
BUILD_NAMES = tuple(PRESETS)
DEFAULT_PREFIX = "build/"

# Device seconds a wall second on the virtual board, by detector pulses a
# second (seen here); only for the order of the runs and the time-left
# estimate.
_SPEED = [(15, 48000), (1256, 6700), (12560, 1250), (125600, 300), (376800, 110), (1256000, 30),
          (3768000, 11), (12560000, 3.3)]
# The emulated chip against the virtual board; revision B's image does more
# arithmetic a cycle in software floating point.
_IMAGE_SLOWER = {"rev-a": 60, "rev-b": 150}


def _digest(paths):
    h = hashlib.sha256()
    for path in paths:
        with open(os.path.join(ROOT, path), "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                h.update(block)
    return h.hexdigest()


class Build:
    """One build of the measurement: its simulator and chip image, by
    content. `prefix` goes before each preset's name to make its build
    folder (build/ by default, so build/host and build/chip for rev-a;
    build/mine- gives build/mine-host); the commands the
    report shows name the presets' own folders whatever the prefix, so that
    they can be copied, and the results are kept by the binaries' content."""

    def __init__(self, name, prefix=DEFAULT_PREFIX):
        if name not in PRESETS:
            raise ValueError(f"no build {name!r}: one of {', '.join(PRESETS)}")
        self.name = name
        host, chip = PRESETS[name]
        self.sim_path = f"{prefix}{host}/sim/orvane-sim"
        self.image_path = f"{prefix}{chip}/chip/orvane.elf"
        for path, preset in ((self.sim_path, host), (self.image_path, chip)):
            if not os.path.exists(os.path.join(ROOT, path)):
                raise SystemExit(f"type-test: {path} is missing: build the {preset} preset"
                                 + (f" into {prefix}{preset}" if prefix != DEFAULT_PREFIX else "")
                                 + " first")
        self.sim = _digest([self.sim_path] + list(_REDUCER_FILES))
        self.image = _digest([self.image_path])

    def help_text(self):
        return subprocess.run([os.path.join(ROOT, self.sim_path), "--help"], capture_output=True, text=True).stdout


def _command(job, sim, image):
    return " ".join([sim] + [a if a.startswith("<(") else shlex.quote(a) for a in job.sim_args(image)])


def sim_command(job):
    """The job's command as the report shows it: with the presets' own
    folders."""
    host, chip = PRESETS[job.build]
    return _command(job, f"build/{host}/sim/orvane-sim", f"build/{chip}/chip/orvane.elf")


def run_command(job, builds):
    b = builds[job.build]
    return _command(job, b.sim_path, b.image_path)


def key(job, builds):
    b = builds[job.build]
    h = hashlib.sha256()
    h.update(b.name.encode())
    h.update(b.sim.encode())
    if job.image:
        h.update(b.image.encode())
    h.update(sim_command(job).encode())
    h.update(" ".join(job.reduce).encode())
    return h.hexdigest()[:24]


def shell_line(job, builds, results, k):
    """The job as one shell line, run from the checkout's root. Its files
    in the making are in a folder of their own, so that two type tests (or
    two hosts) running the same job at once never write into each other's;
    the result is renamed into place whole. A run that fails leaves nothing
    and copies what it said to standard error."""
    out = os.path.join(results, k)
    work = '"$w"'
    reduce = " ".join([shlex.quote(PYTHON), "-m", "typetest.reduce", "--stats-from", f"{work}/stats"]
                      + [shlex.quote(a) for a in job.reduce])
    return (f"cd {shlex.quote(ROOT)} && w=$(mktemp -d {shlex.quote(out + '.XXXXXX')}) && trap 'rm -rf \"$w\"' EXIT"
            f" && set -o pipefail && {{ {run_command(job, builds)} --log - --stats 2>{work}/stats"
            f" | {reduce} >{work}/json && mv {work}/json {shlex.quote(out + '.json')}"
            f" || {{ s=$?; cat {work}/stats >&2; exit $s; }}; }}")


# What every result of typetest.reduce holds, and what the reduce options
# that keep more add.
_RESULT_KEYS = {"stats", "warnings", "cycles", "alarm_draws", "alarms", "dose"}
_OPTION_KEYS = {"--series": "series", "--time-texts": "time_texts"}


def kept(results, k, job):
    """The result kept under key k for job, or None when there is none. A
    damaged one (cut short, or not what the reducer writes for the job) is
    named on standard error and removed, so that it is run again."""
    path = os.path.join(results, k + ".json")
    try:
        with open(path, encoding="utf-8") as f:
            result = json.load(f)
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as e:
        reason = e.strerror if isinstance(e, OSError) and e.strerror else str(e)
    else:
        wanted = _RESULT_KEYS | {v for o, v in _OPTION_KEYS.items() if o in job.reduce}
        if isinstance(result, dict) and wanted <= result.keys():
            return result
        missing = sorted(wanted - result.keys()) if isinstance(result, dict) else None
        reason = f"no {', '.join(missing)}" if missing else "not a result of the reducer"
    print(f"type-test: kept result {path} is damaged ({reason}): it is run again", file=sys.stderr)
    try:
        os.remove(path)
    except OSError:
        pass
    return None


def cost(job):
    pps = max(job.pulses_per_s, 1.0)
    x = math.log(pps)
    pts = [(math.log(p), math.log(s)) for p, s in _SPEED]
    if x <= pts[0][0]:
        speed = math.exp(pts[0][1])
    elif x >= pts[-1][0]:
        speed = math.exp(pts[-1][1])
    else:
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            if x0 <= x <= x1:
                speed = math.exp(y0 + (y1 - y0) * (x - x0) / (x1 - x0))
                break
    if job.image:
        speed /= _IMAGE_SLOWER.get(job.build, 60)
    return job.device_s / speed + 0.05


def _clock(seconds):
    seconds = int(seconds)
    return f"{seconds // 60} min {seconds % 60:02d} s" if seconds >= 60 else f"{seconds} s"


class Progress:
    """One line on standard error: a bar, scenarios done, device time
    simulated and the time left."""

    def __init__(self, todo, cached, workers, stream=sys.stderr):
        self.todo = todo
        self.cached = cached
        self.workers = workers
        self.done = []
        self.running = {}  # id(job): (job, start)
        self.spent = 0.0  # wall seconds of the jobs done
        self.start = time.monotonic()
        self.stream = stream
        self.lock = threading.Lock()
        self.total_cost = sum(cost(j) for j in todo)
        self.total_device = sum(j.device_s for j in todo)
        self.tty = stream.isatty()
        self.last = 0.0

    def started(self, job):
        with self.lock:
            self.running[id(job)] = (job, time.monotonic())

    def finished(self, job):
        with self.lock:
            _, began = self.running.pop(id(job))
            self.spent += time.monotonic() - began
            self.done.append(job)
            self.show(final=len(self.done) == len(self.todo))

    def time_left(self, now):
        done_cost = sum(cost(j) for j in self.done)
        if done_cost <= 0:
            return None
        # The estimates scaled by how fast the jobs done really ran; the
        # longest job still running bounds the end from below.
        scale = self.spent / done_cost
        running_left = [max(0.0, cost(j) * scale - (now - began)) for j, began in self.running.values()]
        waiting = self.total_cost - done_cost - sum(cost(j) for j, _ in self.running.values())
        return max(max(running_left, default=0.0), (waiting * scale + sum(running_left)) / self.workers)

    def show(self, final=False):
        now = time.monotonic()
        if not final and now - self.last < (0.2 if self.tty else 9.5):
            return
        self.last = now
        done_cost = sum(cost(j) for j in self.done)
        frac = done_cost / self.total_cost if self.total_cost else 1.0
        bar = "#" * int(30 * frac) + "-" * (30 - int(30 * frac))
        device_h = sum(j.device_s for j in self.done) / 3600
        left = self.time_left(now)
        line = (f"[{bar}] {len(self.done)}/{len(self.todo)} scenarios ({self.cached} kept from before), "
                f"{device_h:.1f} of {self.total_device / 3600:.1f} device hours, "
                + ("done in " + _clock(now - self.start) if final else
                   "about " + (_clock(left) if left is not None else "?") + " left"))
        self.stream.write(("\r" + line + "\x1b[K") if self.tty else line + "\n")
        if final and self.tty:
            self.stream.write("\n")
        self.stream.flush()


def results_dir(out):
    path = os.path.join(out, "results")
    os.makedirs(path, exist_ok=True)
    return path


def write_job_list(jobs, builds, results, path):
    lines = []
    seen = set()
    for job in sorted(jobs, key=cost, reverse=True):
        k = key(job, builds)
        if k not in seen:
            seen.add(k)
            lines.append(shell_line(job, builds, results, k))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return len(lines)


def failure_text(stderr):
    """What a failed run said of why: its own error lines (orvane-sim's
    "board fault", a refused option), else its last line."""
    lines = [line.strip() for line in stderr.splitlines() if line.strip()]
    own = [line for line in lines if line.startswith("orvane-sim:") and "warning:" not in line]
    return "; ".join(own) if own else (lines[-1] if lines else "no message")


def run(jobs, builds, results, workers, timings=None, failures=None):
    """Runs every job not kept yet; returns {id(job): result} for all that
    ran. With `timings` (a list), each run's (wall seconds, job) is added to
    it. A run that fails is not kept: with `failures` (a list) each is added
    to it as (job, message) and left out of the results, else the first
    ends the test (SystemExit) once all have run."""
    by_key = {}
    for job in jobs:
        by_key.setdefault(key(job, builds), []).append(job)
    out = {}
    for k, js in by_key.items():
        result = kept(results, k, js[0])
        if result is not None:
            out[k] = result
    todo = [js[0] for k, js in by_key.items() if k not in out]
    todo.sort(key=cost, reverse=True)
    progress = Progress(todo, len(out), workers)
    failed = []

    def one(job):
        progress.started(job)
        k = key(job, builds)
        began = time.monotonic()
        proc = subprocess.run(["bash", "-c", shell_line(job, builds, results, k)], capture_output=True, text=True)
        if timings is not None:
            timings.append((time.monotonic() - began, job))
        if proc.returncode != 0:
            failed.append((job, f"exit {proc.returncode}: {failure_text(proc.stderr)}"))
        progress.finished(job)

    if todo:
        progress.show()
        stop = threading.Event()

        def tick():
            # The line moves on while long runs are still going.
            while not stop.wait(1.0 if progress.tty else 10.0):
                with progress.lock:
                    progress.show()

        ticker = threading.Thread(target=tick, daemon=True)
        ticker.start()
        try:
            with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
                list(pool.map(one, todo))
        finally:
            stop.set()
            ticker.join()
    for job, message in failed:
        print(f"type-test: {job.build}: {run_command(job, builds)}: {message}", file=sys.stderr)
    if failed and failures is None:
        raise SystemExit(1)
    if failures is not None:
        failures.extend(failed)
    for k, js in by_key.items():
        if k not in out:
            result = kept(results, k, js[0])
            if result is not None:
                out[k] = result
    return {id(job): out[k] for k, js in by_key.items() if k in out for job in js}
