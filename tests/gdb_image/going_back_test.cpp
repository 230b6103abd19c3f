// The emulated chip going back, driven by stand-in debuggers through
// emulated_chip/chip_debugger.h: each step back and each continue back
// holds the chip exactly as it was there on the way forward (registers,
// RAM, device time), and a run that has gone back and forth gives the
// outputs of a run without the debugger.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "emulated_chip/chip_debugger.h"
#include "emulated_chip/core.h"
#include "emulated_chip/emulated_board.h"
#include "gdb_image/held_run.h"

namespace {

using namespace held_run;

constexpr uint32_t kRamBase = 0x20000000, kRamSize = 16 * 1024;

// Where the chip is held: its registers, its RAM and the device time.
struct Place {
    uint32_t regs[17];
    std::vector<uint8_t> ram;
    vb::Cycles time;
    emu::Hold::Why why;

    static Place here(emu::Hold::Why why)
    {
        Place p;
        for (int n = 0; n < 17; n++) {
            p.regs[n] = emu::coreDebugRegister(n);
        }
        p.ram.resize(kRamSize);
        emu::coreDebugRead(kRamBase, p.ram.data(), kRamSize);
        p.time = emu::now();
        p.why = why;
        return p;
    }
};

void expectSamePlace(const Place& back, const Place& forward)
{
    EXPECT_EQ(back.time, forward.time);
    EXPECT_EQ(back.regs[15], forward.regs[15]);
    for (int n = 0; n < 17; n++) {
        EXPECT_EQ(back.regs[n], forward.regs[n]) << "register " << n;
    }
    EXPECT_TRUE(back.ram == forward.ram) << "the RAM differs";
}

// A script of releases: each hold records where the chip is, then the next
// release is given; when the script is done, the chip runs on to the end.
struct Scripted : emu::ChipDebugger {
    std::vector<emu::Release> script;
    size_t next = 0;
    std::vector<Place> places;
    std::function<void()> atEachHold;
    std::function<bool()> stopWhen;  // asked between the run's slices
    emu::Release hold(const emu::Hold& h) override
    {
        places.push_back(Place::here(h.why));
        if (atEachHold) {
            atEachHold();
        }
        return next < script.size() ? script[next++] : emu::Release::Run;
    }
    bool stopRequested() override { return stopWhen && stopWhen(); }
    void runEnded() override {}
};

// Runs the held scenario with the history kept.
Record heldRun(Scripted& d, const std::function<void()>& afterSetUp = {})
{
    return runScenario(&d, afterSetUp, true);
}

std::vector<emu::Release> repeat(emu::Release r, size_t n) { return std::vector<emu::Release>(n, r); }

std::vector<emu::Release> operator+(std::vector<emu::Release> a, const std::vector<emu::Release>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Forward by single steps from the first instruction (through the start-up,
// into the first interrupts), then back as many: each hold going back is
// the hold forward before it; back past the first instruction is the
// history's start. Steps forward again, then the rest of the run.
TEST(GoingBack, EachStepBackHoldsTheChipAsItWasThereGoingForward)
{
    Record plain = runScenario(nullptr);
    for (size_t steps : {1u, 30u, 4000u, 25000u}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        Scripted d;
        d.script = repeat(emu::Release::Step, steps) + repeat(emu::Release::StepBack, steps + 1) +
                   repeat(emu::Release::Step, 3);
        Record held = heldRun(d);
        ASSERT_EQ(d.places.size(), 2 * steps + 5);
        for (size_t i = 0; i < steps; i++) {
            SCOPED_TRACE("back " + std::to_string(i + 1));
            expectSamePlace(d.places[steps + 1 + i], d.places[steps - 1 - i]);
            if (HasFailure()) {
                break;
            }
        }
        EXPECT_EQ(d.places[2 * steps + 1].why, emu::Hold::Why::HistoryStart);
        expectSamePlace(d.places[2 * steps + 1], d.places[0]);
        for (size_t i = 0; i < 3 && i < steps; i++) {
            expectSamePlace(d.places[2 * steps + 2 + i], d.places[i + 1]);
        }
        expectSameRun(held, plain);
    }
}

// Forward to the N-th hit of a breakpoint, back to each hit before it in
// turn, then to the history's start; forward again to the same hits. A
// watched store: back to just before each store in turn (the last one's
// first, as GDB has it), the variable as it was before. The run then ends
// as without the debugger.
TEST(GoingBack, ContinuingBackStopsAtEachBreakpointOrWatchedAccessBefore)
{
    Record plain = runScenario(nullptr);
    struct Case {
        const char* what;
        bool watch;
        size_t forward;
    };
    for (Case c : {Case{"TIM4_IRQHandler", false, 40}, Case{"EXTI0_IRQHandler", false, 60},
                   Case{"second", true, 4}}) {
        SCOPED_TRACE(c.what);
        const size_t f = c.forward, backs = c.watch ? f + 1 : f;
        Scripted d;
        d.script = repeat(emu::Release::Run, f) + repeat(emu::Release::RunBack, backs) + repeat(emu::Release::Run, 2);
        uint32_t address = emu::symbolAddress(c.what);
        Record held = heldRun(d, [&] {
            if (c.watch) {
                emu::coreAddWatch(0, address, 2);
            } else {
                emu::coreSetDebugBreakpoint(address, true);
            }
        });
        if (c.watch) {
            emu::coreRemoveWatch(0, address, 2);
        } else {
            emu::coreSetDebugBreakpoint(address, false);
        }
        // The start, the hits forward, the holds back, forward again.
        ASSERT_GE(d.places.size(), 1 + f + backs + 2);
        const std::vector<Place>& p = d.places;
        auto variable = [&](const Place& at) {
            uint32_t o = address - kRamBase;
            return at.ram[o] | at.ram[o + 1] << 8;
        };
        for (size_t i = 1; i < backs; i++) {
            SCOPED_TRACE("back " + std::to_string(i));
            const Place& back = p[f + i];
            if (!c.watch) {
                EXPECT_EQ(back.why, emu::Hold::Why::Breakpoint);
                expectSamePlace(back, p[f - i]);
            } else {
                // Before the store that hit f - i + 1: after the hold of the
                // hit before it, the variable as it was there.
                EXPECT_EQ(back.why, emu::Hold::Why::Watchpoint);
                EXPECT_LT(back.time, p[f - i + 1].time);
                EXPECT_GE(back.time, p[f - i].time);
                EXPECT_EQ(variable(back), variable(p[f - i]));
            }
            if (HasFailure()) {
                break;
            }
        }
        EXPECT_EQ(p[f + backs].why, emu::Hold::Why::HistoryStart);
        expectSamePlace(p[f + backs], p[0]);
        expectSamePlace(p[f + backs + 1], p[1]);
        expectSamePlace(p[f + backs + 2], p[2]);
        expectSameRun(held, plain);
    }
}

// A step back from a breakpoint's hold is the instruction before it, not
// the breakpoint again (a replay to a point just before one in the same
// code); a step forward from there is the breakpoint's hold.
TEST(GoingBack, AStepBackFromABreakpointIsTheInstructionBeforeIt)
{
    Record plain = runScenario(nullptr);
    for (const char* f : {"TIM4_IRQHandler", "EXTI0_IRQHandler"}) {
        SCOPED_TRACE(f);
        uint32_t address = emu::symbolAddress(f);
        // The handler's third instruction: two steps into it, and back.
        uint32_t third = 0;
        Scripted find;
        find.script = {emu::Release::Run, emu::Release::Step, emu::Release::Step};
        heldRun(find, [&] { emu::coreSetDebugBreakpoint(address, true); });
        emu::coreSetDebugBreakpoint(address, false);
        ASSERT_GE(find.places.size(), 4u);
        third = find.places[3].regs[15];

        Scripted d;
        d.script = {emu::Release::Run, emu::Release::StepBack, emu::Release::Step};
        Record held = heldRun(d, [&] { emu::coreSetDebugBreakpoint(third, true); });
        emu::coreSetDebugBreakpoint(third, false);
        ASSERT_GE(d.places.size(), 4u);
        EXPECT_EQ(d.places[1].regs[15], third);
        expectSamePlace(d.places[2], find.places[2]);
        expectSamePlace(d.places[3], d.places[1]);
        expectSameRun(held, plain);
    }
}

// Stopped in a standby nothing wakes before the run's end (the switch
// turned off at 2 s, the run to 6 s, time for either firmware build to
// end its cycle and go to sleep), back a step is where the core went to sleep, and
// back to no breakpoint is the history's start: neither runs on to the end.
TEST(GoingBack, FromAStandbyBackToWhereItBeganAndToTheStart)
{
    vb::Cycles standbyAt = vb::kNever;
    // A progress listener gives the standby slices where a stop is asked,
    // as a paced run's does.
    auto switchOff = [&] {
        emu::stopAt(vb::seconds(6));
        emu::at(vb::seconds(2), [] { emu::setPowerSwitch(false); });
        emu::onProgress(vb::milliseconds(10), [](vb::Cycles) {}, true);
        emu::onProbe([&](vb::Cycles t, vb::Probe p, bool level) {
            if (p == vb::Probe::Standby && level && standbyAt == vb::kNever) {
                standbyAt = t;
            }
        });
    };
    Record plain = runScenario(nullptr, switchOff);
    emu::onProbe(nullptr);
    ASSERT_LT(standbyAt, vb::seconds(6) - vb::milliseconds(100)) << "no standby to stop in";
    vb::Cycles stopAt = standbyAt + vb::milliseconds(50);
    for (emu::Release back : {emu::Release::StepBack, emu::Release::RunBack}) {
        Scripted d;
        d.script = {emu::Release::Run, back, emu::Release::Run};
        bool asked = false;
        d.stopWhen = [&] { return !asked && emu::now() > stopAt && (asked = true); };
        standbyAt = vb::kNever;
        Record held = heldRun(d, switchOff);
        emu::onProbe(nullptr);
        ASSERT_EQ(d.places.size(), 3u);
        EXPECT_EQ(d.places[1].why, emu::Hold::Why::Interrupted);
        EXPECT_GT(d.places[1].time, stopAt);
        if (back == emu::Release::StepBack) {
            // The instruction that put the core to sleep, just before it slept.
            EXPECT_EQ(d.places[2].why, emu::Hold::Why::Step);
            EXPECT_LE(d.places[2].time, standbyAt);
            EXPECT_GT(d.places[2].time + vb::milliseconds(1), standbyAt);
        } else {
            EXPECT_EQ(d.places[2].why, emu::Hold::Why::HistoryStart);
            expectSamePlace(d.places[2], d.places[0]);
        }
        expectSameRun(held, plain);
    }
}

// Held in its past, the chip refuses changes; at the furthest point, a
// change makes it forget what led there: going back stops at once.
TEST(GoingBack, ThePastIsNotChangedAndAChangeStartsTheHistoryAnew)
{
    Scripted d;
    std::vector<bool> inThePast;
    d.atEachHold = [&] { inThePast.push_back(emu::chipInItsPast()); };
    d.script = repeat(emu::Release::Step, 100) + repeat(emu::Release::StepBack, 10) + repeat(emu::Release::Step, 10);
    heldRun(d);
    ASSERT_EQ(inThePast.size(), 121u);
    EXPECT_FALSE(inThePast[100]);
    for (size_t i = 101; i <= 110; i++) {
        EXPECT_TRUE(inThePast[i]) << i;
    }
    EXPECT_FALSE(inThePast[120]) << "forward again where it was first";

    Scripted changed;
    changed.script = repeat(emu::Release::Step, 100) + repeat(emu::Release::StepBack, 1);
    changed.atEachHold = [&] {
        if (changed.places.size() == 101) {
            emu::chipChangedByDebugger();
        }
    };
    heldRun(changed);
    ASSERT_EQ(changed.places.size(), 102u);
    EXPECT_EQ(changed.places[101].why, emu::Hold::Why::HistoryStart);
    expectSamePlace(changed.places[101], changed.places[100]);
}

// Back over seconds of device time, many snapshots and the display's
// transfers, to a breakpoint hit at the start-up; the run's outputs whole.
TEST(GoingBack, ContinuingBackAcrossSecondsOfTheRunFindsTheHitAtTheStart)
{
    Record plain = runScenario(nullptr);
    Scripted d;
    uint32_t setUp = emu::symbolAddress("_Z10SetupUSARTv"), show = emu::symbolAddress("_Z14measureAndShowPcS_");
    d.script = {emu::Release::Run, emu::Release::Run, emu::Release::RunBack, emu::Release::Run};
    // Held in the first measurement's display, that breakpoint goes: back
    // is the set-up's.
    d.atEachHold = [&] {
        if (d.places.size() == 3) {
            emu::coreSetDebugBreakpoint(show, false);
        }
    };
    Record held = heldRun(d, [&] {
        emu::coreSetDebugBreakpoint(setUp, true);
        emu::coreSetDebugBreakpoint(show, true);
    });
    emu::coreSetDebugBreakpoint(setUp, false);
    emu::coreSetDebugBreakpoint(show, false);
    ASSERT_EQ(d.places.size(), 4u);
    EXPECT_EQ(d.places[1].regs[15], setUp & ~1u);
    EXPECT_EQ(d.places[2].regs[15], show & ~1u);
    EXPECT_GT(d.places[2].time - d.places[1].time, vb::milliseconds(500));
    EXPECT_EQ(d.places[3].why, emu::Hold::Why::Breakpoint);
    expectSamePlace(d.places[3], d.places[1]);
    expectSameRun(held, plain);
}

}  // namespace
