// Device-time quantities written with a unit, as the simulator reads them.
#pragma once

#include <string>

#include "virtual_board/virtual_board.h"

// "26h", "90s", "1.5m", "250ms": a non-negative number and one of the
// units given (a list such as "ms,s,m,h"). Throws ParseError naming `what`.
vb::Cycles parseDuration(const std::string& text, const std::string& units, const std::string& what);
// A non-negative decimal number (no unit), e.g. a rate.
double parseNumber(const std::string& text, const std::string& what);
// An unsigned integer within [0, max].
uint64_t parseUnsigned(const std::string& text, uint64_t max, const std::string& what);
// Seconds with up to nine decimals into cycles, exactly.
vb::Cycles parseSeconds(const std::string& text, const std::string& what);
