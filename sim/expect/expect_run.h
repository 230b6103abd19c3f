// The expect lines of orvane-sim's events file as steps of its run: taken
// out of the file while the command line is checked, watched through the
// device while it runs, and their verdict added to the run's status.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sim/device/device.h"
#include "sim/outputs/outputs.h"

class ExpectChecker;

// From here on, an --events file's expect lines are read as expectations
// (a bad one is bad input, as a bad event is) and not as events.
void takeExpectLines();
// The reference pictures the expectations read, as inputs of the run, and
// their difference pictures, as outputs written whole if a check fails:
// checked with the run's other files before it starts.
void addExpectationFiles(std::vector<Output>& outputs, std::vector<Input>& inputs);
// Wraps the device so that the expectations taken hear it, and schedules
// them; leaves it alone when there are none. After the scenario is set up
// and before anything else listens to the device. `stopAsked` says that the
// run is to stop (a signal): the checks stop at once, and the run with them.
// Each failure is one line to `report` (by default orvane-sim's standard
// error, after "orvane-sim: ").
void watchExpectations(std::unique_ptr<Device>& device, bool chargerStatusHigh, std::function<bool()> stopAsked,
                       std::function<void(const std::string&)> report = nullptr);
// The run's status with the expectations' verdict: 1 when one failed (each
// failure has had its line); either way one closing line with the counts.
int withExpectationsVerdict(int status);
// That closing line without "orvane-sim: " ("" with no expectations, or
// when a stop left some undecided: their line said so).
std::string expectationsVerdict();
// The checker of the run's expectations, or none.
const ExpectChecker* expectationsChecker();
// For a process that runs one scenario after another (the web page): the
// last one's expectations, pictures and checker are forgotten before the
// next events file is read.
void forgetExpectations();
