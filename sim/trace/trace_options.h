// The pin trace's options: the file and the wires it holds.
#pragma once

#include <memory>

#include "sim/scenario/option_table.h"

std::unique_ptr<OptionRoom> traceOptions();
