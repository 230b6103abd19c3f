// The NVIC's priorities on the image: at equal priority the tick and the
// pulse never pre-empt each other; give one a lower priority and the other
// pre-empts it; of the two pending together the more urgent runs first,
// and at equal priority the lower number, the pulse's.
#include "image_fixture.h"

namespace {

// Runs with pulses and ticks; `tick` and `pulse` are the pre-emption
// priorities written into NVIC_Init's record for each channel.
void setPriorities(uint8_t tick, uint8_t pulse)
{
    emu::atAddress(emu::symbolAddress("_Z9NVIC_InitPK16NVIC_InitTypeDef"), [tick, pulse] {
        uint32_t record = emu::coreRegister(0);
        uint32_t channel = emu::readMemory(record, 1);
        emu::writeMemory(record + 1, 1, channel == 30 ? tick : pulse);
    });
}

uint64_t nestedEntries(uint8_t tick, uint8_t pulse)
{
    image();
    emu::reset();
    setPriorities(tick, pulse);
    // Pulses often enough that some land inside a tick handler and ticks
    // inside a pulse handler's click.
    emu::setPulseRate(3000, 5);
    emu::stopAt(vb::seconds(4));
    emu::run();
    EXPECT_TRUE(emu::faults().empty()) << emu::faults().front();
    return emu::figures().nestedEntries;
}

TEST(Interrupts, PreemptOnlyWhenTheirPrioritiesDiffer)
{
    EXPECT_EQ(nestedEntries(0, 0), 0u);
    EXPECT_GT(nestedEntries(1, 0), 0u);  // the pulse pre-empts the tick
    EXPECT_GT(nestedEntries(0, 1), 0u);  // the tick pre-empts the pulse's click
}

// TIM4's update and a pulse's edge (EXTI0's software trigger) made pending
// at one instruction of the main loop: which handler the core enters first.
TEST(Interrupts, OfTwoPendingTogetherTheMoreUrgentRunsFirstAndAtEqualPriorityThePulse)
{
    struct Case {
        uint8_t tick, pulse;
        const char* first;
    } cases[] = {
        {0, 0, "EXTI0_IRQHandler"},
        {0, 1, "TIM4_IRQHandler"},
        {1, 0, "EXTI0_IRQHandler"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tick) + " against " + std::to_string(c.pulse));
        image();
        emu::reset();
        setPriorities(c.tick, c.pulse);
        emu::stopAt(vb::seconds(2));
        bool raised = false;
        std::string first;
        emu::atAddress(emu::symbolAddress("_Z8keyParsev"), [&] {
            if (!raised && emu::now() > vb::seconds(1)) {
                raised = true;
                emu::raiseTimerUpdate();
                emu::writeRegister(0x40010410, 1);  // EXTI SWIER: line 0
            }
        });
        for (const char* handler : {"TIM4_IRQHandler", "EXTI0_IRQHandler"}) {
            emu::atAddress(emu::symbolAddress(handler), [&first, &raised, handler] {
                if (raised && first.empty()) first = handler;
            });
        }
        emu::run();
        EXPECT_TRUE(emu::faults().empty()) << emu::faults().front();
        EXPECT_TRUE(raised);
        EXPECT_EQ(first, c.first);
    }
}

}  // namespace
