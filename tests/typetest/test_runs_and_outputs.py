"""scripts/type-test's command line and outputs, and its runner's kept
results, with a stand-in simulator: bad arguments and outputs refused in one
line before anything is installed or built, a damaged kept result named and
run again, and two type tests running the same job at once."""
import concurrent.futures
import contextlib
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, REPO)

from typetest import plan  # noqa: E402
from typetest import runner  # noqa: E402

# Two cycles of the display log as the reducer reads them.
LOG = """1000.000 batmeter.val=85
1019.000 batmeter.bco=65535
1050.000 xstr 230,32,100,30,5,RED,WHITE,1,1,1,""
1170.000 xstr 230,32,100,30,5,RED,WHITE,1,1,1,""
1290.000 xstr 230,32,100,30,5,RED,WHITE,1,1,1,""
1450.000 cpsVal.txt="15"
1470.000 mainVal.txt="0.124"
1490.000 avgVal.txt="0.120"
1510.000 xstr 220,133,95,30,1,1024,WHITE,1,1,1,"0.000"
2000.000 batmeter.val=85
2019.000 batmeter.bco=65535
2050.000 xstr 230,32,100,30,5,RED,WHITE,1,1,1,""
2170.000 xstr 230,32,100,30,5,RED,WHITE,1,1,1,""
2290.000 xstr 230,32,100,30,5,RED,WHITE,1,1,1,""
2450.000 cpsVal.txt="16"
2470.000 mainVal.txt="0.126"
2490.000 avgVal.txt="0.121"
2510.000 xstr 220,133,95,30,1,1024,WHITE,1,1,1,"0.000"
"""


def stand_in_simulator(folder, barrier=None, fails=False):
    """An orvane-sim that prints LOG and its statistics; with `barrier` (a
    folder) it first waits until two of it have started; with `fails` it
    ends as a board fault does."""
    log = os.path.join(folder, "log.txt")
    with open(log, "w") as f:
        f.write(LOG)
    path = os.path.join(folder, "orvane-sim")
    wait = ""
    if barrier:
        # Bounded, generously: the test fails on the result, never hangs.
        wait = (f'touch "{barrier}/$$"; i=0\n'
                f'while [ "$(ls "{barrier}" | wc -l)" -lt 2 ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done\n')
    end = ('echo "orvane-sim: board fault: HardFault (Invalid memory fetch) at 0x0" >&2; exit 1\n' if fails else
           'echo "device time: 2.600 s" >&2; echo "cycles: 2" >&2\n')
    with open(path, "w") as f:
        f.write(f'#!/bin/sh\n{wait}cat "{log}"\n{end}')
    os.chmod(path, 0o755)
    return path


def builds_with(sim):
    out = {}
    for name in runner.BUILD_NAMES:
        b = object.__new__(runner.Build)
        b.name, b.sim, b.image = name, "sim-digest", "image-digest"
        b.sim_path, b.image_path = sim, "unused.elf"
        out[name] = b
    return out


def a_job():
    return plan.Job(test="linearity", params={"rate": 0.12, "seed": 1, "settle_s": 0}, args=["--for", "3s"],
                    device_s=3, pulses_per_s=15, reduce=["--series"])


class KeptResultsOnDisk(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.results = runner.results_dir(self.tmp)

    def run_jobs(self, jobs, builds, workers=1):
        failures = []
        err = io.StringIO()
        with contextlib.redirect_stderr(err):
            got = runner.run(jobs, builds, self.results, workers, failures=failures)
        return got, failures, err.getvalue()

    def test_a_damaged_kept_result_is_named_and_run_again(self):
        builds = builds_with(stand_in_simulator(self.tmp))
        job = a_job()
        path = os.path.join(self.results, runner.key(job, builds) + ".json")
        good = None
        # Cut short, not text, not an object, and one without the series the job keeps.
        for damage in (b'{"stats": {"device_s": 2.6', b"\xff\xfe\x00garbage", b"[1, 2, 3]\n",
                       b'{"stats": {}, "warnings": [], "cycles": 2, "alarm_draws": {}, "alarms": {}, "dose": {}}\n'):
            with self.subTest(damage=damage):
                with open(path, "wb") as f:
                    f.write(damage)
                got, failures, err = self.run_jobs([job], builds)
                self.assertEqual(failures, [])
                self.assertIn(path, err)
                self.assertIn("damaged", err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertEqual(got[id(job)]["series"]["main"], [0.124, 0.126])
                with open(path, encoding="utf-8") as f:
                    good = good or f.read()
                    self.assertEqual(json.loads(good)["cycles"], 2)
        # A sound one is taken as it is, without a word.
        got, _, err = self.run_jobs([job], builds)
        self.assertEqual(err, "")
        self.assertEqual(got[id(job)]["cycles"], 2)

    def test_two_type_tests_running_the_same_job_at_once_both_keep_it(self):
        barrier = os.path.join(self.tmp, "barrier")
        os.mkdir(barrier)
        builds = builds_with(stand_in_simulator(self.tmp, barrier=barrier))
        job = a_job()
        line = runner.shell_line(job, builds, self.results, runner.key(job, builds))
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            procs = list(pool.map(lambda _: subprocess.run(["bash", "-c", line], capture_output=True, text=True),
                                  range(2)))
        for proc in procs:
            self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(os.listdir(self.results), [runner.key(job, builds) + ".json"])
        with open(os.path.join(self.results, runner.key(job, builds) + ".json")) as f:
            self.assertEqual(json.load(f)["series"]["cps"], [15, 16])

    def test_a_failed_run_says_why_and_leaves_nothing_behind(self):
        builds = builds_with(stand_in_simulator(self.tmp, fails=True))
        job = a_job()
        got, failures, err = self.run_jobs([job], builds)
        self.assertEqual(got, {})
        self.assertEqual([m for _, m in failures],
                         ["exit 1: orvane-sim: board fault: HardFault (Invalid memory fetch) at 0x0"])
        self.assertEqual(os.listdir(self.results), [])


class CommandLine(unittest.TestCase):
    """scripts/type-test in a scratch copy of the checkout, with the
    installer and cmake stood in for, and no builds."""

    def setUp(self):
        self.tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tree)
        os.makedirs(os.path.join(self.tree, "scripts"))
        os.makedirs(os.path.join(self.tree, "bin"))
        os.makedirs(os.path.join(self.tree, "docs"))
        shutil.copy(os.path.join(REPO, "scripts", "type-test"), os.path.join(self.tree, "scripts"))
        shutil.copytree(os.path.join(REPO, "typetest"), os.path.join(self.tree, "typetest"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        with open(os.path.join(self.tree, "README.md"), "w") as f:
            f.write("# a checkout\n")
        self.calls = os.path.join(self.tree, "calls")
        for name in ("scripts/install-dependencies", "bin/cmake"):
            path = os.path.join(self.tree, name)
            with open(path, "w") as f:
                f.write(f'#!/bin/sh\necho "{os.path.basename(name)} $*" >>"{self.calls}"\n')
            os.chmod(path, 0o755)
        self.a_file = os.path.join(self.tree, "a-file")
        with open(self.a_file, "w") as f:
            f.write("not a folder\n")

    def type_test(self, *args, env=None):
        environment = {k: v for k, v in os.environ.items() if k not in ("JOBS", "TYPE_TEST_BUILD_PREFIX")}
        environment["PATH"] = os.path.join(self.tree, "bin") + ":" + environment["PATH"]
        environment.update(env or {})
        return subprocess.run([os.path.join(self.tree, "scripts", "type-test"), *args], capture_output=True,
                              text=True, env=environment, timeout=120)

    def test_bad_arguments_and_outputs_are_one_line_and_exit_2_before_the_install(self):
        folder = os.path.join(self.tree, "a-folder")
        os.mkdir(folder)
        cases = [
            ("--jobs 0", ["--jobs", "0"], {}, "--jobs"),
            ("--jobs x", ["--jobs", "x"], {}, "--jobs"),
            ("JOBS=0", [], {"JOBS": "0"}, "--jobs"),
            ("an unknown option", ["--quik"], {}, "--quik"),
            ("--out under a file", ["--out", self.a_file + "/report"], {}, "--out"),
            ("--out a file", ["--quick", "--out", self.a_file], {}, "--out"),
            ("--results a file", ["--results", self.a_file], {}, "--results"),
            ("--job-list a folder", ["--job-list", folder], {}, "is a folder"),
            ("--job-list in no folder", ["--job-list", os.path.join(self.tree, "nowhere", "jobs.txt")], {},
             "no folder"),
            ("--job-list under a file", ["--job-list", self.a_file + "/jobs.txt"], {}, "--job-list"),
            ("--build-prefix empty", ["--build-prefix", ""], {}, "--build-prefix"),
        ]
        for name, args, env, named in cases:
            with self.subTest(name):
                if os.path.exists(self.calls):
                    os.remove(self.calls)
                proc = self.type_test(*args, env=env)
                self.assertEqual(proc.returncode, 2, proc.stderr)
                self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
                self.assertIn(named, proc.stderr)
                self.assertFalse(os.path.exists(self.calls), "installed or built before refusing")

    def test_the_default_report_folder_is_checked_too(self):
        shutil.rmtree(os.path.join(self.tree, "docs"))
        with open(os.path.join(self.tree, "docs"), "w") as f:
            f.write("a file where the report's folder goes\n")
        proc = self.type_test()
        self.assertEqual(proc.returncode, 2, proc.stderr)
        self.assertEqual(len(proc.stderr.splitlines()), 1, proc.stderr)
        self.assertIn("docs", proc.stderr)
        self.assertFalse(os.path.exists(self.calls))

    def test_sound_arguments_go_on_to_the_install_and_the_builds(self):
        out = os.path.join(self.tree, "report")
        proc = self.type_test("--quick", "--out", out)
        # No simulator was built here: the type test stops at it, after the install and the builds.
        with open(self.calls) as f:
            calls = f.read()
        self.assertIn("install-dependencies all", calls)
        self.assertIn("cmake --build", calls)
        self.assertIn("orvane-sim is missing", proc.stderr)


if __name__ == "__main__":
    unittest.main()
