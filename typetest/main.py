"""scripts/type-test: how well the meter measures, as a report.

Runs the type test's scenarios for both builds of the measurement (rev-a,
the presets host and chip; rev-b, measurement revision B, the presets
host-revised and chip-revised) on the virtual board, and a few on the
emulated chip, across every core; keeps each result by scenario and build,
and writes the report with its plots, the two builds side by side."""
import os
import sys
import time

from typetest import arguments, plan, runner
from typetest.report import Report, quick_checks, update_readme


def main(argv=None):
    args = arguments.parse(argv)
    try:
        return _run(args)
    except OSError as e:
        # A file that changed under the run (an output checked at the start
        # taken away since): one line, not a traceback.
        where = f"{e.filename}: " if e.filename else ""
        print(f"type-test: {where}{e.strerror or e}", file=sys.stderr)
        return 1


def _run(args):
    prefix = args.build_prefix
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
    results = runner.results_dir(arguments.results_base(args))
    if args.job_list:
        pending = [j for j in jobs if runner.kept(results, runner.key(j, builds), j) is None]
        n = runner.write_job_list(pending, builds, results, args.job_list)
        print(f"type-test: {n} runs written to {args.job_list}; run them with\n"
              f"  PARALLEL_SHELL=/bin/bash parallel --bar < {args.job_list}\n"
              f"then run this command again without --job-list for the report")
        return 0
    start = time.monotonic()
    timings = []
    failed = []
    got = runner.run(jobs, builds, results, args.jobs, timings, failed)
    out = arguments.report_folder(args)
    os.makedirs(out, exist_ok=True)
    report = Report(jobs, got, sizes, out, skipped=skipped, limits=limits, silent_option=silent["rev-b"], failed=failed,
                    quick=args.quick)
    report.build()
    wall = time.monotonic() - start
    if timings:
        longest = sorted(timings, key=lambda x: -x[0])[:3]
        print(f"type-test: {len(timings)} runs, {sum(t for t, _ in timings):.0f} s of run time on {args.jobs} at once; "
              "the longest: " + "; ".join(f"{t:.0f} s {j.build} {runner.sim_command(j)}" for t, j in longest))
    print(f"type-test: {os.path.join(out, report.name + '.md')} written in {wall:.0f} s "
          f"(wall time, both builds, {args.jobs} runs at once)")
    if arguments.writes_readme(args):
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
