// orvane-sim: runs the firmware on the virtual board and prints what it sends
// to the display.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sim/board_stream.h"
#include "sim/command_line.h"
#include "sim/device.h"
#include "sim/front_end.h"
#include "sim/input_ranges.h"
#include "sim/log_format.h"
#include "sim/output_sizes.h"
#include "sim/outputs.h"
#include "sim/parse_error.h"
#include "sim/run_end.h"
#include "sim/saturation.h"
#include "sim/schedule.h"
#include "sim/speed.h"
#include "sim/vcd_trace.h"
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
    if (s.detector != Scenario::Detector::Random) {
        return;
    }
    double highest = std::max(s.rate, s.events ? s.events->highestRate() : 0.0);
    double fraction = fractionCounted(highest, width);
    if (fraction < kSaturatedFraction) {
        fprintf(stderr, "orvane-sim: warning: at %.6g pulses per second%s the input can take only about %.1f %% of them\n",
                highest, highest == s.rate ? "" : " (the highest rate of --events)", 100 * fraction);
    }
}

std::vector<Output> outputsOf(const Scenario& s)
{
    std::vector<Output> outputs;
    for (auto [option, path] : {std::pair{"--log", &s.logPath}, {"--wire", &s.wirePath},
                                {"--screenshot", &s.screenshotPath}, {"--audio", &s.audioPath},
                                {"--display-log", &s.displayLogPath}, {"--vcd", &s.vcdPath}}) {
        if (!path->empty()) {
            Output out;
            out.option = option;
            out.path = *path;
            out.needsSeek = out.option == "--audio";
            outputs.push_back(out);
        }
    }
    return outputs;
}

std::vector<Input> inputsOf(const Scenario& s)
{
    std::vector<Input> inputs;
    if (s.events) {
        inputs.push_back({"--events", s.events->path()});
    }
    if (!s.pulsesPath.empty()) {
        inputs.push_back({"--pulses", s.pulsesPath});
    }
    if (!s.imagePath.empty()) {
        inputs.push_back({"--image", s.imagePath});
    }
    return inputs;
}

FILE* fileOf(const std::vector<Output>& outputs, const std::string& option)
{
    for (const Output& out : outputs) {
        if (out.option == option) return out.file;
    }
    return nullptr;
}

std::unique_ptr<OutputFile> outputFileOf(const std::vector<Output>& outputs, const std::string& option)
{
    for (const Output& out : outputs) {
        if (out.option == option) return std::make_unique<OutputFile>(out.option, out.path, out.file);
    }
    return nullptr;
}

// Seconds in a screenshot's name: as many digits as the run's last second
// needs, at least six; a run without a known end may reach the longest --for.
int screenshotNameDigits(const Scenario& s)
{
    uint64_t last = s.stopAt != vb::kNever ? s.stopAt / vb::kCoreHz : kMaxDays * 86400;
    int digits = 1;
    for (uint64_t n = last; n >= 10; n /= 10) digits++;
    return std::max(6, digits);
}

// Everything the run writes as it goes, and how it all ends.
struct RunOutputs {
    std::unique_ptr<OutputFile> log, wire, displayLog, vcd;
    std::unique_ptr<VcdTrace> trace;
    std::unique_ptr<frontend::FrontEnd> front;

    // The first output lost so far, or "".
    std::string problem() const
    {
        for (const OutputFile* f : {log.get(), wire.get(), displayLog.get(), vcd.get()}) {
            if (f && !f->ok()) return f->problem();
        }
        return front ? front->problem() : "";
    }
    // Ends every output at `t`; the first one lost, or "".
    std::string finish(vb::Cycles t)
    {
        std::string first = front->finish(t);
        if (trace) {
            trace->finish(t);
        }
        for (OutputFile* f : {wire.get(), displayLog.get(), log.get(), vcd.get()}) {
            std::string lost = f ? f->close() : "";
            if (first.empty()) first = lost;
        }
        return first;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    guardStandardStreams();
    // A reader gone away (`| head`) is a write error of that output: the run
    // stops and ends every other output properly.
    signal(SIGPIPE, SIG_IGN);
    Scenario s;
    try {
        s = checkCommandLine(argc, argv);
    } catch (const HelpRequested& help) {
        fputs(help.text.c_str(), stdout);
        return 0;
    } catch (const ParseError& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    }

    // The image is an input: read before any output is opened.
    std::unique_ptr<Device> device;
    try {
        device = s.imagePath.empty() ? virtualBoardDevice() : imageDevice(s.imagePath);
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "orvane-sim: --image: %s\n", e.what());
        return 2;
    }
    device->reset();
    device->setCrystal(s.crystal);
    device->recordEdges(false);
    device->keepTransfers(false);
    device->keepWire(false);
    device->setBatteryMillivolts(s.batteryMv);
    device->setCharger(s.charger);
    if (s.pulseWidth) {
        device->setPulseWidth(s.pulseWidth);
    }
    switch (s.detector) {
    case Scenario::Detector::Random:
        device->setPulseRate(s.rate, s.seed);
        break;
    case Scenario::Detector::Windows:
        device->setWindowRuns(s.windowRuns);
        break;
    case Scenario::Detector::Listed:
        device->addPulses(s.pulses);
        break;
    }
    try {
        scheduleEvents(*device, s.events);
    } catch (const ParseError& e) {
        fprintf(stderr, "orvane-sim: %s (the file changed after it was checked)\n", e.what());
        return 2;
    }
    if (s.stopAt != vb::kNever) {
        device->stopAt(s.stopAt);
    }
    if (s.cycles) {
        device->stopAfterCycles(s.cycles);
    }

    frontend::FrontEndPlan plan;
    plan.screenshotPath = s.screenshotPath;
    plan.screenshotsDir = s.screenshotsDir;
    plan.every = s.screenshotEvery;
    plan.nameDigits = screenshotNameDigits(s);
    plan.audioPath = s.audioPath;
    plan.audioKind = frontend::wavKindFor(s.stopAt != vb::kNever ? leastRunSeconds(s) : 0);
    plan.displayLog = !s.displayLogPath.empty();
    plan.window = s.window;
    plan.zoom = s.zoom;
    plan.speed = s.speed;
    frontend::BoardControls controls(*device);
    RunOutputs run;
    std::vector<Output> outputs = outputsOf(s);
    try {
        openOutputs(outputs, inputsOf(s), s.screenshotsDir);
        checkOutputSizes(s, outputs);
        // The window too opens before any file is emptied.
        try {
            run.front = std::make_unique<frontend::FrontEnd>(plan, controls);
        } catch (const std::runtime_error& e) {
            throw ParseError(e.what());
        }
        commitOutputs(outputs);
    } catch (const ParseError& e) {
        abandonOutputs(outputs);
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    }
    run.log = outputFileOf(outputs, "--log");
    run.wire = outputFileOf(outputs, "--wire");
    run.displayLog = outputFileOf(outputs, "--display-log");
    run.vcd = outputFileOf(outputs, "--vcd");
    if (run.vcd) {
        run.trace = std::make_unique<VcdTrace>(*run.vcd, s.vcdWires, s.charger == vb::Charger::Finished);
    }
    try {
        run.front->open({fileOf(outputs, "--screenshot"), fileOf(outputs, "--audio"), run.displayLog.get(),
                         run.wire.get()});
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        run.finish(device->now());
        return 1;
    }
    warnIfSaturated(s, s.pulseWidth ? s.pulseWidth : vb::microseconds(25));

    // A window is always paced, also when the run has an end.
    bool paced = s.realTime || s.window;
    if (paced && run.log) {
        setvbuf(run.log->file(), nullptr, _IOLBF, 0);
    }
    if (run.log) {
        // One line's room, kept from transfer to transfer.
        auto line = std::make_shared<std::string>();
        device->onTransfer([log = run.log.get(), line](const vb::Transfer& t) {
            formatLogLine(t, *line);
            log->write(line->data(), line->size());
        });
    }
    frontend::FrontEnd& front = *run.front;
    frontend::connectBoard(*device, front.stream(), front.wantsLinkBytes(), front.wantsPins(), run.trace.get());

    // The window's display lost in the middle of a call into it: the run
    // ends there, its outputs finished.
    frontend::setRunEnding([&](const std::string& why) {
        run.front->abandonWindow();
        vb::Cycles at = device->now();
        std::string lost = run.finish(at);
        fprintf(stderr, "orvane-sim: %s (at %s ms)\n", why.c_str(), formatMilliseconds(at).c_str());
        if (!lost.empty()) {
            fprintf(stderr, "orvane-sim: %s\n", lost.c_str());
        }
        _exit(1);
    });
    for (int stopping : {SIGINT, SIGTERM, SIGHUP}) {
        signal(stopping, onStopSignal);
    }
    auto wallStart = std::chrono::steady_clock::now();
    // An output lost stops the run: the others end where it stopped.
    bool stoppedByLoss = false;
    // Paced in steps of 10 ms, shorter at slow speeds (the window's keys are
    // looked at every step); a fast run only looks for an interrupt now and then.
    device->onProgress(paced ? pacedStep(s.speed) : vb::seconds(1), [&](vb::Cycles now) {
        if (stopSignal) {
            device->requestStop();
            return;
        }
        if (!run.problem().empty()) {
            stoppedByLoss = true;
            device->requestStop();
            return;
        }
        front.stream().timePassed(now);
        if (paced) {
            // The one place wall-clock time is used: to pace a live run.
            double wallMicroseconds = double(now / (vb::kCoreHz / 1000000)) / s.speed;
            std::this_thread::sleep_until(wallStart + std::chrono::microseconds(int64_t(wallMicroseconds)));
        }
    }, paced);

    vb::RunEnd end = vb::RunEnd::Stopped;
    std::string inputChanged;
    try {
        end = device->run();
    } catch (const ParseError& e) {
        // The events file is read again as the run goes: changed since.
        inputChanged = std::string(e.what()) + " (the file changed during the run; the outputs end there)";
    }
    vb::Cycles endedAt = device->now();
    frontend::setRunEnding(nullptr);
    std::string lost = run.finish(endedAt);
    std::vector<std::string> frontEndStats = front.statsLines();
    run.front.reset();
    double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();

    if (end == vb::RunEnd::NothingToWake) {
        fprintf(stderr, "orvane-sim: the device is in standby and nothing is left to wake it (at %s ms)\n",
                formatMilliseconds(endedAt).c_str());
    }
    if (s.stats) {
        double deviceSeconds = double(endedAt) / double(vb::kCoreHz);
        fprintf(stderr, "device time: %.3f s\n", deviceSeconds);
        fprintf(stderr, "wall time: %.3f s\n", wallSeconds);
        fprintf(stderr, "ratio: %s device seconds per wall second\n",
                formatFigure(wallSeconds > 0 ? deviceSeconds / wallSeconds : 0).c_str());
        fprintf(stderr, "cycles: %u\n", device->completedCycles());
        uint64_t counted = device->pulsesCounted();
        uint64_t emitted = device->pulsesEmitted();
        fprintf(stderr, "pulses counted: %llu of %llu", (unsigned long long)counted, (unsigned long long)emitted);
        if (emitted > 0) {
            fprintf(stderr, " (%.1f %%)", 100.0 * double(counted) / double(emitted));
        }
        fputc('\n', stderr);
        for (const std::string& line : frontEndStats) {
            fprintf(stderr, "%s\n", line.c_str());
        }
        for (const std::string& line : device->statsLines()) {
            fprintf(stderr, "%s\n", line.c_str());
        }
    }
    // Whatever the hardware would not have honoured, or a count that did not
    // fit its window, must not pass unnoticed.
    for (const std::string& f : device->faults()) {
        fprintf(stderr, "orvane-sim: board fault: %s\n", f.c_str());
    }
    if (!lost.empty()) {
        fprintf(stderr, "orvane-sim: %s%s\n", lost.c_str(),
                stoppedByLoss ? ("; the run stopped there (at " + formatMilliseconds(endedAt) + " ms)").c_str() : "");
    }
    if (!inputChanged.empty()) {
        fprintf(stderr, "orvane-sim: %s\n", inputChanged.c_str());
    }
    if (!lost.empty() || !inputChanged.empty() || !device->faults().empty()) {
        return 1;
    }
    if (stopSignal) {
        // Cut short: every output holds the run up to here, and the status
        // says it did not reach its end, as a shell reports such a stop.
        fprintf(stderr, "orvane-sim: stopped by %s at %s ms of device time\n", signalName(stopSignal),
                formatMilliseconds(endedAt).c_str());
        return 128 + stopSignal;
    }
    return 0;
}
