"""scripts/type-test: how well the meter measures, as a report.

Runs the type test's scenarios for both builds of the measurement (rev-a,
the presets host and chip; rev-b, measurement revision B, the presets
host-revised and chip-revised) on the virtual board, and a few on the
emulated chip, across every core; keeps each result by scenario and build,
and writes the report with its plots, the two builds side by side."""
import argparse
import os
import sys
import time

from typetest import plan, runner
from typetest.report import Report, quick_checks, update_readme


def main(argv=None):
    p = argparse.ArgumentParser(prog="scripts/type-test", description=__doc__.splitlines()[0])
    p.add_argument("--quick", action="store_true",
                   help="few seeds, short runs, a handful of rates; checks what must hold (exit 1 if not)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="runs at once (default: every core)")
    p.add_argument("--out", help="folder of the report (default docs/, or build/type-test-quick/ with --quick)")
    p.add_argument("--results", help="folder of the kept results (default build/type-test/)")
    p.add_argument("--build-prefix", default=os.environ.get("TYPE_TEST_BUILD_PREFIX", runner.DEFAULT_PREFIX),
                   help="what goes before each preset's name to make its build folder: PREFIXhost, PREFIXchip, "
                        "PREFIXhost-revised, PREFIXchip-revised (default build/, or $TYPE_TEST_BUILD_PREFIX; "
                        "build/mine- gives build/mine-host)")
    p.add_argument("--job-list", metavar="FILE",
                   help="write the runs not kept yet as a job list for GNU parallel, one a line, and stop")
    args = p.parse_args(argv)
    if args.jobs < 1:
        p.error("--jobs must be 1 or more")
    prefix = args.build_prefix
    if not prefix:
        p.error("--build-prefix must not be empty")

    sizes = plan.QUICK if args.quick else plan.FULL
    builds = {name: runner.Build(name, prefix) for name in runner.BUILD_NAMES}
    helps = {name: b.help_text() for name, b in builds.items()}
    limits = {name: plan.max_dose_rate(text) for name, text in helps.items()}
    silent = {name: plan.silent_option(text) for name, text in helps.items()}
    jobs = []
    for name in runner.BUILD_NAMES:
        jobs += plan.jobs(sizes, name, limits[name], silent[name])
    skipped = {name: plan.skipped(sizes, limits[name]) for name in runner.BUILD_NAMES}
    for name, rates in skipped.items():
        if rates:
            print(f"type-test: {name}: orvane-sim takes dose rates up to {limits[name]:g} µSv/h only: "
                  f"{', '.join(f'{r:g}' for r in rates)} left out", file=sys.stderr)
    results = runner.results_dir(args.results or os.path.join(runner.ROOT, "build", "type-test"))
    if args.job_list:
        pending = [j for j in jobs if not os.path.exists(os.path.join(results, runner.key(j, builds) + ".json"))]
        n = runner.write_job_list(pending, builds, results, args.job_list)
        print(f"type-test: {n} runs written to {args.job_list}; run them with\n"
              f"  PARALLEL_SHELL=/bin/bash parallel --bar < {args.job_list}\n"
              f"then run this command again without --job-list for the report")
        return 0
    start = time.monotonic()
    timings = []
    failed = []
    got = runner.run(jobs, builds, results, args.jobs, timings, failed)
    out = args.out or os.path.join(runner.ROOT, "build/type-test-quick" if args.quick else "docs")
    os.makedirs(out, exist_ok=True)
    report = Report(jobs, got, sizes, out, skipped=skipped, limits=limits, silent_option=silent["rev-b"], failed=failed)
    report.build()
    wall = time.monotonic() - start
    if timings:
        longest = sorted(timings, key=lambda x: -x[0])[:3]
        print(f"type-test: {len(timings)} runs, {sum(t for t, _ in timings):.0f} s of run time on {args.jobs} at once; "
              "the longest: " + "; ".join(f"{t:.0f} s {j.build} {runner.sim_command(j)}" for t, j in longest))
    print(f"type-test: {os.path.join(out, report.name + '.md')} written in {wall:.0f} s "
          f"(wall time, both builds, {args.jobs} runs at once)")
    if os.path.realpath(out) == os.path.realpath(os.path.join(runner.ROOT, "docs")):
        readme = os.path.join(runner.ROOT, "README.md")
        if update_readme(readme, report):
            print("type-test: README.md's summary brought up to date")
        else:
            print("type-test: README.md has no summary markers: its summary was not written", file=sys.stderr)
    if failed:
        print(f"type-test: {len(failed)} runs failed (named above and in the report): exit 1", file=sys.stderr)
        if not args.quick:
            return 1
    if args.quick:
        for note in report.notes:
            print("type-test: note: " + note)
        problems = quick_checks(report)
        for problem in problems:
            print("type-test: check failed: " + problem, file=sys.stderr)
        if problems:
            return 1
        print("type-test: quick checks held: " + report.quick_summary())
    return 0


if __name__ == "__main__":
    sys.exit(main())
