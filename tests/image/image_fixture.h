// Runs a scenario on the virtual board and on the chip image under the
// emulated STM32L151, and gathers what the differential tests compare.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulated_chip/emulated_board.h"
#include "sim/device/device.h"

struct Outcome {
    std::vector<vb::Transfer> transfers;
    uint64_t beeperEdges = 0;
    // Beeps: trains of at least ten beeper edges less than 2 ms apart. A
    // pulse's click is one or two edges, inside a train when it comes
    // during a beep, so the count does not depend on where clicks fall.
    uint32_t beeps = 0;
    uint32_t standbys = 0, powerOns = 0, cycles = 0;
    uint64_t counted = 0, emitted = 0;
    vb::Cycles end = 0;
    std::vector<std::string> faults;
};

inline Device& virtualBoard()
{
    static std::unique_ptr<Device> device = virtualBoardDevice();
    return *device;
}

inline Device& image()
{
    static std::unique_ptr<Device> device = imageDevice(ORVANE_IMAGE);
    return *device;
}

// A fresh board of the kind given, set up by `setup`, run to its end.
inline Outcome runOn(Device& device, const std::function<void(Device&)>& setup)
{
    Outcome o;
    device.reset();
    device.recordEdges(false);
    device.keepTransfers(false);
    device.keepWire(false);
    device.onTransfer([&o](const vb::Transfer& t) { o.transfers.push_back(t); });
    vb::Cycles lastEdge = 0;
    uint32_t train = 0;
    auto endTrain = [&o, &train] {
        if (train >= 10) o.beeps++;
        train = 0;
    };
    device.onPinChange([&](const vb::Edge& e) {
        if (e.port != 'B' || e.pin != 3) return;
        o.beeperEdges++;
        if (train > 0 && e.time - lastEdge >= vb::milliseconds(2)) endTrain();
        train++;
        lastEdge = e.time;
    });
    device.onWireByte(nullptr);
    setup(device);
    device.run();
    endTrain();
    device.onTransfer(nullptr);
    device.onPinChange(nullptr);
    o.standbys = device.standbyEntries();
    o.powerOns = device.powerOns();
    o.cycles = device.completedCycles();
    o.counted = device.pulsesCounted();
    o.emitted = device.pulsesEmitted();
    o.end = device.now();
    o.faults = device.faults();
    return o;
}

// How far the image's commands lie from the virtual board's, in ms.
struct Offsets {
    double largestMs = 0, meanMs = 0;
};

inline Offsets offsetsBetween(const Outcome& board, const Outcome& chip)
{
    Offsets off;
    size_t n = std::min(board.transfers.size(), chip.transfers.size());
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        double ms = (double(chip.transfers[i].time) - double(board.transfers[i].time)) / 32000.0;
        sum += ms;
        off.largestMs = std::max(off.largestMs, std::abs(ms));
    }
    off.meanMs = n ? sum / double(n) : 0;
    return off;
}

// The display's view: each transfer's bytes and kind, without times.
inline std::vector<std::string> contents(const Outcome& o)
{
    std::vector<std::string> out;
    for (const vb::Transfer& t : o.transfers) {
        out.push_back((t.raw ? "raw " : "") + t.bytes);
    }
    return out;
}
