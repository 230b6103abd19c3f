// Interrupts as the chip's NVIC takes them: a more urgent priority pre-empts
// a running handler, an equal one waits for it, and a handler that never
// clears its pending flag is named as an interrupt storm instead of a hang.
#include <string>
#include <vector>

#include "board/board.h"
#include "board/pin_map.h"
#include "input/pulse.h"
#include "input/tick.h"
#include "shared.h"
#include "support/board_fixture.h"
#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"

namespace {

using vb::kBoardOpCycles;
using vb::kInterruptEntryCycles;

struct PriorityCase {
    const char* name;
    bool overrideFirmware;  // false: the priorities the firmware's set-up gives
    uint8_t tick, pulse;    // pre-emption priorities
    bool pulseRunsInsideTick;
    bool tickRunsInsideClick;
};

std::ostream& operator<<(std::ostream& os, const PriorityCase& c)
{
    return os << c.name;
}

class Priorities : public BoardTest, public ::testing::WithParamInterface<PriorityCase> {
protected:
    static void setPriority(uint8_t irq, uint8_t priority)
    {
        NVIC_InitTypeDef nvic{irq, priority, 0, ENABLE};
        NVIC_Init(&nvic);
    }

    static vb::Cycles nextTick() { return vb::detail::chip.tim4.nextUpdate; }

    // Busy-waits in the main loop until well past `t`.
    static void waitPast(vb::Cycles t)
    {
        Delay(static_cast<uint32_t>((t - vb::now()) / vb::kDelayIterationCycles + 1000));
    }
};

TEST_P(Priorities, PreemptOnlyWhenMoreUrgent)
{
    const PriorityCase& c = GetParam();
    RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOB, ENABLE);
    GPIO_InitTypeDef beeper{beeperPin, GPIO_Mode_OUT, GPIO_Speed_40MHz, GPIO_OType_PP, GPIO_PuPd_NOPULL};
    GPIO_Init(GPIOB, &beeper);
    GPIO_SetBits(GPIOB, beeperPin);  // at rest high: each click is a low pulse
    initKeypad();
    initTrigger();
    if (c.overrideFirmware) {
        setPriority(TIM4_IRQn, c.tick);
        setPriority(EXTI0_IRQn, c.pulse);
    }
    counter = 0;

    // A pulse that falls just after a tick handler's entry and is gone long
    // before that handler returns: counted only if its handler pre-empts.
    const vb::Cycles tick1 = nextTick();
    vb::setPulseWidth(kInterruptEntryCycles + 3 * kBoardOpCycles);
    vb::addPulses({tick1 + kInterruptEntryCycles + 1});
    waitPast(tick1);
    EXPECT_EQ(counter, c.pulseRunsInsideTick ? 1u : 0u);

    // A tick that falls due while a pulse handler waits out its click:
    // the click grows by the tick handler's run only if that pre-empts.
    const vb::Cycles tick2 = nextTick();
    vb::at(tick2 - 200, [] { vb::setPulseWidth(vb::microseconds(25)); });
    vb::addPulses({tick2 - 100});
    waitPast(tick2);
    std::vector<vb::Edge> click;
    for (const vb::Edge& e : edgesOf('B', 3)) {
        if (e.time > tick2 - 100) {
            click.push_back(e);
        }
    }
    ASSERT_EQ(click.size(), 2u);
    vb::Cycles width = click[1].time - click[0].time;
    const vb::Cycles clickWait = 20 * vb::kDelayIterationCycles;
    if (c.tickRunsInsideClick) {
        EXPECT_GT(width, clickWait + kInterruptEntryCycles);
    } else {
        EXPECT_EQ(width, clickWait);
    }
    EXPECT_EQ(counter, c.pulseRunsInsideTick ? 2u : 1u);
}

const PriorityCase priorityCases[] = {
    {"AsTheFirmwareSetsThem", false, 0, 0, false, false},
    {"BothOne", true, 1, 1, false, false},
    {"PulseMoreUrgent", true, 1, 0, true, false},
    {"TickMoreUrgent", true, 0, 1, false, true},
    {"TickMoreUrgentAtFifteen", true, 14, 15, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Priorities, ::testing::ValuesIn(priorityCases),
                         [](const ::testing::TestParamInfo<PriorityCase>& info) { return info.param.name; });

// Handlers that return without clearing their flag.
void tickLeavingItsFlag()
{
    TIM_GetITStatus(TIM4, TIM_IT_Update);
}

void pulseLeavingItsFlag()
{
    EXTI_GetITStatus(EXTI_Line0);
}

using Storm = BoardTest;

TEST_F(Storm, HandlerThatNeverClearsItsFlagIsNamedAndTheRunEnds)
{
    const struct {
        void (*vb::detail::Vectors::*vector)();
        void (*faulty)();
        const char* named;
    } rows[] = {
        {&vb::detail::Vectors::tim4, tickLeavingItsFlag, "interrupt storm: TIM4_IRQHandler"},
        {&vb::detail::Vectors::exti0, pulseLeavingItsFlag, "interrupt storm: EXTI0_IRQHandler"},
    };
    for (const auto& r : rows) {
        vb::reset();
        vb::detail::vectors.*r.vector = r.faulty;
        vb::addPulses({vb::seconds(3)});
        vb::stopAfterCycles(5);
        EXPECT_EQ(vb::run(), vb::RunEnd::Stopped);
        std::vector<std::string> faults = vb::takeFaults();
        ASSERT_EQ(faults.size(), 1u) << r.named;
        EXPECT_EQ(faults[0].rfind(r.named, 0), 0u) << faults[0];
        EXPECT_LT(vb::completedCycles(), 5u);
    }
}

}  // namespace
