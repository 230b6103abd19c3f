// The events of an events file, handed to the virtual board as the run goes.
#pragma once

#include <memory>
#include <vector>

#include "sim/device/device.h"
#include "sim/scenario/inputs.h"

// An events file in time order is read a batch at a time: each batch ends
// with a reading of the next at the time of its last event, so memory stays
// flat whatever the file's length, and events of the same time keep the
// file's order. One out of time order is scheduled whole at the start.
void scheduleEvents(Device& device, const std::shared_ptr<EventsFile>& events);
// Events held in memory (tests), scheduled whole at the start.
void scheduleEvents(Device& device, const std::vector<Event>& events);
