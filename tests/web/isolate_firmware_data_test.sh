#!/usr/bin/env bash
# web/isolate_firmware_data.py on objects emcc compiles here: every writable
# variable (initialised, zeroed, a function's static) lands in orvane_data
# or orvane_bss and the linker's bounds cover them; a variable in a section
# of its own is refused, naming it; a file that is no wasm object is refused
# in one line.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export EM_FROZEN_CACHE=1 NODE_PATH=/usr/share/nodejs
fail() { echo "FAIL: $*" >&2; exit 1; }

cat >state.cpp <<'CPP'
int initialised = 5;
int zeroed;
int counter() { static int calls = 7; return ++calls + ++zeroed + initialised; }
CPP
cat >bounds.cpp <<'CPP'
#include <stdio.h>
extern "C" char __start_orvane_data[], __stop_orvane_data[], __start_orvane_bss[], __stop_orvane_bss[];
extern int initialised, zeroed;
int counter();
static bool within(void* p, char* a, char* b) { return (char*)p >= a && (char*)p < b; }
int main()
{
    counter();
    printf("%d %d %d\n", within(&initialised, __start_orvane_data, __stop_orvane_data),
           within(&zeroed, __start_orvane_bss, __stop_orvane_bss), int(__stop_orvane_data - __start_orvane_data));
}
CPP
em++ -O2 -c state.cpp -o state.o
em++ -r -o combined.o state.o
python3 "$script" combined.o isolated.o
# One file: node 20 would fetch a separate .wasm as a URL.
em++ -O2 -sSINGLE_FILE=1 bounds.cpp isolated.o -o bounds.js
got=$(node bounds.js 2>node.err) || fail "the linked fixture did not run: $(tail -c 300 node.err)"
# Both variables inside their bounds; the data holds initialised and calls.
[ "$got" = "1 1 8" ] || fail "the bounds do not cover the firmware's variables: '$got'"

printf '__attribute__((section("stray_state"))) int stray = 1;\nint use() { return stray++; }\n' >stray.cpp
em++ -O2 -c stray.cpp -o stray.o
if python3 "$script" stray.o out.o 2>said; then fail "a variable in a section of its own was taken"; fi
grep -q "outside orvane_data/orvane_bss: stray_state" said || fail "the stray section not named: $(cat said)"

echo "not an object" >text.o
if python3 "$script" text.o out.o 2>said; then fail "a text file was taken"; fi
[ "$(wc -l <said)" -eq 1 ] && grep -q "text.o: not a WebAssembly object" said || fail "no one-line reason: $(cat said)"
echo "isolate_firmware_data: the firmware's data within its bounds, strays and non-objects refused"
