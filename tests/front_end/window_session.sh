#!/usr/bin/env bash
# Runs under xvfb-run: opens the live window, holds the menu key for 600 ms
# from outside (as a person would), holds the power key into standby, wakes
# the device with W, then presses Escape. The firmware reads
# its keys between measurement cycles, and a cycle sends for about 420 ms: a
# shorter press can fall wholly inside one and go unseen, on the device too. Usage:
# window_session.sh ORVANE_SIM OUTPUT_DIR (the X server's -fbdir)
set -u
sim=$1 out=$2
# Under the sanitizers, the libraries SDL loads (D-Bus, X) keep a few
# allocations to the end: leak checks of our code are the other tests' job.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0" SDL_AUDIODRIVER=dummy "$sim" --window --for 60s --log "$out/log.txt" --screenshot "$out/end.png" &
pid=$!
window=$(timeout 20 xdotool search --sync --name '^orvane' | head -n 1)
if [ -z "$window" ]; then
  echo "no window"; kill "$pid"; exit 1
fi
# Until the title shows 3 s of device time: the start-up and a first cycle.
for _ in $(seq 100); do
  title=$(xdotool getwindowname "$window")
  case "$title" in *" 0:00:0"[3-9]*) break ;; esac
  sleep 0.2
done
echo "title: $title"
xdotool windowfocus --sync "$window"
xdotool keydown m; sleep 0.6; xdotool keyup m
sleep 1.5
# What the X server shows now (xvfb-run was given -fbdir OUTPUT_DIR).
cp "$out/Xvfb_screen0" "$out/menu.xwd" 2>/dev/null || echo "no copy of the X screen"
# A long press of the power key: out of the menu, then into standby.
xdotool keydown p; sleep 2.8; xdotool keyup p
sleep 1
cp "$out/Xvfb_screen0" "$out/standby.xwd" 2>/dev/null || echo "no copy of the X screen"
echo "in standby: $(xdotool getwindowname "$window")"
xdotool key w
sleep 3                      # the restart and a first cycle
xdotool key Escape
timeout 20 tail --pid="$pid" -f /dev/null || { echo "the window did not close"; kill "$pid"; exit 1; }
wait "$pid"
echo "exit status $?"
