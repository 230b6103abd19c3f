// The virtual board's pin trace against what the board itself records.
#include <stdio.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "sim/outputs.h"
#include "sim/vcd_trace.h"
#include "sim/vcd_writer.h"
#include "vcd_read.h"
#include "virtual_board/virtual_board.h"

namespace {

uint64_t ns(vb::Cycles t)
{
    return std::stoull(VcdWriter::nanoseconds(t));
}

// Runs the board with every edge recorded and the trace of every wire;
// `scenario` sets it up after reset.
template <typename Scenario>
VcdFile tracedRun(Scenario scenario)
{
    std::string path = ::testing::TempDir() + "vcd_board_" + std::to_string(getpid()) + ".vcd";
    OutputFile out("--vcd", path, fopen(path.c_str(), "wb"));
    vb::reset();
    vb::recordEdges(true);
    scenario();
    {
        VcdTrace trace(out, allVcdWires(), false);
        vb::onPinChange([&](const vb::Edge& e) { trace.pinChanged(e); });
        vb::onProbe([&](vb::Cycles t, vb::Probe p, bool level) { trace.probed(t, p, level); });
        vb::onWireByte([&](vb::Cycles start, uint8_t byte) { trace.linkByte(start, byte); });
        vb::run();
        trace.finish(vb::now());
        vb::onPinChange(nullptr);
        vb::onProbe(nullptr);
        vb::onWireByte(nullptr);
    }
    EXPECT_EQ(out.close(), "");
    VcdFile f = readVcd(path);
    remove(path.c_str());
    EXPECT_EQ(f.lastTime, ns(vb::now()));
    return f;
}

// What the board recorded of one pin, as the trace's values: each change
// from the last, after the initial 'z' (nothing driven).
std::vector<VcdChange> recordedChanges(char port, uint8_t pin)
{
    std::vector<VcdChange> changes{{0, 'z'}};
    for (const vb::Edge& e : vb::edges()) {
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

TEST(VcdBoard, DrivenPinsChangeAsTheBoardRecordsThemBeeperIncluded)
{
    // Above the first alarm: clicks and alarm beeps; the power key held into
    // standby and a wake-up, so that every rail goes off and on again.
    VcdFile f = tracedRun([] {
        vb::setPulseRate(1.0 * 125.6, 7);
        vb::at(vb::seconds(12), [] { vb::setKey(vb::Key::Power, true); });
        vb::at(vb::seconds(16), [] { vb::setKey(vb::Key::Power, false); });
        vb::at(vb::seconds(20), [] { vb::wakeUp(); });
        vb::stopAt(vb::seconds(26));
    });
    ASSERT_EQ(vb::standbyEntries(), 1u);
    const struct {
        const char* name;
        char port;
        uint8_t pin;
    } pins[] = {{"PB3", 'B', 3}, {"PA8", 'A', 8}, {"PA15", 'A', 15}, {"PA1", 'A', 1}, {"PC13", 'C', 13}, {"PB14", 'B', 14}};
    for (const auto& p : pins) {
        expectSameChanges(f.changes.at(p.name), recordedChanges(p.port, p.pin), p.name);
    }
    // Two beeper edges for each counted pulse, and more for the alarm beeps.
    EXPECT_GT(f.times("PB3", '1').size(), vb::pulsesCounted());
    // The display rail's power follows PA8 driven high.
    std::vector<uint64_t> railOn = f.times("PA8", '1');
    EXPECT_EQ(f.times("display_powered", '1'), railOn);
    EXPECT_FALSE(railOn.empty());
    // The key held low, standby from its entry to the wake-up.
    EXPECT_EQ(f.times("PB5", '0'), std::vector<uint64_t>{ns(vb::seconds(12))});
    EXPECT_EQ(f.times("PB5", '1'), std::vector<uint64_t>{ns(vb::seconds(16))});
    ASSERT_EQ(f.times("standby", '1').size(), 1u);
    EXPECT_GE(f.times("standby", '1')[0], ns(vb::standbyAttempts().back()));
    EXPECT_GT(f.times("standby", '1')[0], ns(vb::seconds(12)));
    EXPECT_EQ(f.times("standby", '0'), std::vector<uint64_t>{ns(vb::seconds(20))});
    // The battery pin is put in analog mode at each start.
    EXPECT_EQ(f.times("PB12", '1').size(), 2u);
}

TEST(VcdBoard, EachClickFollowsItsPulsesFallByTheHandlersLatency)
{
    VcdFile f = tracedRun([] {
        vb::setPulseRate(2.0 * 125.6, 3);
        vb::stopAt(vb::seconds(20));
    });
    std::vector<uint64_t> falls = f.times("PB0", '0'), rises = f.times("PB0", '1');
    std::vector<uint64_t> entries = f.times("pulse_handler", '1'), exits = f.times("pulse_handler", '0');
    std::vector<uint64_t> clicks = f.times("PB3", '1');
    // A pulse that starts while the line is low is no fall of its own.
    ASSERT_LE(falls.size(), vb::pulsesEmitted());
    EXPECT_GT(falls.size(), vb::pulsesEmitted() * 98 / 100);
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
    // after its entry every time; a handler taken at once clicks that long
    // after the fall.
    uint64_t latency = 0, atOnce = 0, counted = 0;
    for (size_t i = 0; i < entries.size(); i++) {
        auto click = std::lower_bound(clicks.begin(), clicks.end(), entries[i]);
        if (click == clicks.end() || *click > exits[i]) continue;
        counted++;
        if (latency == 0) latency = *click - entries[i];
        EXPECT_EQ(*click - entries[i], latency) << "handler run " << i;
        if (std::binary_search(falls.begin(), falls.end(), entries[i])) atOnce++;
    }
    EXPECT_EQ(counted, vb::pulsesCounted());
    EXPECT_GT(atOnce, counted * 9 / 10);
    EXPECT_GT(latency, 5000u);
    EXPECT_LT(latency, 15000u);
}

}  // namespace
