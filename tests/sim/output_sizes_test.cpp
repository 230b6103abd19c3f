// The output-size estimates against what runs really write: from the
// scenario's Standby, its dose rate over time and the pins traced, each
// estimate near the bytes written on either backend, never far below them (that would pass
// an output too big) nor far above (that would refuse a small one).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/run/command_line.h"
#include "sim/run/output_sizes.h"
#include "sim/sim_run.h"

namespace {

std::string scratch(const std::string& name)
{
    return ::testing::TempDir() + "sizes_" + std::to_string(getpid()) + "_" + name;
}

double fileBytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) : -1;
}

Scenario scenarioOf(const std::string& arguments)
{
    std::vector<std::string> words{"orvane-sim"};
    std::istringstream in(arguments);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    return checkCommandLine(int(argv.size()), argv.data());
}

TEST(OutputSizes, EstimatesAreNearWhatTheRunWrites)
{
    std::string log = scratch("run.log"), wire = scratch("run.wire"), vcd = scratch("run.vcd");
    auto events = [](const std::string& name, const std::string& text) {
        std::string path = scratch(name);
        std::ofstream(path) << text;
        return " --events " + path;
    };
    // The emulated chip's runs take longer: the cases of its own timing
    // (Standby's, the handler's) on both.
    const struct {
        const char* what;
        std::string arguments;
        bool bothBackends = false;
    } cases[] = {
        {"background, every wire", "--for 120s"},
        {"50 uSv/h", "--for 60s --dose-rate 50", true},
        {"1000 uSv/h, the pulses' wires", "--for 30s --dose-rate 1000 --vcd-pins PB0,pulse_handler,PB3"},
        {"saturated", "--for 30s --dose-rate 10000"},
        {"a narrow pulse at 1000 uSv/h", "--for 20s --dose-rate 1000 --pulse-width 2us"},
        {"the detector silent", "--for 30s --dose-rate 10000 --detector-saturation silent:5000"},
        {"switched off, woken with the switch off",
         "--for 120s --dose-rate 20" + events("off.events", "10s switch off\n60s wake\n"), true},
        {"switched off and on again before the check",
         "--for 60s" + events("blink.events", "10.1s switch off\n10.3s switch on\n")},
        {"the power key held into Standby, woken",
         "--for 90s --dose-rate 5" + events("hold.events", "20s press power 3s\n50s wake\n"), true},
        {"the rate changed", "--for 60s" + events("rate.events", "20s dose-rate 100\n40s dose-rate 0.2\n")},
        {"exact window counts", "--for 70s --window-counts 300*50"},
        {"cycles ending in Standby", "--cycles 40 --dose-rate 2" + events("cycles.events", "15s switch off\n"), true},
    };
    std::vector<std::string> backends = {""};
#ifdef ORVANE_IMAGE
    backends.push_back(" --image " ORVANE_IMAGE);
#endif
    for (const std::string& backend : backends)
    for (const auto& c : cases) {
        if (!backend.empty() && !c.bothBackends) continue;
        SCOPED_TRACE(backend);
        std::string arguments = c.arguments + backend + " --log " + log + " --wire " + wire + " --vcd " + vcd;
        SimRun run = runSimulator(arguments);
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        Scenario s = scenarioOf(arguments);
        std::vector<Output> outputs;
        for (const char* option : {"--log", "--wire", "--vcd"}) {
            Output out;
            out.option = option;
            out.stored = true;
            outputs.push_back(out);
        }
        std::vector<OutputEstimate> estimates = estimateOutputSizes(s, outputs);
        ASSERT_EQ(estimates.size(), 3u) << c.what;
        for (const OutputEstimate& e : estimates) {
            double written = fileBytes(e.option == "--log" ? log : e.option == "--wire" ? wire : vcd);
            SCOPED_TRACE(std::string(c.what) + ", " + e.option + ": estimated " + std::to_string(e.bytes) +
                         ", written " + std::to_string(written));
            // Erring high where the scenario leaves it open (revision B's
            // trace of a wake-up with the switch off comes to 1.42 times).
            EXPECT_GE(e.bytes, written * 0.9);
            EXPECT_LE(e.bytes, written * 1.5 + 20000);
        }
    }
}

}  // namespace
