#!/usr/bin/env python3
"""The chip image's coverage over the scenario examples, a bench of device
conditions and the quick type test's runs on the emulated chip: each run
with --coverage, merged into one lcov tracefile, rendered by genhtml, and a
per-file table of lines run.

    tools/image_coverage.py --sim build/host/sim/orvane-sim \\
        --image build/chip/chip/orvane.elf --out build/host/image-coverage

Open OUT/html/index.html in a browser; OUT/summary.txt holds the table.

With --host-sim, an orvane-sim whose firmware is built for gcov
(-DORVANE_HOST_COVERAGE=ON), the same runs go through the virtual board too;
OUT/host.info and OUT/host-html hold its coverage of the firmware's code, and
OUT/compare.txt sets both side by side per firmware file, with the lines that
ran on one backend only."""

import argparse
import glob
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, ROOT)

# Conditions no example or type-test run reaches.
BENCH = {
    "crystal-missing": "--for 60s --crystal missing",
    "crystal-late": "--for 60s --crystal late:500",
    "battery-low": "--for 60s --battery-mv 3300",
    "battery-empty": "--for 60s --battery-mv 3000",
    "charging": "--for 30s --charger chg",
    "charged": "--for 30s --charger end",
    "strong-field": "--for 60s --dose-rate 10000",
    "saturated": "--for 30s --dose-rate 100000",
}


def example_runs():
    """Each example events file, run as its header says (20 s if it says not)."""
    runs = {}
    for path in sorted(glob.glob(os.path.join(ROOT, "sim", "examples", "*.events"))):
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as handle:
            text = handle.read()
        m = re.search(r"^#\s+\S+\s+(.*?)--events\s+\S+", text, re.M)
        runs["example-" + name] = (m.group(1) if m else "--for 20s ") + "--events " + shlex.quote(path)
    return runs


def type_test_runs(build):
    """The quick type test's runs on the emulated chip, as its runner gives them."""
    from typetest import plan
    runs = {}
    for n, job in enumerate(j for j in plan.jobs(plan.QUICK, build=build) if j.image):
        runs[f"type-test-{job.test}-{n}"] = " ".join(a if a.startswith("<(") else shlex.quote(a) for a in job.args)
    return runs


def run_one(sim, image, out, name, args):
    info = os.path.join(out, "runs", name + ".info")
    line = (f"{shlex.quote(sim)} --image {shlex.quote(image)} {args} --log /dev/null "
            f"--coverage {shlex.quote(info)}")
    proc = subprocess.run(["bash", "-c", line], cwd=ROOT, capture_output=True, text=True)
    return name, proc.returncode, proc.stderr.strip(), info


def run_on_host(sim, name, args):
    """The same run on the virtual board: gcov's run-time adds its counts to the build's .gcda files."""
    proc = subprocess.run(["bash", "-c", f"{shlex.quote(sim)} {args} --log /dev/null"],
                          cwd=ROOT, capture_output=True, text=True)
    return name, proc.returncode, proc.stderr.strip(), None


def completed(status, err):
    """A run that reached its end: an example's expect lines are the default
    build's and checked by its own tests, so their verdict does not spoil the
    lines the run covered."""
    last = err.splitlines()[-1] if err else ""
    return status == 0 or (status == 1 and re.search(r"expectations? checked, \d+ held, \d+ failed$", last))


def report_failures(done, where):
    failed = [(name, status, err) for name, status, err, _ in done if not completed(status, err)]
    for name, status, err in failed:
        print(f"image_coverage: {where} run {name} ended with status {status}: "
              f"{err.splitlines()[-1] if err else ''}", file=sys.stderr)
    return bool(failed)


def merge(paths):
    """file -> line -> count, summed over the tracefiles."""
    counts = {}
    for path in paths:
        current = None
        with open(path, encoding="utf-8") as handle:
            for line in handle:
                if line.startswith("SF:"):
                    current = counts.setdefault(line[3:].strip(), {})
                elif line.startswith("DA:") and current is not None:
                    number, count = line[3:].strip().split(",")[:2]
                    current[int(number)] = current.get(int(number), 0) + int(count)
    return counts


def write_tracefile(counts, path):
    with open(path, "w", encoding="utf-8") as handle:
        for file in sorted(counts):
            lines = counts[file]
            handle.write(f"TN:\nSF:{file}\n")
            for number in sorted(lines):
                handle.write(f"DA:{number},{lines[number]}\n")
            hit = sum(1 for c in lines.values() if c)
            handle.write(f"LF:{len(lines)}\nLH:{hit}\nend_of_record\n")


def firmware_only(counts):
    return {f: lines for f, lines in counts.items() if f.startswith("firmware/")}


def relative_to_root(counts):
    """lcov names files by absolute path; the image's tracefile by the project's."""
    out = {}
    for file, lines in counts.items():
        rel = os.path.relpath(file, ROOT)
        if not rel.startswith(".."):
            out[rel] = lines
    return out


def host_counts(sim, objects, out, runs, jobs):
    """Line counts of the firmware's code over the runs on the virtual board, or None after a failure."""
    for old in glob.glob(os.path.join(objects, "**", "*.gcda"), recursive=True):
        os.remove(old)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        done = list(pool.map(lambda item: run_on_host(sim, *item), runs.items()))
    if report_failures(done, "host"):
        return None
    info = os.path.join(out, "host.info")
    capture = subprocess.run(["lcov", "--quiet", "--capture", "--directory", objects, "--base-directory", ROOT,
                              "--output-file", info],
                             cwd=ROOT, capture_output=True, text=True)
    if capture.returncode != 0:
        print(f"image_coverage: lcov failed: {capture.stderr.strip()}", file=sys.stderr)
        return None
    counts = firmware_only(relative_to_root(merge([info])))
    write_tracefile(counts, info)
    return counts


def comparison(image, host):
    """Per firmware file: lines run of lines counted on each backend, and the lines both count that ran on one only."""
    rows = ["firmware file                  chip image: run/lines   %   virtual board: run/lines   %"]
    apart = []
    for file in sorted(set(image) | set(host)):
        cells = []
        for counts in (image, host):
            lines = counts.get(file, {})
            hit = sum(1 for c in lines.values() if c)
            cells.append(f"{hit:6d}/{len(lines):<6d} {100.0 * hit / max(len(lines), 1):5.1f}")
        rows.append(f"{file:<32} {cells[0]:>21}       {cells[1]:>21}")
        both = set(image.get(file, {})) & set(host.get(file, {}))
        chip_only = sorted(n for n in both if image[file][n] and not host[file][n])
        board_only = sorted(n for n in both if host[file][n] and not image[file][n])
        if chip_only:
            apart.append(f"{file}: ran on the chip image only: lines {', '.join(map(str, chip_only))}")
        if board_only:
            apart.append(f"{file}: ran on the virtual board only: lines {', '.join(map(str, board_only))}")
    return rows + [""] + (apart or ["every line both count ran on both or on neither"])


def summary(counts):
    rows = ["file                                   lines run  lines   %"]
    total_hit = total = 0
    for file in sorted(counts):
        lines = counts[file]
        hit = sum(1 for c in lines.values() if c)
        total_hit += hit
        total += len(lines)
        rows.append(f"{file:<38} {hit:9d} {len(lines):6d} {100.0 * hit / len(lines):5.1f}")
    rows.append(f"{'all':<38} {total_hit:9d} {total:6d} {100.0 * total_hit / max(total, 1):5.1f}")
    return rows, total_hit


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sim", required=True, help="orvane-sim")
    parser.add_argument("--image", required=True, help="orvane.elf, with debug information")
    parser.add_argument("--out", required=True, help="folder for the runs' tracefiles, the merged one and html/")
    parser.add_argument("--build", default="rev-a", choices=["rev-a", "rev-b"], help="the image's measurement")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="runs at once")
    parser.add_argument("--host-sim", help="orvane-sim built with -DORVANE_HOST_COVERAGE=ON: the same runs on the "
                                           "virtual board, compared per firmware file")
    parser.add_argument("--host-objects", help="with --host-sim: its build folder, where gcov's files are")
    args = parser.parse_args()
    if bool(args.host_sim) != bool(args.host_objects):
        print("image_coverage: --host-sim and --host-objects go together", file=sys.stderr)
        return 2
    if args.host_objects and not os.path.isdir(args.host_objects):
        print(f"image_coverage: --host-objects: not a folder: {args.host_objects!r}", file=sys.stderr)
        return 2
    for path, what in ((args.sim, "--sim"), (args.image, "--image"), (args.host_sim, "--host-sim")):
        if path is None:
            continue
        if not os.access(path, os.R_OK):
            print(f"image_coverage: {what}: cannot read {path!r}", file=sys.stderr)
            return 2
    if args.jobs < 1:
        print("image_coverage: --jobs must be at least 1", file=sys.stderr)
        return 2
    out = os.path.abspath(args.out)
    os.makedirs(os.path.join(out, "runs"), exist_ok=True)
    for old in glob.glob(os.path.join(out, "runs", "*.info")):
        os.remove(old)
    runs = {**example_runs(), **BENCH, **type_test_runs(args.build)}
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        done = list(pool.map(lambda item: run_one(args.sim, args.image, out, *item), runs.items()))
    if report_failures(done, "image"):
        return 1
    counts = merge(info for _, _, _, info in done)
    merged = os.path.join(out, "image.info")
    write_tracefile(counts, merged)
    rows, hit = summary(counts)
    rows.insert(0, f"coverage of the chip image over {len(runs)} runs "
                   f"({len(example_runs())} examples, {len(BENCH)} bench conditions, the quick type test's "
                   f"{len(runs) - len(example_runs()) - len(BENCH)} on the emulated chip)")
    with open(os.path.join(out, "summary.txt"), "w", encoding="utf-8") as handle:
        handle.write("\n".join(rows) + "\n")
    print("\n".join(rows))
    html = subprocess.run(["genhtml", "--quiet", "--output-directory", os.path.join(out, "html"), merged],
                          cwd=ROOT, capture_output=True, text=True)
    if html.returncode != 0:
        print(f"image_coverage: genhtml failed: {html.stderr.strip()}", file=sys.stderr)
        return 1
    print(f"report: {os.path.join(out, 'html', 'index.html')}")
    if hit == 0:
        return 1
    if args.host_sim:
        host = host_counts(args.host_sim, os.path.abspath(args.host_objects), out, runs, args.jobs)
        if host is None:
            return 1
        rows = comparison(firmware_only(counts), host)
        with open(os.path.join(out, "compare.txt"), "w", encoding="utf-8") as handle:
            handle.write("\n".join(rows) + "\n")
        print("\n".join(rows))
        html = subprocess.run(["genhtml", "--quiet", "--output-directory", os.path.join(out, "host-html"),
                               os.path.join(out, "host.info")], cwd=ROOT, capture_output=True, text=True)
        if html.returncode != 0:
            print(f"image_coverage: genhtml failed on the host's: {html.stderr.strip()}", file=sys.stderr)
            return 1
        print(f"host report: {os.path.join(out, 'host-html', 'index.html')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
