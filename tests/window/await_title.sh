# Sourced by the window sessions: the title of "$window", and a wait for it
# to match a pattern (the window's title carries its device time and states).
title() { xdotool getwindowname "$window" 2>/dev/null; }
# Polls until the title matches the pattern; gives up after 60 s.
await() {
  for _ in $(seq 300); do
    t=$(title)
    # shellcheck disable=SC2254
    case "$t" in $1) return 0 ;; esac
    sleep 0.2
  done
  echo "gave up waiting for '$1', title '$t'"
  return 1
}
