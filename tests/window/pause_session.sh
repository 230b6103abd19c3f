#!/usr/bin/env bash
# Runs under xvfb-run: the live window at --speed 10 for 20 s of device
# time, paused with Space, P tapped while paused, stepped with '.', resumed,
# then left to its end, with the power key's pin traced.
# Prints what a test checks: the titles (device time and states), the graph
# points of the log (one a cycle) at each point, and the wall time around
# the resume. Usage: pause_session.sh ORVANE_SIM OUTPUT_DIR
set -u
sim=$1 out=$2
log=$out/window.log
# shellcheck source=tests/window/await_title.sh
. "$(dirname "$0")/await_title.sh"
points() { grep -c 'add 2,0,' "$log"; }
# Under the sanitizers, the libraries SDL loads keep a few allocations to
# the end (see tests/front_end/window_session.sh).
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" SDL_AUDIODRIVER=dummy "$sim" --window --speed 10 --for 20s --log "$log" \
  --vcd "$out/window.vcd" --vcd-pins PB5 &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^orvane' | head -n 1)
if [ -z "$window" ]; then
  echo "no window"; kill "$pid"; exit 1
fi
xdotool windowfocus --sync "$window"
await '* 0:00:0[3-9]*' || { kill "$pid"; exit 1; }
xdotool key space
await '*PAUSED' || { kill "$pid"; exit 1; }
echo "paused: $(title)"
echo "points paused: $(points)"
sleep 2
echo "still paused: $(title)"
echo "points still paused: $(points)"
xdotool keydown p
sleep 0.2
xdotool keyup p
await '*P ignored*' || { kill "$pid"; exit 1; }
echo "tapped: $(title)"
before=$(points)
xdotool key period
# Until the step's cycle is in the log and the window paused again.
for _ in $(seq 300); do
  [ "$(points)" -gt "$before" ] && case "$(title)" in *PAUSED) break ;; esac
  sleep 0.2
done
sleep 1
echo "stepped: $(title)"
echo "points stepped: $(points)"
start=$(date +%s.%N)
xdotool key space
for _ in $(seq 300); do
  case "$(title)" in *PAUSED) sleep 0.05 ;; *) break ;; esac
done
# Half a second on: a run making up for its pause would be far ahead.
sleep 0.5
resumed=$(title)
end=$(date +%s.%N)
echo "resumed: $resumed"
echo "resume wall: $start $end"
timeout 60 tail --pid="$pid" -f /dev/null || { echo "the run did not end"; kill "$pid"; exit 1; }
wait "$pid"
echo "exit status $?"
