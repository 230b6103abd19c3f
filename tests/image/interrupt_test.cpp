// The NVIC's priorities on the image: at equal priority the tick and the
// pulse never pre-empt each other; give one a lower priority and the other
// pre-empts it.
#include "image_fixture.h"

namespace {

// Runs with pulses and ticks; `tick` and `pulse` are the pre-emption
// priorities written into NVIC_Init's record for each channel.
uint64_t nestedEntries(uint8_t tick, uint8_t pulse)
{
    image();
    emu::reset();
    emu::atAddress(emu::symbolAddress("_Z9NVIC_InitPK16NVIC_InitTypeDef"), [tick, pulse] {
        uint32_t record = emu::coreRegister(0);
        uint32_t channel = emu::readMemory(record, 1);
        emu::writeMemory(record + 1, 1, channel == 30 ? tick : pulse);
    });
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

}  // namespace
