// The simulator's display log: one line per transfer on the display link.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "virtual_board/virtual_board.h"

// Milliseconds since power-on with three decimals, e.g. "1068.308".
std::string formatMilliseconds(vb::Cycles time);
// Text as the log writes a command's bytes: those outside printable ASCII
// as \xNN, the rest as they are; cut with "..." after `limit` bytes of it.
std::string asLogged(const std::string& text, size_t limit = SIZE_MAX);
// "TIME TEXT\n" for a command (bytes outside printable ASCII as \xNN), or
// "TIME raw 0a 1f ...\n" for the raw bytes after "addt".
std::string formatLogLine(const vb::Transfer& transfer);
// The same into `line`, which keeps its room from one line to the next.
void formatLogLine(const vb::Transfer& transfer, std::string& line);
