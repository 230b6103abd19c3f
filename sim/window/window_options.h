// The live window and the pace of a watched run.
#pragma once

#include <memory>

#include "sim/scenario/option_table.h"

std::unique_ptr<OptionRoom> windowOptions();
