#!/usr/bin/env bash
# Runs under xvfb-run: the live window at --speed 10, muted by its events
# file at 3 s (the title shows it, read from the firmware), then P held
# 0.5 s from outside; Esc. The power key's line goes into a pin trace, where
# the press's length in device time can be read. Prints the titles.
# Usage: hold_session.sh ORVANE_SIM OUTPUT_DIR [ORVANE_SIM's arguments]
set -u
sim=$1 out=$2
shift 2
# shellcheck source=tests/window/await_title.sh
. "$(dirname "$0")/await_title.sh"
echo "3s press down 500ms" >"$out/mute.events"
# Under the sanitizers, the libraries SDL loads keep a few allocations to
# the end (see tests/front_end/window_session.sh).
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" SDL_AUDIODRIVER=dummy "$sim" --window --speed 10 --for 1h --log /dev/null \
  --events "$out/mute.events" --vcd "$out/keys.vcd" --vcd-pins PB5 "$@" &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^orvane' | head -n 1)
if [ -z "$window" ]; then
  echo "no window"; kill "$pid"; exit 1
fi
xdotool windowfocus --sync "$window"
await '*muted*'
echo "muted: $(title)"
# Long enough to be seen between two cycles' sending, too short to repeat.
xdotool keydown p; sleep 0.5; xdotool keyup p
sleep 1
echo "after P: $(title)"
xdotool key Escape
timeout 60 tail --pid="$pid" -f /dev/null || { echo "the window did not close"; kill "$pid"; exit 1; }
wait "$pid"
echo "exit status $?"
