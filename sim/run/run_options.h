// The run's own options: its figures, and leave to write outputs beyond
// the size limit.
#pragma once

#include <memory>

#include "sim/scenario/option_table.h"

std::unique_ptr<OptionRoom> runOptions();
