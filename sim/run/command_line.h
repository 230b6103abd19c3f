// orvane-sim's command line: every room's options, parsed once and checked
// in the order the rooms build on each other.
#pragma once

#include "sim/scenario/option_table.h"
#include "sim/scenario/scenario.h"

// Throws ParseError with a one-line message, or HelpRequested.
Scenario checkCommandLine(int argc, const char* const* argv);
