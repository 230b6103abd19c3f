"""scripts/type-test: how well the meter measures, as a report.

Runs the type test's scenarios on the virtual board (and a few on the
emulated chip) across every core, keeps each result by scenario and build,
and writes the report with its plots."""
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
    p.add_argument("--job-list", metavar="FILE",
                   help="write the runs not kept yet as a job list for GNU parallel, one a line, and stop")
    args = p.parse_args(argv)
    if args.jobs < 1:
        p.error("--jobs must be 1 or more")

    sizes = plan.QUICK if args.quick else plan.FULL
    jobs = plan.jobs(sizes)
    build = runner.Build()
    results = runner.results_dir(args.results or os.path.join(runner.ROOT, "build", "type-test"))
    if args.job_list:
        pending = [j for j in jobs if not os.path.exists(os.path.join(results, runner.key(j, build) + ".json"))]
        n = runner.write_job_list(pending, build, results, args.job_list)
        print(f"type-test: {n} runs written to {args.job_list}; run them with\n"
              f"  PARALLEL_SHELL=/bin/bash parallel --bar < {args.job_list}\n"
              f"then run this command again without --job-list for the report")
        return 0
    start = time.monotonic()
    got = runner.run(jobs, build, results, args.jobs)
    out = args.out or os.path.join(runner.ROOT, "build/type-test-quick" if args.quick else "docs")
    os.makedirs(out, exist_ok=True)
    report = Report(jobs, got, sizes, out)
    report.build()
    print(f"type-test: {os.path.join(out, report.name + '.md')} written in {time.monotonic() - start:.0f} s")
    if os.path.realpath(out) == os.path.realpath(os.path.join(runner.ROOT, "docs")):
        readme = os.path.join(runner.ROOT, "README.md")
        if update_readme(readme, report):
            print("type-test: README.md's summary brought up to date")
        else:
            print("type-test: README.md has no summary markers: its summary was not written", file=sys.stderr)
    if args.quick:
        problems = quick_checks(report)
        for problem in problems:
            print("type-test: check failed: " + problem, file=sys.stderr)
        if problems:
            return 1
        print("type-test: quick checks held (error at 1 µSv/h "
              f"{100 * report.error_at_1:+.1f} %, fold-back at {report.fold:.3g} µSv/h, alarm draws agree)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
