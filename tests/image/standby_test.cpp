// Standby on both backends, the same path: nothing is simulated while the
// device sleeps, the clock jumps to the next scheduled action or the end of
// the run, and after the wake-up the detector goes on from then.
#include <algorithm>
#include <memory>

#include "image_fixture.h"
#include "sim/scenario/inputs.h"

namespace {

constexpr vb::Cycles kSwitchOff = vb::seconds(10);
constexpr vb::Cycles kAsleep = vb::seconds(15);  // surely in standby by then
constexpr vb::Cycles kWake = vb::seconds(20);
constexpr vb::Cycles kEnd = vb::seconds(25);

struct Backend {
    const char* name;
    Device& (*device)();
};

const Backend kBackends[] = {{"virtual board", virtualBoard}, {"image", image}};

// What the detector had emitted at a few moments of a run through standby.
struct Through {
    uint64_t asleep = 0, beforeWake = 0, end = 0;
    vb::Cycles endTime = 0;
    uint32_t standbys = 0, powerOns = 0;
    uint64_t stepsBack = 0;  // pin changes and transfers earlier than the one before
    std::vector<std::string> faults;
};

// A fresh power-on state with nothing recorded and no listener: a long run
// keeps no memory.
void resetQuiet(Device& d)
{
    d.reset();
    d.recordEdges(false);
    d.keepTransfers(false);
    d.keepWire(false);
    d.onTransfer(nullptr);
    d.onPinChange(nullptr);
    d.onWireByte(nullptr);
}

// Switched off at 10 s, asleep by 15 s, switched on and woken at `wake`, run
// until `wake` + 5 s.
Through runThroughStandby(Device& d, const std::function<void(Device&)>& detector, vb::Cycles wake = kWake)
{
    Through r;
    d.reset();
    d.recordEdges(false);
    d.keepTransfers(false);
    d.keepWire(false);
    // A transfer is reported with the time its first byte started, after
    // the pin changes during it: each kind in its own order.
    auto lastTransfer = std::make_shared<vb::Cycles>(0), lastEdge = std::make_shared<vb::Cycles>(0);
    auto seen = [&r](vb::Cycles& last, vb::Cycles t) {
        r.stepsBack += t < last;
        last = std::max(last, t);
    };
    d.onTransfer([seen, lastTransfer](const vb::Transfer& t) { seen(*lastTransfer, t.time); });
    d.onPinChange([seen, lastEdge](const vb::Edge& e) { seen(*lastEdge, e.time); });
    d.onWireByte(nullptr);
    detector(d);
    d.at(kSwitchOff, [&d] { d.setPowerSwitch(false); });
    d.at(kAsleep, [&] { r.asleep = d.pulsesEmitted(); });
    d.at(wake - 1, [&] { r.beforeWake = d.pulsesEmitted(); });
    d.at(wake, [&d] {
        d.setPowerSwitch(true);
        d.wakeUp();
    });
    d.stopAt(wake + vb::seconds(5));
    d.run();
    r.end = d.pulsesEmitted();
    r.endTime = d.now();
    r.standbys = d.standbyEntries();
    r.powerOns = d.powerOns();
    r.faults = d.faults();
    d.onTransfer(nullptr);
    d.onPinChange(nullptr);
    return r;
}

TEST(Standby, NoPulseIsEmittedWhileAsleepAndNoneComesLate)
{
    constexpr double kRate = 1000;
    std::vector<vb::Cycles> listed;
    for (vb::Cycles t = vb::milliseconds(50); t < kEnd; t += vb::milliseconds(100)) {
        listed.push_back(t);
    }
    auto listedFrom = [&listed](vb::Cycles t) {
        return uint64_t(std::count_if(listed.begin(), listed.end(), [t](vb::Cycles x) { return x >= t; }));
    };
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.name);
        Through random = runThroughStandby(b.device(), [](Device& d) { d.setPulseRate(kRate, 7); });
        EXPECT_TRUE(random.faults.empty()) << random.faults.front();
        EXPECT_EQ(random.standbys, 1u);
        EXPECT_EQ(random.powerOns, 2u);
        // Awake, the image stops at the first instruction boundary from then.
        EXPECT_GE(random.endTime, kEnd);
        EXPECT_LT(random.endTime, kEnd + vb::microseconds(1));
        EXPECT_EQ(random.beforeWake, random.asleep) << "nothing is emitted while the chip sleeps";
        EXPECT_EQ(random.stepsBack, 0u) << "time never steps back";
        // The 5 s after the wake-up get their own pulses, about 5000: none
        // of the standby period's comes late.
        EXPECT_GT(random.end - random.beforeWake, 4500u);
        EXPECT_LT(random.end - random.beforeWake, 5500u);

        Through fixed = runThroughStandby(b.device(), [&listed](Device& d) { d.addPulses(listed); });
        EXPECT_TRUE(fixed.faults.empty()) << fixed.faults.front();
        EXPECT_EQ(fixed.beforeWake, fixed.asleep);
        EXPECT_EQ(fixed.end - fixed.beforeWake, listedFrom(kWake)) << "listed pulses inside the standby are dropped";
    }
}

// A run that no person watches jumps through a standby: its progress
// listener is called at the scheduled actions and the end, not once a
// second, so a standby costs the same whatever its length, and the run ends
// exactly at its stop time.
TEST(Standby, ARunEndingInStandbyEndsAtItsTimeInTheSameStepsWhateverTheLength)
{
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.name);
        Device& d = b.device();
        auto stepsTo = [&d](vb::Cycles end) {
            resetQuiet(d);
            uint64_t steps = 0;
            // Stepping second by second through a long standby would take
            // hours: give up early.
            d.onProgress(vb::seconds(1), [&](vb::Cycles) {
                if (++steps > 1000) d.requestStop();
            }, false);
            d.at(kSwitchOff, [&d] { d.setPowerSwitch(false); });
            d.stopAt(end);
            EXPECT_EQ(d.run(), vb::RunEnd::Stopped);
            EXPECT_EQ(d.now(), end);
            EXPECT_EQ(d.standbyEntries(), 1u);
            return steps;
        };
        uint64_t steps = stepsTo(kAsleep + vb::milliseconds(1500) + 3);
        EXPECT_LT(steps, 20u);
        EXPECT_EQ(stepsTo(kAsleep + vb::seconds(86400)), steps);
        EXPECT_EQ(stepsTo(vb::seconds(86400) * 1000000), steps);
    }
}

// With nothing scheduled left to wake the device, a run that no person
// watches ends, though a progress listener is attached; a live one sleeps on
// until its listener wakes the device.
TEST(Standby, NothingLeftToWakeEndsTheRunUnlessItIsLive)
{
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.name);
        Device& d = b.device();
        for (bool live : {false, true}) {
            SCOPED_TRACE(live ? "live" : "not live");
            resetQuiet(d);
            d.onProgress(vb::milliseconds(10), [&d](vb::Cycles t) {
                if (t >= vb::seconds(60) && d.standbyEntries() > 0 && d.powerOns() == 1) {
                    d.setPowerSwitch(true);
                    d.wakeUp();
                }
            }, live);
            d.at(vb::seconds(2), [&d] { d.setPowerSwitch(false); });
            d.stopAfterCycles(6);
            vb::RunEnd end = d.run();
            EXPECT_EQ(d.standbyEntries(), 1u);
            if (live) {
                EXPECT_EQ(end, vb::RunEnd::Stopped);
                EXPECT_EQ(d.powerOns(), 2u);
                EXPECT_GT(d.now(), vb::seconds(60));
            } else {
                EXPECT_EQ(end, vb::RunEnd::NothingToWake);
                EXPECT_LT(d.now(), vb::seconds(10));
            }
        }
    }
}

// Far beyond what 64 bits of the emulated chip's time unit hold (6515 days):
// the wake-up at 7000 days comes then, and the device starts again then.
TEST(Standby, AWakeUpAfterThousandsOfDaysComesOnTime)
{
    constexpr vb::Cycles kLate = vb::seconds(86400) * 7000;
    for (const Backend& b : kBackends) {
        SCOPED_TRACE(b.name);
        Device& d = b.device();
        vb::Cycles firstAfterWake = 0;
        Through r = runThroughStandby(d, [&firstAfterWake](Device& dev) {
            dev.setPulseRate(20, 3);
            dev.onTransfer([&firstAfterWake](const vb::Transfer& t) {
                if (t.time > kSwitchOff && t.bytes == "rest" && firstAfterWake == 0) firstAfterWake = t.time;
            });
        }, kLate);
        EXPECT_TRUE(r.faults.empty()) << r.faults.front();
        EXPECT_EQ(r.powerOns, 2u);
        EXPECT_GT(firstAfterWake, kLate);
        EXPECT_LT(firstAfterWake, kLate + vb::seconds(5));
        EXPECT_GE(r.endTime, kLate + vb::seconds(5));
        EXPECT_LT(r.endTime, kLate + vb::seconds(5) + vb::microseconds(1));
        EXPECT_EQ(r.beforeWake, r.asleep);
        EXPECT_GT(r.end - r.beforeWake, 40u) << "pulses after the wake-up, about 100";
    }
}

}  // namespace

namespace {

// A standby exit is a reset that keeps PWR's standby flag: main sees SBF
// after the wake-up, not at the first power-on (the firmware never clears it).
TEST(Standby, TheStandbyFlagOutlivesTheWakeUp)
{
    image();
    emu::reset();
    emu::setWindowRuns(parseWindowCounts("0*20"));
    std::vector<uint32_t> sbfAtMain;
    emu::atAddress(emu::symbolAddress("main"),
                   [&] { sbfAtMain.push_back(emu::readRegisterDirect(0x40007004) & (1u << 1)); });
    emu::at(vb::seconds(4), [] { emu::setPowerSwitch(false); });
    emu::at(vb::seconds(9), [] {
        emu::setPowerSwitch(true);
        emu::wakeUp();
    });
    emu::stopAt(vb::seconds(12));
    emu::run();
    ASSERT_EQ(sbfAtMain.size(), 2u);
    EXPECT_EQ(sbfAtMain[0], 0u);
    EXPECT_NE(sbfAtMain[1], 0u);
}

}  // namespace
