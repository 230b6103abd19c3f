// orvane-sim: runs the firmware on the virtual board and prints what it sends
// to the display.
#include <signal.h>
#include <stdio.h>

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
#include "sim/outputs.h"
#include "sim/parse_error.h"
#include "sim/saturation.h"
#include "sim/schedule.h"
#include "virtual_board/virtual_board.h"

namespace {

volatile sig_atomic_t interrupted = 0;

void onInterrupt(int)
{
    interrupted = 1;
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

}  // namespace

int main(int argc, char** argv)
{
    Scenario s;
    std::vector<Output> outputs;
    try {
        s = checkCommandLine(argc, argv);
        if (!s.logPath.empty()) {
            outputs.push_back({"--log", s.logPath});
        }
        if (!s.wirePath.empty()) {
            outputs.push_back({"--wire", s.wirePath});
        }
        for (auto [option, path] : {std::pair{"--screenshot", &s.screenshotPath}, {"--audio", &s.audioPath},
                                    {"--display-log", &s.displayLogPath}}) {
            if (!path->empty()) {
                outputs.push_back({option, *path});
            }
        }
        std::vector<std::string> inputs;
        if (s.events) {
            inputs.push_back(s.events->path());
        }
        if (!s.pulsesPath.empty()) {
            inputs.push_back(s.pulsesPath);
        }
        openOutputs(outputs, inputs);
    } catch (const HelpRequested& help) {
        fputs(help.text.c_str(), stdout);
        return 0;
    } catch (const ParseError& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    }
    auto fileOf = [&outputs](const std::string& option) -> FILE* {
        for (const Output& out : outputs) {
            if (out.option == option) return out.file;
        }
        return nullptr;
    };
    FILE* log = fileOf("--log");
    FILE* wire = fileOf("--wire");
    frontend::FrontEndPlan plan;
    plan.screenshot = fileOf("--screenshot");
    plan.screenshotPath = s.screenshotPath;
    plan.screenshotsDir = s.screenshotsDir;
    plan.every = s.screenshotEvery;
    plan.audio = fileOf("--audio");
    plan.audioPath = s.audioPath;
    plan.displayLog = fileOf("--display-log");
    plan.window = s.window;
    plan.zoom = s.zoom;
    plan.speed = s.speed;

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
    warnIfSaturated(s, s.pulseWidth ? s.pulseWidth : vb::microseconds(25));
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
    // A window is always paced, also when the run has an end.
    bool paced = s.realTime || s.window;
    if (paced) {
        if (log) {
            setvbuf(log, nullptr, _IOLBF, 0);
        }
    }
    if (log) {
        // One line's room, kept from transfer to transfer.
        auto line = std::make_shared<std::string>();
        device->onTransfer([log, line](const vb::Transfer& t) {
            formatLogLine(t, *line);
            fwrite(line->data(), 1, line->size(), log);
        });
    }
    frontend::BoardControls controls(*device, s.detector == Scenario::Detector::Random);
    std::unique_ptr<frontend::FrontEnd> front;
    try {
        front = std::make_unique<frontend::FrontEnd>(plan, controls, s.rate / kCountsPerMicrosievertPerHour, wire);
    } catch (const std::runtime_error& e) {
        fprintf(stderr, "orvane-sim: %s\n", e.what());
        return 2;
    }
    frontend::connectBoard(*device, front->stream(), front->wantsLinkBytes(), front->wantsPins());

    signal(SIGINT, onInterrupt);
    signal(SIGTERM, onInterrupt);
    auto wallStart = std::chrono::steady_clock::now();
    // Paced in steps of 10 ms; a fast run only looks for an interrupt now and then.
    device->onProgress(paced ? vb::milliseconds(10) : vb::seconds(1), [&](vb::Cycles now) {
        if (interrupted) {
            device->requestStop();
            return;
        }
        front->stream().timePassed(now);
        if (paced) {
            // The one place wall-clock time is used: to pace a live run.
            double wallMicroseconds = double(now / (vb::kCoreHz / 1000000)) / s.speed;
            std::this_thread::sleep_until(wallStart + std::chrono::microseconds(int64_t(wallMicroseconds)));
        }
    }, paced);

    vb::RunEnd end;
    try {
        end = device->run();
    } catch (const ParseError& e) {
        // The events file is read again as the run goes: changed since.
        if (log) {
            fflush(log);
        }
        if (wire) {
            fflush(wire);
        }
        fprintf(stderr, "orvane-sim: %s (the file changed during the run)\n", e.what());
        return 2;
    }
    std::string frontEndError = front->finish(device->now());
    std::vector<std::string> frontEndStats = front->statsLines();
    front.reset();
    double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (wire) {
        fclose(wire);
    }
    if (log == stdout) {
        fflush(log);
    } else if (log) {
        fclose(log);
    }

    if (end == vb::RunEnd::NothingToWake) {
        fprintf(stderr, "orvane-sim: the device is in standby and nothing is left to wake it (at %s ms)\n",
                formatMilliseconds(device->now()).c_str());
    }
    if (s.stats) {
        double deviceSeconds = double(device->now()) / double(vb::kCoreHz);
        fprintf(stderr, "device time: %.3f s\n", deviceSeconds);
        fprintf(stderr, "wall time: %.3f s\n", wallSeconds);
        fprintf(stderr, "ratio: %.0f device seconds per wall second\n", wallSeconds > 0 ? deviceSeconds / wallSeconds : 0);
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
    if (!frontEndError.empty()) {
        fprintf(stderr, "orvane-sim: %s\n", frontEndError.c_str());
        return 1;
    }
    return device->faults().empty() ? 0 : 1;
}
