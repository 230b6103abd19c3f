// The emulated chip held by a debugger at every kind of stop it has, and let
// go again: the run is the same, to the cycle, as without the debugger;
// and code the debugger writes into the flash runs, and is costed, as
// written. Stand-in debuggers drive emulated_chip/chip_debugger.h
// directly, many more stops than a GDB session makes.
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "emulated_chip/chip_debugger.h"
#include "emulated_chip/core.h"
#include "emulated_chip/emulated_board.h"
#include "emulated_chip/thumb_decoder.h"
#include "gdb_image/held_run.h"

namespace {

using namespace held_run;

// Steps `steps` instructions one by one from the first, then runs on.
struct Stepper : emu::ChipDebugger {
    uint64_t steps, done = 0;
    bool ended = false;
    explicit Stepper(uint64_t n) : steps(n) {}
    emu::Release hold(const emu::Hold& h) override
    {
        if (h.why == emu::Hold::Why::Step) {
            done++;
        }
        return done < steps ? emu::Release::Step : emu::Release::Run;
    }
    bool stopRequested() override { return false; }
    void runEnded() override { ended = true; }
};

// Steps like Stepper, and at each hold writes register `reg` (16: the
// xPSR) with the value it reads, as a debugger's `set $pc = $pc` does.
struct Rewriter : Stepper {
    int reg;
    Rewriter(uint64_t n, int r) : Stepper(n), reg(r) {}
    emu::Release hold(const emu::Hold& h) override
    {
        emu::coreSetDebugRegister(reg, emu::coreDebugRegister(reg));
        return Stepper::hold(h);
    }
};

// Asks to stop at every slice, reads the registers while held, and goes on.
struct Interrupter : emu::ChipDebugger {
    uint64_t holds = 0;
    emu::Release hold(const emu::Hold&) override
    {
        holds++;
        for (int n = 0; n < 17; n++) {
            emu::coreDebugRegister(n);
        }
        uint8_t ram[64];
        emu::coreDebugRead(0x20000000, ram, sizeof ram);
        return emu::Release::Run;
    }
    bool stopRequested() override { return true; }
    void runEnded() override {}
};

// Breakpoints and a watchpoint: holds at each, continues.
struct Breaker : emu::ChipDebugger {
    uint64_t breakpoints = 0, watches = 0;
    emu::Release hold(const emu::Hold& h) override
    {
        breakpoints += h.why == emu::Hold::Why::Breakpoint;
        watches += h.why == emu::Hold::Why::Watchpoint;
        return emu::Release::Run;
    }
    bool stopRequested() override { return false; }
    void runEnded() override {}
};

// Through the start-up (its write of the flash wait states cuts a block
// the steps go through), its Delay loops, into the first ticks and pulses;
// and stopping after any number of steps, mid-block, before running on.
TEST(ChipHolds, StepsFromTheFirstInstructionGiveTheSameRun)
{
    Record plain = runScenario(nullptr);
    for (uint64_t steps : {1u, 3959u, 3960u, 3961u, 3963u, 4000u, 400000u}) {
        SCOPED_TRACE(std::to_string(steps) + " steps");
        Stepper stepper(steps);
        Record stepped = runScenario(&stepper);
        EXPECT_EQ(stepper.done, stepper.steps);
        EXPECT_TRUE(stepper.ended);
        expectSameRun(stepped, plain);
    }
}

// A register written with the value it has changes nothing: not the
// costs of the block a step cut, nor a load's pairing with the next.
TEST(ChipHolds, RegistersWrittenWithTheirOwnValuesAfterStepsGiveTheSameRun)
{
    Record plain = runScenario(nullptr);
    for (int reg : {15, 0, 13, 16}) {
        for (uint64_t steps : {3960u, 4000u, 40000u}) {
            SCOPED_TRACE("register " + std::to_string(reg) + ", " + std::to_string(steps) + " steps");
            Rewriter rewriter(steps, reg);
            Record stepped = runScenario(&rewriter);
            EXPECT_EQ(rewriter.done, rewriter.steps);
            expectSameRun(stepped, plain);
        }
    }
}

TEST(ChipHolds, AHoldAtEverySliceWithReadsGivesTheSameRun)
{
    Record plain = runScenario(nullptr);
    Interrupter interrupter;
    Record held = runScenario(&interrupter);
    EXPECT_GT(interrupter.holds, 500u);
    expectSameRun(held, plain);
}

TEST(ChipHolds, BreakpointsInHandlersAndLoopsAndAWatchpointGiveTheSameRun)
{
    Record plain = runScenario(nullptr);
    Breaker breaker;
    Record held = runScenario(&breaker, [] {
        for (const char* f : {"TIM4_IRQHandler", "EXTI0_IRQHandler", "_Z5Delaym"}) {
            emu::coreSetDebugBreakpoint(emu::symbolAddress(f), true);
        }
        emu::coreAddWatch(0, emu::symbolAddress("second"), 2);
    });
    for (const char* f : {"TIM4_IRQHandler", "EXTI0_IRQHandler", "_Z5Delaym"}) {
        emu::coreSetDebugBreakpoint(emu::symbolAddress(f), false);
    }
    emu::coreRemoveWatch(0, emu::symbolAddress("second"), 2);
    EXPECT_GT(breaker.breakpoints, 100u);
    EXPECT_GE(breaker.watches, 2u);
    expectSameRun(held, plain);
}

}  // namespace

// At its third breakpoint there writes `bytes` at `patch` (at the first
// hold, before anything ran, when `at` is 0), and runs on.
struct Patcher : emu::ChipDebugger {
    uint32_t at, patch;
    std::vector<uint8_t> bytes;
    int breakpoints = 0;
    Patcher(uint32_t a, uint32_t p, std::vector<uint8_t> b) : at(a), patch(p), bytes(std::move(b)) {}
    emu::Release hold(const emu::Hold& h) override
    {
        bool now = at == 0 ? h.why == emu::Hold::Why::Start
                           : h.why == emu::Hold::Why::Breakpoint && ++breakpoints == 3;
        if (now) {
            emu::coreSetDebugBreakpoint(at, false);
            EXPECT_TRUE(emu::coreDebugWrite(patch, bytes.data(), static_cast<uint32_t>(bytes.size())));
        }
        return emu::Release::Run;
    }
    bool stopRequested() override { return false; }
    void runEnded() override {}
};

// Code written into the flash while held, where it has run before, runs
// as written from then on: an undefined instruction written into the tick
// handler after it has run a few times faults there, whether it starts a
// translated block or sits inside one, written while held in the handler
// or elsewhere.
TEST(ChipHolds, CodePatchedAfterItRanRunsAsPatched)
{
    loadImage();
    uint32_t handler = emu::symbolAddress("TIM4_IRQHandler") & ~1u;
    // Where every run of the handler goes: its first instruction (a block's
    // start), its second and fourth (inside that block), and the first
    // after its first conditional branch, its flag being set (the start of
    // another block).
    std::vector<uint32_t> boundaries;
    uint32_t afterBranch = 0;
    for (uint32_t a = handler; afterBranch == 0 && a < handler + 0x100;) {
        emu::Insn i = emu::decodeThumb(uint16_t(emu::readMemory(a, 2)), uint16_t(emu::readMemory(a + 2, 2)));
        boundaries.push_back(a - handler);
        a += i.length;
        if (i.kind == emu::InsnKind::CondBranch) {
            afterBranch = a - handler;
        }
    }
    ASSERT_GT(boundaries.size(), 4u);
    ASSERT_NE(afterBranch, 0u);
    for (const char* heldIn : {"TIM4_IRQHandler", "_Z5Delaym"}) {
        for (uint32_t offset : {boundaries[0], boundaries[1], boundaries[3], afterBranch}) {
            SCOPED_TRACE(std::string("held in ") + heldIn + ", patched at +" + std::to_string(offset));
            uint32_t held = emu::symbolAddress(heldIn) & ~1u, patch = handler + offset;
            uint8_t original[2];
            const std::vector<uint8_t> udf = {0x00, 0xDE};
            Patcher patcher(held, patch, udf);
            runScenario(&patcher, [&] {
                emu::coreDebugRead(patch, original, sizeof original);
                emu::coreSetDebugBreakpoint(held, true);
            });
            emu::coreSetDebugBreakpoint(held, false);
            emu::coreDebugWrite(patch, original, sizeof original);
            EXPECT_EQ(patcher.breakpoints, 3);
            char where[40];
            snprintf(where, sizeof where, "(TIM4_IRQHandler+0x%x)", offset);
            ASSERT_FALSE(emu::faults().empty()) << "the tick handler ran its old code";
            EXPECT_NE(emu::faults().front().find(where), std::string::npos) << emu::faults().front();
        }
    }
}

// Patched code is costed as written, not as the code it replaced: the tick
// handler's byte load and zero extension made one 32-bit load (the same
// effect, a cycle less) after it has run takes the handler's shortest run
// to that of a run patched before anything ran.
TEST(ChipHolds, CodePatchedAfterItRanIsCostedAsPatched)
{
    loadImage();
    // ldrb rT, [rN, #0]; uxtb rT, rT: the first such pair in the handler.
    uint32_t handler = emu::symbolAddress("TIM4_IRQHandler") & ~1u, patch = 0;
    std::vector<uint8_t> wideLoad;  // ldrb.w rT, [rN, #0]
    for (uint32_t a = handler; patch == 0 && a < handler + emu::symbolSize("TIM4_IRQHandler");) {
        uint16_t hw = uint16_t(emu::readMemory(a, 2)), next = uint16_t(emu::readMemory(a + 2, 2));
        unsigned rt = hw & 7, rn = (hw >> 3) & 7;
        if ((hw & 0xFFC0) == 0x7800 && next == (0xB2C0 | (rt << 3) | rt)) {
            patch = a;
            wideLoad = {uint8_t(0x90 | rn), 0xF8, 0x00, uint8_t(rt << 4)};
        }
        a += emu::decodeThumb(hw, next).length;
    }
    ASSERT_NE(patch, 0u) << "no byte load and zero extension in the tick handler: pick another patch";
    std::vector<uint8_t> original(4);
    emu::coreDebugRead(patch, original.data(), 4);
    auto shortestTick = [&](uint32_t heldAt) {
        Patcher patcher(heldAt, patch, wideLoad);
        runScenario(&patcher, [&] { emu::coreSetDebugBreakpoint(heldAt, heldAt != 0); });
        emu::coreSetDebugBreakpoint(heldAt, false);
        emu::coreDebugWrite(patch, original.data(), 4);
        EXPECT_TRUE(emu::faults().empty()) << emu::faults().front();
        return emu::figures().tick.minCycles;
    };
    runScenario(nullptr);
    uint64_t unpatched = emu::figures().tick.minCycles;
    uint64_t patchedFirst = shortestTick(0), patchedLate = shortestTick(handler);
    EXPECT_LT(patchedFirst, unpatched);
    EXPECT_EQ(patchedLate, patchedFirst);
}
