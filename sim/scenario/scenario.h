// Everything a run needs, as the command line's checks leave it: each room's
// options (its *_options.cpp) fill in their part.
#pragma once

#include <math.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gdb_server/tcp.h"
#include "sim/device/device.h"
#include "sim/scenario/inputs.h"
#include "virtual_board/virtual_board.h"

struct Scenario {
    vb::Cycles stopAt = vb::kNever;
    uint32_t cycles = 0;
    bool realTime = false;
    // Random pulses at `rate` per second, window counts, or listed pulses.
    Detector detector = Detector::Random;
    double rate = 0;
    double silentAbove = HUGE_VAL;  // --detector-saturation silent: no pulses above this rate
    uint64_t seed = 1;
    std::vector<vb::WindowRun> windowRuns;
    std::vector<vb::Cycles> pulses;
    vb::Cycles pulseWidth = 0;  // 0: the board's default
    uint16_t batteryMv = 3900;
    vb::Charger charger = vb::Charger::NotCharging;
    std::shared_ptr<EventsFile> events;  // none if not given
    std::string pulsesPath;              // the pulse file read, if any
    // Outputs, opened only once all of the above is checked.
    std::string logPath = "-";  // empty: none (without --log: with --window)
    std::string wirePath;  // empty: none
    std::string vcdPath;   // the pin trace; empty: none
    std::vector<size_t> vcdWires;  // its wires (sim/scenario/vcd_pins.h)
    std::string vcdSavePath;       // a GTKWave save file for it; empty: none
    bool stats = false;
    bool largeOutputs = false;  // outputs estimated above the size limit allowed
    // The chip image to run on the emulated chip instead of the virtual board.
    std::string imagePath;  // empty: the virtual board
    emu::Crystal crystal;
    std::optional<gdb::ListenAddress> gdb;  // --gdb: where to wait for the debugger
    std::string coveragePath;  // --coverage: the image's lines that ran; empty: none
    // Front ends. Paths are empty when not asked for.
    std::string screenshotPath;   // PNG at the end
    std::string screenshotsDir;   // one PNG per screenshotEvery
    vb::Cycles screenshotEvery = 0;
    std::string audioPath;        // WAV of the beeper
    std::string displayLogPath;   // the display's answers, "-" for standard output
    bool window = false;          // a live window; always paced
    int zoom = 0;                 // 0: the largest that fits the screen
    double speed = 1;             // device seconds per wall second of a paced run
};
