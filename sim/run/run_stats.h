// What --stats prints at the end of a run, as text, so that anything else
// that wants the figures so far (a debugger's monitor command) gives the same.
#pragma once

#include <string>
#include <vector>

#include "sim/device/device.h"

// The lines for a run at `deviceTime` that took `wallSeconds`, with the
// front end's own lines; each line ends in a newline.
std::string runStatistics(Device& device, vb::Cycles deviceTime, double wallSeconds,
                          const std::vector<std::string>& frontEndLines);
