// The run's output files: the display log, the wire, the display's own log,
// screenshots and the beeper's sound.
#pragma once

#include <memory>

#include "sim/scenario/option_table.h"

std::unique_ptr<OptionRoom> outputOptions();
