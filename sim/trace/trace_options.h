// The pin trace's options: the file, the wires it holds, and a GTKWave save
// file for it.
#pragma once

#include <memory>

#include "sim/scenario/option_table.h"

std::unique_ptr<OptionRoom> traceOptions();
