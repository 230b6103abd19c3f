// The outputs of one run as the command line names them, and the run's
// handles on them once they are open.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/outputs/outputs.h"
#include "sim/run/front_end.h"
#include "sim/scenario/scenario.h"
#include "sim/trace/vcd_trace.h"

// Every output the scenario asks for, in the order they are checked.
std::vector<Output> outputsOf(const Scenario& s);
// Every file the run reads, which no output may be.
std::vector<Input> inputsOf(const Scenario& s);
FILE* fileOf(const std::vector<Output>& outputs, const std::string& option);
std::unique_ptr<OutputFile> outputFileOf(const std::vector<Output>& outputs, const std::string& option);
// Seconds in a screenshot's name: as many digits as the run's last second
// needs, at least six; a run without a known end may reach the longest --for.
int screenshotNameDigits(const Scenario& s);

// Everything the run writes as it goes, and how it all ends.
struct RunOutputs {
    std::unique_ptr<OutputFile> log, wire, displayLog, vcd, vcdSave, coverage;
    std::unique_ptr<VcdTrace> trace;
    std::unique_ptr<FrontEnd> front;

    // The first output lost so far, or "".
    std::string problem() const;
    // Ends every output at `t`; the first one lost, or "".
    std::string finish(vb::Cycles t);
};
