#!/usr/bin/env bash
# scripts/compare-outputs run with one build on both sides: every scenario
# identical. A few quick scenarios, every kind of output among them.
set -euo pipefail
build=$1
cd "$(dirname "$0")/../.."
out=$(JOBS=4 scripts/compare-outputs --only session,menu,windowCounts,outputs,crystalLate "$build" "$build")
echo "$out"
[ "$(echo "$out" | grep -c ' identical (')" -eq 5 ] || { echo "FAIL: not every scenario identical" >&2; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "all identical" ] || { echo "FAIL: no 'all identical'" >&2; exit 1; }
# A name that is no scenario is refused, not skipped.
if scripts/compare-outputs --only noSuchScenario "$build" "$build" >/dev/null 2>&1; then
  echo "FAIL: an unknown scenario was accepted" >&2
  exit 1
fi
