#!/usr/bin/env bash
# The type test's job list run by GNU parallel gives the same results as the
# type test's own runner: writes the quick form's list into a fresh results
# folder, runs its five cheapest lines with parallel, and compares each
# result with the one kept under the same key by an earlier quick run.
set -euo pipefail
cd "$(dirname "$0")/../.."
kept=build/type-test/results
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 -m typetest.main --quick --results "$work" --job-list "$work/jobs.txt" >/dev/null
tail -n 5 "$work/jobs.txt" >"$work/some.txt"
PARALLEL_SHELL=/bin/bash parallel --will-cite --halt now,fail=1 <"$work/some.txt"
n=0
for result in "$work"/results/*.json; do
  name=$(basename "$result")
  if ! cmp -s "$result" "$kept/$name"; then
    echo "job list: $name differs from the type test's own run (or is missing there)" >&2
    exit 1
  fi
  n=$((n + 1))
done
[ "$n" -eq 5 ] || { echo "job list: $n of 5 results written" >&2; exit 1; }
echo "job list: 5 lines run with GNU parallel, results identical to the type test's own"
