// --vcd-gtkw: a GTKWave save file for the pin trace, so that `gtkwave
// FILE.gtkw` opens the trace with every wire of it shown, in its order.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

// The save file's text for the trace at `tracePath` (absolute: GTKWave
// finds the trace by it) with the wires `chosen` (sim/scenario/vcd_pins.h).
std::string gtkwSaveText(const std::string& tracePath, const std::vector<size_t>& chosen);
