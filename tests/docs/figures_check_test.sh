#!/usr/bin/env bash
# scripts/doc-figures --check on a copy of the documents with a figure
# changed, a screenshot changed and a figure's place removed: each is named,
# exit status 1; written again, the copy passes the check.
set -euo pipefail
build=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
mkdir -p "$copy/scripts" "$copy/docs" "$copy/sim"
cp "$repo/scripts/doc-figures" "$copy/scripts/"
cp "$repo/README.md" "$copy/"
cp "$repo"/docs/*.md "$repo"/docs/screenshot-*.png "$copy/docs/"
cp -r "$repo/sim/examples" "$copy/sim/"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$copy/scripts/doc-figures" --check --build "$build" >/dev/null || fail "the copy as it is does not pass"

sed -i 's|<!-- figure: beep-pitch -->[^<]*<!--|<!-- figure: beep-pitch -->1452 Hz<!--|' "$copy/docs/simulator.md"
printf 'x' >>"$copy/docs/screenshot-menu.png"
sed -i 's|<!-- figure: display-log -->|<!-- a figure was here -->|' "$copy/docs/display.md"
cp "$copy/docs/simulator.md" "$copy/simulator.before"
set +e
"$copy/scripts/doc-figures" --check --build "$build" 2>"$copy/said" >/dev/null
status=$?
set -e
cat "$copy/said"
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q '^doc-figures: docs/simulator.md: the figure beep-pitch differs' "$copy/said" || fail "beep-pitch not named"
grep -q '^doc-figures: docs/screenshot-menu.png: the screenshot differs' "$copy/said" || fail "the screenshot not named"
grep -q '^doc-figures: docs/display.md: has no place for the figure display-log' "$copy/said" || fail "the lost place not named"
[ "$(wc -l <"$copy/said")" -eq 3 ] || fail "more named than was changed"
cmp -s "$copy/docs/simulator.md" "$copy/simulator.before" || fail "--check wrote a document"

sed -i 's|<!-- a figure was here -->|<!-- figure: display-log -->|' "$copy/docs/display.md"
"$copy/scripts/doc-figures" --build "$build" >/dev/null
"$copy/scripts/doc-figures" --check --build "$build" >/dev/null || fail "written again, the copy does not pass"
cmp -s "$copy/docs/screenshot-menu.png" "$repo/docs/screenshot-menu.png" || fail "the screenshot not written back"
echo "doc-figures --check names each figure that differs"
