#!/usr/bin/env bash
# ./run-simulator's choices, with the installer, cmake and the simulator
# stood in for in a scratch copy: the window added whatever the arguments
# when there is a display, and left out by --no-window, NO_WINDOW=1 or no
# display; the simulator's packages only; JOBS passed to the build; the
# build's output only when it builds something or fails; --web builds the
# page with the web packages and serves build/web on 127.0.0.1 alone, at PORT
# or a free port, saying where.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/bin" "$tree/build/host/sim"
cp "$repo/run-simulator" "$tree/"
printf '#!/bin/sh\necho "install $*" >>"%s/calls"\n' "$tree" >"$tree/scripts/install-dependencies"
cat >"$tree/bin/cmake" <<EOF
#!/bin/sh
echo "cmake \$*" >>"$tree/calls"
[ "\$1" = --build ] || exit 0
case \${BUILD:-nothing} in
  nothing) printf '[ 50%%] Built target main\nConsolidate compiler generated dependencies of target sim_run\n[100%%] Built target orvane-sim\n' ;;
  some) printf '[ 50%%] Built target main\n[ 75%%] Building CXX object sim/CMakeFiles/orvane-sim.dir/main.cpp.o\n[100%%] Built target orvane-sim\n' ;;
  fails) printf '[ 50%%] Built target main\n'; echo 'main.cpp:1: error: expected a declaration' >&2; exit 2 ;;
esac
EOF
printf '#!/bin/sh\necho "sim $*"\n' >"$tree/build/host/sim/orvane-sim"
# python3: a free port when asked for one (-c), else the server's command.
printf '#!/bin/sh\nif [ "$1" = -c ]; then echo 41234; else echo "python3 $*"; fi\n' >"$tree/bin/python3"
chmod +x "$tree/scripts/install-dependencies" "$tree/bin/cmake" "$tree/build/host/sim/orvane-sim" "$tree/bin/python3"

fail() { echo "FAIL: $*" >&2; exit 1; }
run() {  # environment assignments, then --, then arguments; prints the simulator's line
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  rm -f "$tree/calls"
  env -u DISPLAY -u WAYLAND_DISPLAY -u NO_WINDOW -u JOBS PATH="$tree/bin:$PATH" "${env[@]}" \
    "$tree/run-simulator" "$@" 2>"$tree/said"
}

# name|environment|arguments|the simulator's arguments
cases=(
  "no arguments, a display|DISPLAY=:9||sim --window"
  "arguments, a display|DISPLAY=:9|--dose-rate 2 --for 60s|sim --window --dose-rate 2 --for 60s"
  "Wayland|WAYLAND_DISPLAY=wayland-0|--seed 3|sim --window --seed 3"
  "--window given|DISPLAY=:9|--zoom 1 --window|sim --zoom 1 --window"
  "--no-window|DISPLAY=:9|--for 1s --no-window --log -|sim --for 1s --log -"
  "NO_WINDOW=1|DISPLAY=:9 NO_WINDOW=1|--for 1s|sim --for 1s"
  "NO_WINDOW=0|DISPLAY=:9 NO_WINDOW=0|--for 1s|sim --window --for 1s"
  "no display|X=1|--for 1s|sim --for 1s"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name environment arguments expected <<<"$c"
  # shellcheck disable=SC2086
  got=$(run $environment -- $arguments)
  [ "$got" = "$expected" ] || fail "$name: ran '$got', not '$expected'"
done
run X=1 -- >/dev/null
grep -q "no display" "$tree/said" || fail "no display: not said"
grep -qx "install simulator" "$tree/calls" || fail "not the simulator's packages: $(cat "$tree/calls")"
run JOBS=3 -- >/dev/null
grep -q -- "--target orvane-sim -j3" "$tree/calls" || fail "JOBS not passed to the build: $(cat "$tree/calls")"
# The build's output only when something is built or the build fails.
run X=1 -- >/dev/null
! grep -q "Built target\|Consolidate" "$tree/said" || fail "a build with nothing to do printed: $(cat "$tree/said")"
run X=1 BUILD=some -- >/dev/null
grep -q "Building CXX object" "$tree/said" && grep -q "Built target main" "$tree/said" ||
  fail "a build that builds did not print all of its output: $(cat "$tree/said")"
if run X=1 BUILD=fails -- >/dev/null; then fail "a failed build ran the simulator"; fi
grep -q "error: expected a declaration" "$tree/said" && grep -q "Built target main" "$tree/said" ||
  fail "a failed build did not print its output: $(cat "$tree/said")"
for bad in 0 x -2 ""; do
  if run JOBS="$bad" -- >/dev/null; then
    [ -z "$bad" ] || fail "JOBS='$bad' accepted"
  else
    [ -n "$bad" ] || fail "an empty JOBS refused"
  fi
done

# --web: the page's packages and preset, the server on loopback only.
got=$(run PORT=8123 -- --web | tail -1)
[ "$got" = "python3 -m http.server --bind 127.0.0.1 --directory build/web 8123" ] || fail "--web ran '$got'"
grep -qx "install web" "$tree/calls" || fail "--web: not the web packages: $(cat "$tree/calls")"
grep -q -- "--build --preset web" "$tree/calls" || fail "--web: the page not built: $(cat "$tree/calls")"
got=$(run X=1 -- --web | sed -n 1p)
[ "$got" = "run-simulator: the meter's page is at http://127.0.0.1:41234/ (Ctrl-C stops the server)" ] ||
  fail "--web without PORT said '$got'"
for refused in "PORT=x|--web" "PORT=70000|--web" "X=1|--web --seed 2" "X=1|--web --revised"; do
  IFS='|' read -r environment arguments <<<"$refused"
  # shellcheck disable=SC2086
  if run $environment -- $arguments >/dev/null; then fail "$refused accepted"; fi
  [ "$(wc -l <"$tree/said")" -eq 1 ] && grep -q "^run-simulator: " "$tree/said" || fail "$refused: no one-line reason"
done
echo "run-simulator: the window, the packages, JOBS, the build's output and --web as documented"
