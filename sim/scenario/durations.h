// Numbers and device-time quantities as the simulator reads them: plain
// decimals (digits with at most one point), each within its stated range.
#pragma once

#include <string>

#include "virtual_board/virtual_board.h"

// "26h", "90s", "1.5m", "250ms", "25us": a decimal with up to nine decimals
// and one of the units given (a list such as "ms,s,m,h"), at most kMaxDays
// in any unit. Throws ParseError naming `what`.
vb::Cycles parseDuration(const std::string& text, const std::string& units, const std::string& what);
// A decimal number within [0, max]; `unit` names what it counts in messages.
double parseNumber(const std::string& text, double max, const std::string& unit, const std::string& what);
// An unsigned integer within [0, max].
uint64_t parseUnsigned(const std::string& text, uint64_t max, const std::string& what);
// Seconds with up to nine decimals into cycles, exactly.
vb::Cycles parseSeconds(const std::string& text, const std::string& what);
