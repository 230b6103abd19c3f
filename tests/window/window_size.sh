#!/usr/bin/env bash
# Runs under xvfb-run: opens the live window with the arguments given,
# prints its size as the X server has it ("size: WIDTHxHEIGHT"), and closes
# it with Esc. Usage: window_size.sh ORVANE_SIM [ORVANE_SIM's arguments]
set -u
sim=$1
shift
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" SDL_AUDIODRIVER=dummy "$sim" --window --for 1h "$@" &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^orvane' | head -n 1)
if [ -z "$window" ]; then
  echo "no window"; kill "$pid"; exit 1
fi
xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print "size: " w "x" h }'
xdotool windowfocus --sync "$window" key Escape
timeout 60 tail --pid="$pid" -f /dev/null || { echo "the window did not close"; kill "$pid"; exit 1; }
wait "$pid"
echo "exit status $?"
