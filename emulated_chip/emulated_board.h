// The emulated board: the chip image (orvane.elf) run on an emulated
// STM32L151 (a Cortex-M3 on Unicorn, with register-level models of the
// peripherals it uses), inside the same surroundings as the virtual board:
// detector, keys, switch, wake-up pin, battery, charger, scheduled actions.
// One board per process, driven like the virtual board (vb::).
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "emulated_chip/crystal.h"
#include "virtual_board/virtual_board.h"

namespace emu {

// Loads the image (once per process; throws std::runtime_error with a
// one-line reason when the file is no usable image).
void load(const std::string& elfPath);

// A fresh board, as vb::reset(): switch on, 3900 mV, not charging, crystal
// ok, nothing recorded, time 0.
void reset();
void setCrystal(Crystal crystal);

// The scenario, as on the virtual board. Times are in the board's 32 MHz
// cycles (vb::Cycles), whatever clock the image runs on.
void stopAt(vb::Cycles t);
void stopAfterCycles(uint32_t n);
void at(vb::Cycles t, std::function<void()> action);
void setKey(vb::Key key, bool down);
void setPowerSwitch(bool on);
void wakeUp();
void setBatteryMillivolts(uint16_t millivolts);
void setCharger(vb::Charger state);
void setPulseWidth(vb::Cycles width);
void setPulseRate(double rate, uint64_t seed);
void changePulseRate(double rate);
void addPulses(const std::vector<vb::Cycles>& times);
void setWindowCounts(const std::vector<uint32_t>& counts);
void setWindowRuns(const std::vector<vb::WindowRun>& runs);

void recordEdges(bool on);
void keepTransfers(bool on);
void keepWire(bool on);
void onPinChange(std::function<void(const vb::Edge&)> listener);
// The probes of vb::onProbe; a handler runs from its exception entry to its return.
void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)> listener);
void onTransfer(std::function<void(const vb::Transfer&)> listener);
void onWireByte(std::function<void(vb::Cycles, uint8_t)> listener);
// `live`: a person may change the inputs, so a device in standby with
// nothing scheduled to wake it sleeps on instead of ending the run.
void onProgress(vb::Cycles interval, std::function<void(vb::Cycles)> listener, bool live = false);
void requestStop();

// Runs from power-on until a stop condition, a fatal board fault (HardFault,
// interrupt storm), or standby with nothing left to wake the device.
vb::RunEnd run();

vb::Cycles now();
const std::vector<vb::Transfer>& transfers();
const std::vector<vb::Edge>& edges();
const std::vector<uint8_t>& wire();
uint32_t completedCycles();
uint32_t powerOns();
// The core has begun an instruction since its last reset (a power-on, a
// wake-up's or a debugger's): false while it is held at the reset vector.
bool startedSinceReset();
uint32_t standbyEntries();
uint64_t pulsesEmitted();
uint64_t pulsesCounted();
// Each names what the chip would not have honoured, with the PC and the
// function it was in.
const std::vector<std::string>& faults();

// Coverage of the image: from now on, count each instruction of flash as
// it begins (`on` false: stop counting and forget). Delay's countdown and
// the polls skipped in one step count as one pass of their loop.
void recordCoverage(bool on);
struct InstructionRun {
    uint32_t address;  // in flash, whatever alias it ran at
    uint64_t times;
};
// Every instruction begun since recordCoverage(true), in address order.
std::vector<InstructionRun> instructionsRun();

// ---- for tests and figures
// Loops skipped in one step (Delay's countdown, and polls of a flag that
// cannot change before the next event); both on by default.
void setLoopSkipping(bool delayLoop, bool pollLoops);
// Calls `action` each time execution reaches `address` (before the
// instruction there runs). reset() removes these.
void atAddress(uint32_t address, std::function<void()> action);
// The instructions of a function that store to a global variable, found in
// its code: a literal load of the variable's address, then a store through it.
std::vector<uint32_t> storesTo(const std::string& function, const std::string& variable);
// The TIM4 update flag set now, as if the timer had just overflowed.
void raiseTimerUpdate();
// A peripheral register written from outside the core (no PC, no time).
void writeRegister(uint32_t address, uint32_t value);
uint32_t readRegisterDirect(uint32_t address);
// Core registers 0..12, 13 SP, 14 LR, 15 PC.
uint32_t coreRegister(int n);
void setCoreRegister(int n, uint32_t value);
uint32_t symbolAddress(const std::string& name);
uint32_t symbolSize(const std::string& name);
uint32_t readMemory(uint32_t address, unsigned size);
void writeMemory(uint32_t address, unsigned size, uint32_t value);

struct HandlerFigures {
    uint64_t runs = 0;
    uint64_t minCycles = 0, maxCycles = 0;  // first instruction to return, core cycles
};
struct Figures {
    uint32_t stackBlockBytes = 0;
    uint32_t stackHighWaterBytes = 0;  // deepest use seen, from the painted stack
    HandlerFigures tick, pulse;
    uint64_t nestedEntries = 0;  // interrupts taken while a handler ran
    uint64_t loopPasses = 0;
    double loopPassMinMs = 0, loopPassMaxMs = 0;  // between two key scans
    uint64_t instructions = 0;                    // approximate: blocks' sizes
    uint64_t delayLoopsSkipped = 0, pollLoopsSkipped = 0;
};
Figures figures();

}  // namespace emu
