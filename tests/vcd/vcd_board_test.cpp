// Each backend's pin trace against what the backend itself records: the
// virtual board, and the chip image on the emulated chip.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "emulated_chip/emulated_board.h"
#include "sim/device/device.h"
#include "sim/outputs/outputs.h"
#include "sim/trace/vcd_trace.h"
#include "sim/trace/vcd_writer.h"
#include "vcd_read.h"
#include "virtual_board/virtual_board.h"

namespace {

uint64_t ns(vb::Cycles t)
{
    return std::stoull(VcdWriter::nanoseconds(t));
}

struct Backend {
    const char* name;
    std::unique_ptr<Device> (*make)();
    const std::vector<vb::Edge>& (*edges)();
};

std::unique_ptr<Device> imageBackend()
{
    return imageDevice(ORVANE_IMAGE);
}

const Backend kBackends[] = {
    {"virtual board", virtualBoardDevice, vb::edges},
    {"emulated chip", imageBackend, emu::edges},
};

// Runs the device with every edge recorded and the trace of every wire;
// `scenario` sets it up after reset.
template <typename Scenario>
VcdFile tracedRun(Device& device, Scenario scenario)
{
    std::string path = ::testing::TempDir() + "vcd_board_" + std::to_string(getpid()) + ".vcd";
    OutputFile out("--vcd", path, fopen(path.c_str(), "wb"));
    device.reset();
    device.recordEdges(true);
    scenario(device);
    {
        VcdTrace trace(out, allVcdWires(), false);
        device.onPinChange([&](const vb::Edge& e) { trace.pinChanged(e); });
        device.onProbe([&](vb::Cycles t, vb::Probe p, bool level) { trace.probed(t, p, level); });
        device.onWireByte([&](vb::Cycles start, uint8_t byte) { trace.linkByte(start, byte); });
        device.run();
        trace.finish(device.now());
        device.onPinChange(nullptr);
        device.onProbe(nullptr);
        device.onWireByte(nullptr);
    }
    EXPECT_EQ(out.close(), "");
    VcdFile f = readVcd(path);
    remove(path.c_str());
    EXPECT_EQ(f.lastTime, ns(device.now()));
    return f;
}

// What the device recorded of one pin, as the trace's values: each change
// from the last, after the initial 'z' (nothing driven).
std::vector<VcdChange> recordedChanges(const std::vector<vb::Edge>& edges, char port, uint8_t pin)
{
    std::vector<VcdChange> changes{{0, 'z'}};
    for (const vb::Edge& e : edges) {
        char value = e.level < 0 ? 'z' : e.level ? '1' : '0';
        if (e.port == port && e.pin == pin && value != changes.back().value) {
            changes.push_back({ns(e.time), value});
        }
    }
    return changes;
}

void expectSameChanges(const std::vector<VcdChange>& traced, const std::vector<VcdChange>& recorded,
                       const std::string& name)
{
    ASSERT_EQ(traced.size(), recorded.size()) << name;
    for (size_t i = 0; i < traced.size(); i++) {
        EXPECT_EQ(traced[i].ns, recorded[i].ns) << name << " change " << i;
        EXPECT_EQ(traced[i].value, recorded[i].value) << name << " change " << i;
    }
}

TEST(VcdBoard, DrivenPinsChangeAsTheBackendRecordsThemBeeperIncluded)
{
    for (const Backend& backend : kBackends) {
    SCOPED_TRACE(backend.name);
    std::unique_ptr<Device> device = backend.make();
    // Above the first alarm: clicks and alarm beeps; the power key held into
    // standby and a wake-up, so that every rail goes off and on again.
    VcdFile f = tracedRun(*device, [](Device& d) {
        d.setPulseRate(1.0 * 125.6, 7);
        d.at(vb::seconds(12), [&d] { d.setKey(vb::Key::Power, true); });
        d.at(vb::seconds(16), [&d] { d.setKey(vb::Key::Power, false); });
        d.at(vb::seconds(20), [&d] { d.wakeUp(); });
        d.stopAt(vb::seconds(26));
    });
    ASSERT_EQ(device->standbyEntries(), 1u);
    const struct {
        const char* name;
        char port;
        uint8_t pin;
    } pins[] = {{"PB3", 'B', 3}, {"PA8", 'A', 8}, {"PA15", 'A', 15}, {"PA1", 'A', 1}, {"PC13", 'C', 13}, {"PB14", 'B', 14}};
    for (const auto& p : pins) {
        expectSameChanges(f.changes.at(p.name), recordedChanges(backend.edges(), p.port, p.pin), p.name);
    }
    // Two beeper edges for each counted pulse, and more for the alarm beeps.
    EXPECT_GT(f.times("PB3", '1').size(), device->pulsesCounted());
    // The display is powered while PA8 drives its rail high, and only then:
    // PA8 driven low or floating (z, in Standby: the pin has no pull) is off.
    std::vector<VcdChange> powered{{0, '0'}};
    for (const VcdChange& c : f.changes.at("PA8")) {
        char value = c.value == '1' ? '1' : '0';
        if (value != powered.back().value) powered.push_back({c.ns, value});
    }
    expectSameChanges(f.changes.at("display_powered"), powered, "display_powered");
    EXPECT_GT(powered.size(), 2u);
    EXPECT_EQ(f.changes.at("PA8").back().value, '1');
    size_t floating = 0;
    for (const VcdChange& c : f.changes.at("PA8")) floating += c.value == 'z' && c.ns > 0;
    EXPECT_EQ(floating, 1u) << "PA8 floats in Standby";
    // The key held low, standby from its entry to the wake-up.
    // (The emulated chip takes an action at the instruction it falls in.)
    ASSERT_EQ(f.times("PB5", '0').size(), 1u);
    ASSERT_EQ(f.times("PB5", '1').size(), 1u);
    EXPECT_NEAR(double(f.times("PB5", '0')[0]), double(ns(vb::seconds(12))), 1000);
    EXPECT_NEAR(double(f.times("PB5", '1')[0]), double(ns(vb::seconds(16))), 1000);
    ASSERT_EQ(f.times("standby", '1').size(), 1u);
    EXPECT_GT(f.times("standby", '1')[0], ns(vb::seconds(12)));
    EXPECT_LT(f.times("standby", '1')[0], ns(vb::seconds(20)));
    ASSERT_EQ(f.times("standby", '0').size(), 1u);
    EXPECT_NEAR(double(f.times("standby", '0')[0]), double(ns(vb::seconds(20))), 1000);
    // The battery pin is put in analog mode at each start.
    EXPECT_EQ(f.times("PB12", '1').size(), 2u);
    }
}

TEST(VcdBoard, EachClickFollowsItsPulsesFallByTheHandlersLatency)
{
    for (const Backend& backend : kBackends) {
        SCOPED_TRACE(backend.name);
        std::unique_ptr<Device> device = backend.make();
        VcdFile f = tracedRun(*device, [](Device& d) {
            d.setPulseRate(2.0 * 125.6, 3);
            d.stopAt(vb::seconds(20));
        });
        std::vector<uint64_t> falls = f.times("PB0", '0'), rises = f.times("PB0", '1');
        std::vector<uint64_t> entries = f.times("pulse_handler", '1'), exits = f.times("pulse_handler", '0');
        // The click pulls the beeper pin low for a short wait.
        std::vector<uint64_t> clicks = f.times("PB3", '0'), clickEnds = f.times("PB3", '1');
        // A pulse that starts while the line is low is no fall of its own.
        ASSERT_LE(falls.size(), device->pulsesEmitted());
        EXPECT_GT(falls.size(), device->pulsesEmitted() * 98 / 100);
        ASSERT_EQ(entries.size(), exits.size());
        // Each pulse holds the line low for the 25 µs width, or longer where
        // pulses overlap.
        ASSERT_EQ(rises.size(), falls.size());
        size_t merged = 0;
        for (size_t i = 0; i < falls.size(); i++) {
            EXPECT_GE(rises[i] - falls[i], 25000u) << "pulse " << i;
            merged += rises[i] - falls[i] != 25000u;
        }
        EXPECT_LT(merged, falls.size() / 50);
        // A click inside each handler run that counts a pulse, the same time
        // after its entry every time (to the rounding of a cycle to whole
        // nanoseconds), about 8 µs long; a handler taken as its pulse falls
        // clicks that long after the fall. A click in a beep, with the pin
        // already low, shows only by its end.
        std::vector<uint64_t> tickExits = f.times("tick_handler", '0');
        std::vector<uint64_t> beeper;
        for (const VcdChange& c : f.changes.at("PB3")) beeper.push_back(c.ns);
        uint64_t latency = 0, atOnce = 0, counted = 0, clicked = 0;
        for (size_t i = 0; i < entries.size(); i++) {
            auto edge = std::lower_bound(beeper.begin(), beeper.end(), entries[i]);
            if (edge == beeper.end() || *edge > exits[i]) {
                continue;
            }
            counted++;
            auto click = std::lower_bound(clicks.begin(), clicks.end(), entries[i]);
            if (click == clicks.end() || *click > exits[i]) continue;
            // A handler tail-chained to the one before it is entered sooner.
            if (std::binary_search(exits.begin(), exits.end(), entries[i]) ||
                std::binary_search(tickExits.begin(), tickExits.end(), entries[i])) {
                continue;
            }
            clicked++;
            if (latency == 0) latency = *click - entries[i];
            EXPECT_NEAR(double(*click - entries[i]), double(latency), 1) << "handler run " << i;
            auto end = std::lower_bound(clickEnds.begin(), clickEnds.end(), *click);
            ASSERT_NE(end, clickEnds.end());
            EXPECT_GT(*end - *click, 5000u);
            EXPECT_LT(*end - *click, 12000u);
            auto fall = std::upper_bound(falls.begin(), falls.end(), entries[i]);
            if (fall != falls.begin() && entries[i] - *(fall - 1) < 100) atOnce++;
        }
        EXPECT_EQ(counted, device->pulsesCounted());
        EXPECT_GT(clicked, counted * 8 / 10);
        EXPECT_GT(atOnce, clicked * 9 / 10);
        EXPECT_GT(latency, 0u);
        EXPECT_LT(latency, 5000u);
    }
}

// At 1,000 µSv/h hundreds of pulses in 20 s begin in the very cycle the one
// before ends: the line stays low through both, one value at each time (the
// reader fails a wire changed twice under one time), falls and rises taking
// turns, each low at least a pulse's width.
TEST(VcdBoard, APulseThatEndsAsTheNextBeginsLeavesTheLineLow)
{
    for (const Backend& backend : kBackends) {
        SCOPED_TRACE(backend.name);
        std::unique_ptr<Device> device = backend.make();
        VcdFile f = tracedRun(*device, [](Device& d) {
            d.setPulseRate(1000.0 * 125.6, 11);
            d.stopAt(vb::seconds(20));
        });
        const std::vector<VcdChange>& line = f.changes.at("PB0");
        ASSERT_GT(line.size(), 100000u);
        for (size_t i = 1; i + 1 < line.size(); i += 2) {
            ASSERT_EQ(line[i].value, '0') << "change " << i;
            ASSERT_EQ(line[i + 1].value, '1') << "change " << i + 1;
            ASSERT_GE(line[i + 1].ns - line[i].ns, 25000u) << "change " << i;
        }
    }
}

}  // namespace
