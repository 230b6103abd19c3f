// The emulated chip held by a debugger at every kind of stop it has, and let
// go again: the run is the same, to the cycle, as without the debugger.
// Stand-in debuggers drive emulated_chip/chip_debugger.h directly, many
// more stops than a GDB session makes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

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

Record runScenario(emu::ChipDebugger* debugger, const std::function<void()>& afterSetUp = {})
{
    static bool loaded = false;
    if (!loaded) {
        emu::load(ORVANE_IMAGE);
        loaded = true;
    }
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
