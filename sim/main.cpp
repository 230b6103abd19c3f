// orvane-sim: runs the firmware on the virtual board, or its image on the
// emulated chip, and writes what it sends to the display. `main` is the run's
// steps in order; each step says in its status whether the run goes on.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "sim/device/device.h"
#include "sim/expect/expect_run.h"
#include "sim/outputs/log_format.h"
#include "sim/outputs/outputs.h"
#include "sim/run/board_stream.h"
#include "sim/run/command_line.h"
#include "sim/run/front_end.h"
#include "sim/run/gdb_step.h"
#include "sim/run/image_coverage.h"
#include "sim/run/output_sizes.h"
#include "sim/run/run_outputs.h"
#include "sim/run/run_stats.h"
#include "sim/run/saturation.h"
#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/schedule.h"
#include "sim/trace/gtkw_save.h"
#include "sim/window/run_end.h"
#include "sim/window/speed.h"
#include "virtual_board/virtual_board.h"

namespace {

// The signal that asked the run to stop (SIGINT, SIGTERM or SIGHUP), or 0.
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal)
{
    stopSignal = signal;
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

// A random detector so fast that the input counts less than half of its
// pulses still runs, but says so at the start.
void warnIfSaturated(const Scenario& s, vb::Cycles width)
{
    if (s.detector != Detector::Random) {
        return;
    }
    double highest = std::max(s.rate, s.events ? s.events->highestRate() : 0.0);
    const char* where = highest == s.rate ? "" : " (the highest rate of --events)";
    if (highest > s.silentAbove) {
        fprintf(stderr,
                "orvane-sim: warning: at %.6g pulses per second%s the detector is silent: above %.6g uSv/h "
                "(--detector-saturation) it gives no pulses\n",
                highest, where, s.silentAbove / kCountsPerMicrosievertPerHour);
        return;
    }
    double fraction = fractionCounted(highest, width);
    if (fraction < kSaturatedFraction) {
        fprintf(stderr, "orvane-sim: warning: at %.6g pulses per second%s the input can take only about %.1f %% of them\n",
                highest, where, 100 * fraction);
    }
}

// A step's verdict: nothing to go on with, or the run's exit status.
using Status = std::optional<int>;
constexpr Status kGoOn = std::nullopt;

// One run, filled in step by step.
struct Run {
    Scenario s;
    std::unique_ptr<Device> device;
    std::vector<Output> outputs;
    RunOutputs out;
    bool paced = false;
    std::chrono::steady_clock::time_point wallStart;
    // An output lost stops the run: the others end where it stopped.
    bool stoppedByLoss = false;
    vb::RunEnd end = vb::RunEnd::Stopped;
    std::string inputChanged;
    vb::Cycles endedAt = 0;
    std::string lost;
    std::vector<std::string> frontEndStats;
    double wallSeconds = 0;
    std::vector<emu::LineRange> lines;  // the image's, with --coverage
};

Status readCommandLine(Run& run, int argc, char** argv)
{
    try {
        run.s = checkCommandLine(argc, argv);
    } catch (const HelpRequested& help) {
        fputs(help.text.c_str(), stdout);
        return 0;
    } catch (const ParseError& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        // What the inputs hold is bounded, but the machine may have less.
        fprintf(stderr, "orvane-sim: not enough memory to hold the inputs\n");
        return 2;
    }
    return kGoOn;
}

// The image is an input: read before any output is opened.
Status buildDevice(Run& run)
{
    try {
        run.device = run.s.imagePath.empty() ? virtualBoardDevice() : imageDevice(run.s.imagePath);
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "orvane-sim: --image: %s\n", e.what());
        return 2;
    }
    if (!run.s.coveragePath.empty()) {
        try {
            run.lines = startImageCoverage(run.s.imagePath);
        } catch (const std::runtime_error& e) {
            fprintf(stderr, "orvane-sim: --coverage: %s\n", e.what());
            return 2;
        }
    }
    return kGoOn;
}

// The board as the scenario sets it up, its detector, its events and its end.
Status setUpScenario(Run& run)
{
    const Scenario& s = run.s;
    Device& device = *run.device;
    device.reset();
    device.setCrystal(s.crystal);
    device.recordEdges(false);
    device.keepTransfers(false);
    device.keepWire(false);
    device.setBatteryMillivolts(s.batteryMv);
    device.setCharger(s.charger);
    if (s.pulseWidth) {
        device.setPulseWidth(s.pulseWidth);
    }
    switch (s.detector) {
    case Detector::Random:
        device.setDetectorSilentAbove(s.silentAbove);
        device.setPulseRate(s.rate, s.seed);
        break;
    case Detector::WindowCounts:
        device.setWindowRuns(s.windowRuns);
        break;
    case Detector::ListedPulses:
        device.addPulses(s.pulses);
        break;
    }
    try {
        scheduleEvents(device, s.events);
    } catch (const ParseError& e) {
        fprintf(stderr, "orvane-sim: %s (the file changed after it was checked)\n", e.what());
        return 2;
    }
    if (s.stopAt != vb::kNever) {
        device.stopAt(s.stopAt);
    }
    if (s.cycles) {
        device.stopAfterCycles(s.cycles);
    }
    return kGoOn;
}

// Said once, as the command line is checked, before anything runs.
void warnIfTheDebuggerIsOpen(const Scenario& s)
{
    if (s.gdb && !gdb::onlyThisMachine(*s.gdb)) {
        fprintf(stderr,
                "orvane-sim: warning: --gdb %s is open to the network: whoever reaches it can read and write all "
                "of the device's memory and run or stop it, with no password\n",
                gdb::addressText(*s.gdb).c_str());
    }
}

// --gdb: the port bound before any output is touched; GDB is waited for
// when the image's first instruction is about to run. Wall time held is
// left out of the pacing and of --stats' wall time; the window stays live.
Status attachTheDebugger(Run& run)
{
    if (!run.s.gdb) {
        return kGoOn;
    }
    auto heldSince = std::make_shared<std::chrono::steady_clock::time_point>();
    emu::EmulatedChipTarget::Hooks hooks;
    hooks.deviceTime = [&run] { return formatMilliseconds(run.device->now()) + " ms of device time"; };
    hooks.statistics = [&run] {
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.wallStart).count();
        return runStatistics(*run.device, run.device->now(), wall, run.out.front->statsLines());
    };
    hooks.heldChanged = [&run, heldSince](bool held) {
        // The window says "halted"; its pacing goes on without catching up.
        run.out.front->setHalted(held);
        if (held) {
            *heldSince = std::chrono::steady_clock::now();
        } else {
            run.wallStart += std::chrono::steady_clock::now() - *heldSince;
        }
    };
    hooks.whileHeld = [&run] {
        run.out.front->serveWindow();
        return stopSignal == 0;
    };
    hooks.killed = [&run] {
        vb::Cycles at = run.device->now();
        std::string lost = run.out.finish(at);
        fprintf(stderr, "orvane-sim: killed from the debugger at %s ms of device time\n", formatMilliseconds(at).c_str());
        if (!lost.empty()) {
            fprintf(stderr, "orvane-sim: %s\n", lost.c_str());
        }
        _exit(1);
    };
    // Going back replays the device, not what is around it: a window would
    // show and take keys at the furthest point, and coverage count twice.
    if (run.s.window) {
        hooks.noGoingBack = "a run with --window does not go back (the window shows the device as it is now)";
    } else if (!run.s.coveragePath.empty()) {
        hooks.noGoingBack = "a run with --coverage does not go back (replayed instructions would count twice)";
    }
    try {
        attachGdbServer(*run.s.gdb, std::move(hooks));
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "orvane-sim: --gdb: %s\n", e.what());
        return 2;
    }
    return kGoOn;
}

FrontEndPlan frontEndPlanOf(const Scenario& s)
{
    FrontEndPlan plan;
    plan.screenshotPath = s.screenshotPath;
    plan.screenshotsDir = s.screenshotsDir;
    plan.every = s.screenshotEvery;
    plan.nameDigits = screenshotNameDigits(s);
    plan.audioPath = s.audioPath;
    plan.audioKind = wavKindFor(s.stopAt != vb::kNever ? leastRunSeconds(s) : 0);
    plan.displayLog = !s.displayLogPath.empty();
    plan.window = s.window;
    plan.zoom = s.zoom;
    plan.speed = s.speed;
    // A window is always paced, also when the run has an end.
    plan.paced = s.realTime || s.window;
    plan.stopAsked = [] { return stopSignal != 0; };
    return plan;
}

// Every output and the window are opened, and checked, before any file is
// emptied: if one cannot be, none is touched.
Status openEveryOutput(Run& run, BoardControls& controls)
{
    run.outputs = outputsOf(run.s);
    std::vector<Input> inputs = inputsOf(run.s);
    addExpectationFiles(run.outputs, inputs);
    try {
        openOutputs(run.outputs, inputs, run.s.screenshotsDir);
        checkOutputSizes(run.s, run.outputs);
        try {
            run.out.front = std::make_unique<FrontEnd>(frontEndPlanOf(run.s), controls);
        } catch (const std::runtime_error& e) {
            throw ParseError(e.what());
        }
        commitOutputs(run.outputs);
    } catch (const ParseError& e) {
        abandonOutputs(run.outputs);
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    }
    RunOutputs& out = run.out;
    out.log = outputFileOf(run.outputs, "--log");
    out.wire = outputFileOf(run.outputs, "--wire");
    out.displayLog = outputFileOf(run.outputs, "--display-log");
    out.vcd = outputFileOf(run.outputs, "--vcd");
    out.coverage = outputFileOf(run.outputs, "--coverage");
    if (out.vcd) {
        out.trace = std::make_unique<VcdTrace>(*out.vcd, run.s.vcdWires, run.s.charger == vb::Charger::Finished);
    }
    out.vcdSave = outputFileOf(run.outputs, "--vcd-gtkw");
    if (out.vcdSave) {
        // The trace exists by now: its absolute name, as GTKWave looks for it.
        char* trace = realpath(run.s.vcdPath.c_str(), nullptr);
        out.vcdSave->write(gtkwSaveText(trace ? trace : run.s.vcdPath, run.s.vcdWires));
        free(trace);
    }
    try {
        out.front->open({fileOf(run.outputs, "--screenshot"), fileOf(run.outputs, "--audio"), out.displayLog.get(),
                         out.wire.get()});
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        out.finish(run.device->now());
        return 1;
    }
    return kGoOn;
}

// The log, the front end and the pin trace hear the board from here on.
void connectOutputs(Run& run)
{
    // A window is always paced, also when the run has an end.
    run.paced = run.s.realTime || run.s.window;
    if (run.paced && run.out.log) {
        setvbuf(run.out.log->file(), nullptr, _IOLBF, 0);
    }
    if (run.out.log) {
        // One line's room, kept from transfer to transfer.
        auto line = std::make_shared<std::string>();
        run.device->onTransfer([log = run.out.log.get(), line](const vb::Transfer& t) {
            formatLogLine(t, *line);
            log->write(line->data(), line->size());
        });
    }
    FrontEnd& front = *run.out.front;
    connectBoard(*run.device, front.stream(), front.wantsLinkBytes(), front.wantsPins(),
                           run.out.trace.get());
}

// What ends a run from outside it: the window's display lost in the middle
// of a call into it (the outputs finished there), and the stop signals.
void handleEndings(Run& run)
{
    setRunEnding([&run](const std::string& why) {
        run.out.front->abandonWindow();
        vb::Cycles at = run.device->now();
        std::string lost = run.out.finish(at);
        fprintf(stderr, "orvane-sim: %s (at %s ms)\n", why.c_str(), formatMilliseconds(at).c_str());
        if (!lost.empty()) {
            fprintf(stderr, "orvane-sim: %s\n", lost.c_str());
        }
        _exit(1);
    });
    for (int stopping : {SIGINT, SIGTERM, SIGHUP}) {
        signal(stopping, onStopSignal);
    }
}

// Paced in steps of 10 ms, shorter at slow speeds (the window's keys are
// looked at every step); a fast run looks for a stop every 100 ms of device
// time, a fraction of a second of wall time even for the emulated chip in a
// saturating field.
constexpr vb::Cycles kUnpacedStep = vb::milliseconds(100);

void paceTheRun(Run& run)
{
    run.wallStart = std::chrono::steady_clock::now();
    run.device->onProgress(run.paced ? pacedStep(run.s.speed) : kUnpacedStep, [&run](vb::Cycles now) {
        if (stopSignal) {
            run.device->requestStop();
            return;
        }
        if (!run.out.problem().empty()) {
            run.stoppedByLoss = true;
            run.device->requestStop();
            return;
        }
        run.out.front->stream().timePassed(now);
        // Sleeps until the wall clock reaches `now` (paced runs only).
        run.out.front->pace(now);
    }, run.paced);
}

void runToItsEnd(Run& run)
{
    try {
        run.end = run.device->run();
    } catch (const ParseError& e) {
        // The events file is read again as the run goes: changed since.
        run.inputChanged = std::string(e.what()) + " (the file changed during the run; the outputs end there)";
    }
    run.endedAt = run.device->now();
    setRunEnding(nullptr);
    if (run.out.coverage) {
        // What ran up to the end, however the run ended.
        run.out.coverage->write(imageCoverageSoFar(run.lines));
    }
    run.lost = run.out.finish(run.endedAt);
    run.frontEndStats = run.out.front->statsLines();
    run.out.front.reset();
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - run.wallStart).count();
}

// The run's end on standard error, and its status.
int reportTheEnd(Run& run)
{
    Device& device = *run.device;
    if (run.end == vb::RunEnd::NothingToWake) {
        fprintf(stderr, "orvane-sim: the device is in standby and nothing is left to wake it (at %s ms)\n",
                formatMilliseconds(run.endedAt).c_str());
    }
    if (run.s.stats) {
        fputs(runStatistics(device, run.endedAt, run.wallSeconds, run.frontEndStats).c_str(), stderr);
    }
    // Whatever the hardware would not have honoured, or a count that did not
    // fit its window, must not pass unnoticed.
    for (const std::string& f : device.faults()) {
        fprintf(stderr, "orvane-sim: board fault: %s\n", f.c_str());
    }
    if (!run.lost.empty()) {
        fprintf(stderr, "orvane-sim: %s%s\n", run.lost.c_str(),
                run.stoppedByLoss ? ("; the run stopped there (at " + formatMilliseconds(run.endedAt) + " ms)").c_str()
                                  : "");
    }
    if (!run.inputChanged.empty()) {
        fprintf(stderr, "orvane-sim: %s\n", run.inputChanged.c_str());
    }
    if (!run.lost.empty() || !run.inputChanged.empty() || !device.faults().empty()) {
        return 1;
    }
    if (stopSignal) {
        // Cut short: every output holds the run up to here, and the status
        // says it did not reach its end, as a shell reports such a stop.
        fprintf(stderr, "orvane-sim: stopped by %s at %s ms of device time\n", signalName(stopSignal),
                formatMilliseconds(run.endedAt).c_str());
        return 128 + stopSignal;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    guardStandardStreams();
    // A reader gone away (`| head`) is a write error of that output: the run
    // stops and ends every other output properly.
    signal(SIGPIPE, SIG_IGN);
    Run run;
    takeExpectLines();
    if (Status done = readCommandLine(run, argc, argv)) return *done;
    warnIfTheDebuggerIsOpen(run.s);
    if (Status done = buildDevice(run)) return *done;
    if (Status done = setUpScenario(run)) return *done;
    watchExpectations(run.device, run.s.charger == vb::Charger::Finished, [] { return stopSignal != 0; });
    if (Status done = attachTheDebugger(run)) return *done;
    BoardControls controls(*run.device);
    if (Status done = openEveryOutput(run, controls)) return *done;
    warnIfSaturated(run.s, run.s.pulseWidth ? run.s.pulseWidth : vb::microseconds(25));
    connectOutputs(run);
    handleEndings(run);
    paceTheRun(run);
    runToItsEnd(run);
    int status = withExpectationsVerdict(reportTheEnd(run));
    // GDB hears how the run ended, as its shell would.
    endGdbServer(status, stopSignal && status == 128 + stopSignal ? int(stopSignal) : 0);
    return status;
}
