// Which board the firmware runs on: the chip image on the emulated chip,
// its crystal, and the debugger it waits for.
#pragma once

#include <memory>

#include "sim/scenario/option_table.h"

std::unique_ptr<OptionRoom> imageOptions();
