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

namespace {

// Every pin change and every transfer, with its time, as text.
struct Record {
    std::string pins, transfers;
    vb::Cycles end = 0;
    uint32_t cycles = 0;
    uint64_t counted = 0;
};

void loadImage()
{
    static bool loaded = false;
    if (!loaded) {
        emu::load(ORVANE_IMAGE);
        loaded = true;
    }
}

Record runScenario(emu::ChipDebugger* debugger, const std::function<void()>& afterSetUp = {})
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
    emu::attachDebugger(debugger);
    emu::run();
    emu::onPinChange(nullptr);
    emu::onTransfer(nullptr);
    r.end = emu::now();
    r.cycles = emu::completedCycles();
    r.counted = emu::pulsesCounted();
    return r;
}

void expectSameRun(const Record& held, const Record& plain)
{
    EXPECT_FALSE(plain.transfers.empty());
    EXPECT_TRUE(held.transfers == plain.transfers) << "the transfers differ";
    EXPECT_TRUE(held.pins == plain.pins) << "the pin changes differ";
    EXPECT_EQ(held.end, plain.end);
    EXPECT_EQ(held.cycles, plain.cycles);
    EXPECT_EQ(held.counted, plain.counted);
}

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
    struct Case {
        const char* heldIn;
        uint32_t offset;  // into the handler
    } cases[] = {
        {"TIM4_IRQHandler", 0}, {"TIM4_IRQHandler", 8}, {"TIM4_IRQHandler", 0x14}, {"TIM4_IRQHandler", 0x1c},
        {"_Z5Delaym", 0}, {"_Z5Delaym", 8}, {"_Z5Delaym", 0x14}, {"_Z5Delaym", 0x1c},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("held in ") + c.heldIn + ", patched at +" + std::to_string(c.offset));
        uint32_t held = emu::symbolAddress(c.heldIn) & ~1u, patch = handler + c.offset;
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
        snprintf(where, sizeof where, "(TIM4_IRQHandler+0x%x)", c.offset);
        ASSERT_FALSE(emu::faults().empty()) << "the tick handler ran its old code";
        EXPECT_NE(emu::faults().front().find(where), std::string::npos) << emu::faults().front();
    }
}

// Patched code is costed as written, not as the code it replaced: the tick
// handler's byte load and zero extension made one 32-bit load (the same
// effect, a cycle less) after it has run takes the handler's shortest run
// to that of a run patched before anything ran.
TEST(ChipHolds, CodePatchedAfterItRanIsCostedAsPatched)
{
    loadImage();
    uint32_t handler = emu::symbolAddress("TIM4_IRQHandler") & ~1u, patch = handler + 0x18;
    const std::vector<uint8_t> loadAndExtend = {0x33, 0x78, 0xDB, 0xB2};  // ldrb r3, [r6]; uxtb r3, r3
    const std::vector<uint8_t> wideLoad = {0x96, 0xF8, 0x00, 0x30};       // ldrb.w r3, [r6]
    std::vector<uint8_t> original(4);
    emu::coreDebugRead(patch, original.data(), 4);
    ASSERT_EQ(original, loadAndExtend) << "the tick handler's code has changed: pick another patch";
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
