// The scenario the tests of a held chip run (3 s at 40 pulses a second,
// the menu key pressed at 1.5 s), its record, and the check that a run a
// debugger held is the run without it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "emulated_chip/chip_debugger.h"
#include "emulated_chip/emulated_board.h"

namespace held_run {

// Every pin change and every transfer, with its time, as text.
struct Record {
    std::string pins, transfers;
    vb::Cycles end = 0;
    uint32_t cycles = 0;
    uint64_t counted = 0;
};

inline void loadImage()
{
    static bool loaded = false;
    if (!loaded) {
        emu::load(ORVANE_IMAGE);
        loaded = true;
    }
}

// `keepHistory`: the debugger may go back.
inline Record runScenario(emu::ChipDebugger* debugger, const std::function<void()>& afterSetUp = {},
                          bool keepHistory = false)
{
    loadImage();
    Record r;
    emu::reset();
    emu::recordEdges(false);
    emu::keepTransfers(false);
    emu::keepWire(false);
    emu::setPulseRate(40, 11);
    emu::stopAt(vb::seconds(3));
    emu::at(vb::milliseconds(1500), [] { emu::setKey(vb::Key::Menu, true); });
    emu::at(vb::milliseconds(1600), [] { emu::setKey(vb::Key::Menu, false); });
    emu::onPinChange([&r](const vb::Edge& e) {
        r.pins += std::to_string(e.time) + " " + e.port + std::to_string(e.pin) + "=" + std::to_string(e.level) + "\n";
    });
    emu::onTransfer([&r](const vb::Transfer& t) { r.transfers += std::to_string(t.time) + " " + t.bytes + "\n"; });
    if (afterSetUp) {
        afterSetUp();
    }
    emu::attachDebugger(debugger, keepHistory);
    emu::run();
    emu::onPinChange(nullptr);
    emu::onTransfer(nullptr);
    r.end = emu::now();
    r.cycles = emu::completedCycles();
    r.counted = emu::pulsesCounted();
    return r;
}

inline void expectSameRun(const Record& held, const Record& plain)
{
    EXPECT_FALSE(plain.transfers.empty());
    EXPECT_TRUE(held.transfers == plain.transfers) << "the transfers differ";
    EXPECT_TRUE(held.pins == plain.pins) << "the pin changes differ";
    EXPECT_EQ(held.end, plain.end);
    EXPECT_EQ(held.cycles, plain.cycles);
    EXPECT_EQ(held.counted, plain.counted);
}

}  // namespace held_run
