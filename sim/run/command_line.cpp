#include "sim/run/command_line.h"

#include "sim/outputs/output_options.h"
#include "sim/run/run_options.h"
#include "sim/scenario/image_options.h"
#include "sim/scenario/scenario_options.h"
#include "sim/trace/trace_options.h"
#include "sim/window/window_options.h"

Scenario checkCommandLine(int argc, const char* const* argv)
{
    // In this order both in --help and in the checks: the window's pacing
    // needs the run's length, and the outputs' defaults the window.
    std::vector<std::unique_ptr<OptionRoom>> rooms;
    rooms.push_back(scenarioOptions());
    rooms.push_back(imageOptions());
    rooms.push_back(windowOptions());
    rooms.push_back(traceOptions());
    rooms.push_back(outputOptions());
    rooms.push_back(runOptions());
    return parseCommandLine(argc, argv,
                            "Runs the orvane firmware on its virtual board and logs what it sends to the display.",
                            rooms);
}
