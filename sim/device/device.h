// What orvane-sim runs: the firmware on its virtual board, or the chip image
// on the emulated STM32L151 (--image). Both take the same scenario and give
// the same records; the simulator drives whichever it was given through
// this one interface.
#pragma once

#include <math.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulated_chip/crystal.h"
#include "virtual_board/virtual_board.h"

// What a run's detector is given: random pulses at a rate, exact counts per
// counting window, or listed pulse times.
enum class Detector : uint8_t { Random, WindowCounts, ListedPulses };

// What a run's detector is given, and the inputs a person can change, as
// last set by whoever set them (the command line, an events file, the live
// window): a window's controls start from these, not from its own idea.
// A device given no detector yet reads as random pulses at no rate.
struct DeviceInputs {
    Detector detector = Detector::Random;
    bool powerSwitch = true;
    double pulseRate = 0;  // a random detector's pulses per second
    double silentAbove = HUGE_VAL;  // a random rate above it gives no pulses
    bool detectorSilent() const { return pulseRate > silentAbove; }
    // What the backend's detector is given.
    double pulsesGiven() const { return detectorSilent() ? 0 : pulseRate; }
};

// The firmware's own state, read from its memory (the virtual board's
// globals, the chip's RAM at the image's symbols): what a status line says
// besides the screen. In standby the memory is not the firmware's.
struct FirmwareState {
    // The firmware has begun since the last reset: until then the rest is
    // not its state yet (memory not set up, nothing run).
    bool started = true;
    bool muted = false;
    bool screenOn = true;
    bool standby = false;
};

class Device {
public:
    virtual ~Device() = default;
    virtual void reset() = 0;
    // The 8 MHz crystal (--crystal ok, missing or late:N), in the emulated
    // chip's terms; the virtual board's are made from them.
    virtual void setCrystal(emu::Crystal crystal) = 0;
    virtual void recordEdges(bool on) = 0;
    virtual void keepTransfers(bool on) = 0;
    virtual void keepWire(bool on) = 0;
    virtual void setBatteryMillivolts(uint16_t millivolts) = 0;
    virtual void setCharger(vb::Charger state) = 0;
    virtual void setPulseWidth(vb::Cycles width) = 0;
    // A detector that falls silent in an extreme field (its tube no longer
    // makes pulses) rather than holding the input low: a random rate set
    // above `rate` pulses per second, from now on, gives none at all. Both
    // backends take it alike.
    virtual void setDetectorSilentAbove(double rate) = 0;
    virtual void setPulseRate(double rate, uint64_t seed) = 0;
    virtual void changePulseRate(double rate) = 0;
    virtual void setWindowRuns(const std::vector<vb::WindowRun>& runs) = 0;
    virtual void addPulses(const std::vector<vb::Cycles>& times) = 0;
    virtual void at(vb::Cycles t, std::function<void()> action) = 0;
    virtual void setKey(vb::Key key, bool down) = 0;
    virtual void setPowerSwitch(bool on) = 0;
    virtual void wakeUp() = 0;
    virtual void stopAt(vb::Cycles t) = 0;
    virtual void stopAfterCycles(uint32_t n) = 0;
    virtual void onTransfer(std::function<void(const vb::Transfer&)> listener) = 0;
    virtual void onWireByte(std::function<void(vb::Cycles, uint8_t)> listener) = 0;
    virtual void onPinChange(std::function<void(const vb::Edge&)> listener) = 0;
    // The probes of --vcd (vb::onProbe); a backend without them reports none.
    virtual void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)>) {}
    virtual void onProgress(vb::Cycles interval, std::function<void(vb::Cycles)> listener, bool live) = 0;
    virtual void requestStop() = 0;
    virtual vb::RunEnd run() = 0;
    virtual vb::Cycles now() = 0;
    virtual uint32_t completedCycles() = 0;
    virtual uint32_t standbyEntries() = 0;
    virtual uint32_t powerOns() = 0;
    virtual uint64_t pulsesCounted() = 0;
    virtual uint64_t pulsesEmitted() = 0;
    virtual const std::vector<std::string>& faults() = 0;
    virtual const DeviceInputs& inputs() const = 0;
    // For a status line (the window's); one that cannot read it says none.
    virtual FirmwareState firmwareState() { return {}; }
    // Further figures of --stats, one line each ("" for none).
    virtual std::vector<std::string> statsLines() { return {}; }
};

std::unique_ptr<Device> virtualBoardDevice();
// Loads the image; throws std::runtime_error with a one-line reason.
std::unique_ptr<Device> imageDevice(const std::string& elfPath);
