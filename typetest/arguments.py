"""scripts/type-test's command line, parsed and checked together with every
file and folder the run will write, before anything is installed, built or
run: a mistake costs a second and one line, never a half hour's runs.

`python3 -m typetest.arguments ARGS` does only that: exit 0 when the type
test can start, else one line on standard error and exit 2."""
import argparse
import os
import sys
import tempfile

from typetest import runner

DESCRIPTION = "how well the meter measures, as a report"


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        # One line, not argparse's usage block.
        print(f"{self.prog}: {message}", file=sys.stderr)
        sys.exit(2)


def _runs_at_once(text):
    try:
        n = int(text)
    except ValueError:
        n = 0
    if n < 1:
        raise argparse.ArgumentTypeError(f"a whole number of at least 1 (runs at once), not {text!r}")
    return n


def parser():
    p = _Parser(prog="scripts/type-test", description=DESCRIPTION)
    p.add_argument("--quick", action="store_true",
                   help="few seeds, short runs, a handful of rates; checks what must hold (exit 1 if not)")
    p.add_argument("--jobs", type=_runs_at_once, default=os.cpu_count() or 1,
                   help="runs at once (default: every core; JOBS=N does the same)")
    p.add_argument("--out", help="folder of the report (default docs/, or build/type-test-quick/ with --quick)")
    p.add_argument("--results", help="folder of the kept results (default build/type-test/)")
    p.add_argument("--build-prefix", default=os.environ.get("TYPE_TEST_BUILD_PREFIX", runner.DEFAULT_PREFIX),
                   help="what goes before each preset's name to make its build folder: PREFIXhost, PREFIXchip, "
                        "PREFIXhost-revised, PREFIXchip-revised (default build/, or $TYPE_TEST_BUILD_PREFIX; "
                        "build/mine- gives build/mine-host)")
    p.add_argument("--job-list", metavar="FILE",
                   help="write the runs not kept yet as a job list for GNU parallel, one a line, and stop")
    return p


def report_folder(args):
    return args.out or os.path.join(runner.ROOT, "build/type-test-quick" if args.quick else "docs")


def results_base(args):
    return args.results or os.path.join(runner.ROOT, "build", "type-test")


def writes_readme(args):
    """The README's summary is brought up to date with the report in docs/."""
    return os.path.realpath(report_folder(args)) == os.path.realpath(os.path.join(runner.ROOT, "docs"))


def _reason(error):
    return error.strerror or str(error)


def _writable_folder(path, what):
    """None when `path` is a folder (made if need be) that takes a new file,
    else why not."""
    try:
        os.makedirs(path, exist_ok=True)
        with tempfile.NamedTemporaryFile(dir=path, prefix=".type-test-probe-"):
            pass
    except OSError as e:
        return f"{what} {path}: cannot write there: {_reason(e)}"
    return None


def _writable_file(path, what):
    """None when `path` can be written as a file, else why not. An existing
    file is opened to append, which leaves it as it is."""
    folder = os.path.dirname(path) or "."
    if os.path.isdir(path):
        return f"{what} {path}: is a folder, not a file"
    if not os.path.isdir(folder):
        return f"{what} {path}: there is no folder {folder}"
    try:
        if os.path.lexists(path):
            with open(path, "a"):
                pass
        else:
            with tempfile.NamedTemporaryFile(dir=folder, prefix=".type-test-probe-"):
                pass
    except OSError as e:
        return f"{what} {path}: cannot write it: {_reason(e)}"
    return None


def output_problems(args):
    """Why an output of this run cannot be written, the first found, or
    None."""
    checks = [lambda: _writable_folder(os.path.join(results_base(args), "results"), "--results: the kept results' folder")]
    if args.job_list:
        checks.append(lambda: _writable_file(args.job_list, "--job-list"))
    else:
        out = report_folder(args)
        what = "--out" if args.out else "the report's folder"
        checks.append(lambda: _writable_folder(out, what))
        checks.append(lambda: _writable_folder(os.path.join(out, "type-test"), f"{what}: its plots' folder"))
        if writes_readme(args):
            checks.append(lambda: _writable_file(os.path.join(runner.ROOT, "README.md"), "the summary's README.md"))
    for check in checks:
        problem = check()
        if problem:
            return problem
    return None


def parse(argv=None):
    """The checked arguments; exit 2 with one line when they, or an output,
    will not do."""
    p = parser()
    args = p.parse_args(argv)
    if not args.build_prefix:
        p.error("--build-prefix must not be empty")
    problem = output_problems(args)
    if problem:
        p.error(problem)
    return args


if __name__ == "__main__":
    parse()
    sys.exit(0)
