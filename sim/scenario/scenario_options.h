// The run's length and its inputs: the detector, the battery, the charger
// and the events file.
#pragma once

#include <memory>

#include "sim/scenario/option_table.h"

std::unique_ptr<OptionRoom> scenarioOptions();
