// The system space on the bench: the core clock's cycles as CYCCNT and
// SysTick count them (across a change of the clock's rate), the fault
// status registers' clearing, the system handlers' enables and priorities,
// and the part's identity; each register named in a fault where the model
// cannot do what a write asks.
#include "bench_fixture.h"
#include "emulated_chip/peripheral_view.h"

namespace {

using emu::Time;
using namespace reg;

constexpr uint32_t SYSTICK = 0xE000E010, DWT = 0xE0001000, DEMCR = 0xE000EDFC, DBGMCU = 0xE0042000;
constexpr uint32_t DWT_CYCCNT = DWT + 0x04, SCB_SHPR1 = SCB + 0x18, SCB_SHCSR = SCB + 0x24,
                   SCB_CFSR = SCB + 0x28, SCB_HFSR = SCB + 0x2C, SCB_BFAR = SCB + 0x38;

void cycleCounterOn()
{
    emu::bench::write(DEMCR, 1u << 24);  // TRCENA
    emu::bench::write(DWT, emu::bench::read(DWT) | 1u);
}

// The image's clock set-up, as RccSwitchesTheCoreToThePllOnceItRuns makes it: 32 MHz.
void coreTo32MHz()
{
    emu::bench::write(RCC_CR, emu::bench::read(RCC_CR) | (1u << 16));
    while (!(emu::bench::read(RCC_CR) & (1u << 17))) {
    }
    emu::bench::write(RCC_CFGR, (1u << 16) | (4u << 18) | (2u << 22));
    emu::bench::write(RCC_CR, emu::bench::read(RCC_CR) | (1u << 24));
    emu::bench::write(FLASH, 0x4);
    emu::bench::write(FLASH, 0x7);
    emu::bench::write(RCC_APB1ENR, emu::bench::read(RCC_APB1ENR) | (1u << 28));
    emu::bench::write(PWR, (emu::bench::read(PWR) & ~(3u << 11)) | (1u << 11));
    emu::bench::write(RCC_CFGR, emu::bench::read(RCC_CFGR) | 3u);
}

// CYCCNT counts only with TRCENA and CYCCNTENA, at the core clock's rate
// whatever it is when, and goes on from a value written to it.
TEST_F(Bench, CyccntCountsTheCoreClocksCyclesWhileEnabled)
{
    EXPECT_EQ(read(DWT), 0x40000000u) << "four comparators";
    emu::bench::run(100 * kMsiCycle);
    EXPECT_EQ(read(DWT_CYCCNT), 0u) << "off at reset";
    write(DWT, 0x40000001u);
    emu::bench::run(100 * kMsiCycle);
    EXPECT_EQ(read(DWT_CYCCNT), 0u) << "without TRCENA";

    cycleCounterOn();
    emu::bench::run(1000 * kMsiCycle);
    EXPECT_EQ(read(DWT_CYCCNT), 1000u);
    coreTo32MHz();  // the bench's accesses take no time
    EXPECT_EQ(read(DWT_CYCCNT), 1000u);
    emu::bench::run(3200 * kCycle32);
    EXPECT_EQ(read(DWT_CYCCNT), 4200u) << "32 MHz cycles after the switch";

    write(DWT_CYCCNT, 0xFFFFFFF0u);
    emu::bench::run(0x20 * kCycle32);
    EXPECT_EQ(read(DWT_CYCCNT), 0x10u) << "wraps at 32 bits";
    write(DWT, 0x40000000u);  // CYCCNTENA off: it holds
    emu::bench::run(50 * kCycle32);
    EXPECT_EQ(read(DWT_CYCCNT), 0x10u);
    write(DWT, 0x40000001u);
    write(DEMCR, 0);  // TRCENA off: it holds too
    emu::bench::run(50 * kCycle32);
    EXPECT_EQ(read(DWT_CYCCNT), 0x10u);
}

// SysTick counts down from what VAL holds to 0, then from LOAD; COUNTFLAG
// says it reached 0 and a read of CTRL clears it (a look does not).
TEST_F(Bench, SysTickCountsDownAndReloadsAtTheCoreClockOrAnEighthOfIt)
{
    EXPECT_EQ(read(SYSTICK + 0x0C), 4000u) << "CALIB";
    write(SYSTICK + 0x04, 99);
    write(SYSTICK + 0x08, 0);
    write(SYSTICK, 0x5);  // ENABLE, the core clock
    emu::bench::run(1 * kMsiCycle);
    EXPECT_EQ(read(SYSTICK + 0x08), 99u) << "from 0 to LOAD at the first tick";
    emu::bench::run(99 * kMsiCycle);
    EXPECT_EQ(read(SYSTICK + 0x08), 0u);
    EXPECT_EQ(emu::peekRegister("SysTick", "CTRL"), 0x10005u) << "a look sees COUNTFLAG";
    EXPECT_EQ(read(SYSTICK), 0x10005u);
    EXPECT_EQ(read(SYSTICK), 0x5u) << "the read cleared it";
    emu::bench::run(1 * kMsiCycle);
    EXPECT_EQ(read(SYSTICK + 0x08), 99u);
    emu::bench::run(250 * kMsiCycle);
    EXPECT_EQ(read(SYSTICK + 0x08), 99u - 50u) << "two more periods of 100 and 50 ticks";
    EXPECT_EQ(read(SYSTICK), 0x10005u);

    write(SYSTICK, 0x1);  // HCLK / 8 from now on, from where it is
    emu::bench::run(80 * kMsiCycle);
    EXPECT_EQ(read(SYSTICK + 0x08), 49u - 10u);
    write(SYSTICK + 0x08, 1234);  // any write clears it
    EXPECT_EQ(read(SYSTICK + 0x08), 0u);
    write(SYSTICK, 0);
    emu::bench::run(800 * kMsiCycle);
    EXPECT_EQ(read(SYSTICK + 0x08), 0u) << "stopped";
}

// The configurable faults' enables and priorities are kept; the active
// bits are the core's (none here); the fault status reads 0 until a fault
// (tests/image/fault_entry_test.cpp), and writing all ones to it is no fault.
TEST_F(Bench, SystemHandlerEnablesAndPrioritiesAreKept)
{
    write(SCB_SHCSR, 0x7u << 16);
    EXPECT_EQ(read(SCB_SHCSR), 0x70000u);
    write(SCB_SHPR1, 0xFFFFFFu);
    EXPECT_EQ(read(SCB_SHPR1), 0xF0F0F0u) << "four bits a priority";
    write(SCB + 0x20, 0xF0F000F0u);
    EXPECT_EQ(read(SCB + 0x20), 0xF0F000F0u) << "SHPR3: the debug monitor, PendSV and SysTick";
    write(SCB_CFSR, 0xFFFFFFFFu);
    write(SCB_HFSR, 0xFFFFFFFFu);
    EXPECT_EQ(read(SCB_CFSR) | read(SCB_HFSR) | read(SCB_BFAR), 0u);
}

TEST_F(Bench, ThePartsIdentityReadsAsTheMediumDensityL151s)
{
    EXPECT_EQ(read(SCB), 0x412FC230u) << "CPUID: Cortex-M3 r2p0";
    EXPECT_EQ(read(DBGMCU) & 0xFFFu, 0x416u) << "DEV_ID";
    EXPECT_EQ(read(0x1FF8004C) & 0xFFFFu, 128u) << "F_SIZE in Kbytes";
    uint32_t uid[3] = {read(0x1FF80050), read(0x1FF80054), read(0x1FF80064)};
    EXPECT_TRUE(uid[0] | uid[1] | uid[2]);
    emu::bench::reset();
    EXPECT_EQ(read(0x1FF80050), uid[0]) << "the same part after a reset";
    EXPECT_EQ(read(0x1FF80058), 0u);
}

// What the models do not follow is named where it is asked for.
TEST_F(Bench, WritesTheSystemSpaceModelsDoNotFollowAreFaultsNamingThem)
{
    struct Case {
        const char* name;
        uint32_t address, value;
        std::string fault;
    } cases[] = {
        {"SysTick's interrupt", SYSTICK, 0x3, "SysTick CTRL: its interrupt (TICKINT) is not modelled"},
        {"a DWT comparator", DWT + 0x28, 0x5, "DWT FUNCTION0: the comparators are not modelled"},
        {"another comparator", DWT + 0x48, 0x4, "DWT FUNCTION2: the comparators are not modelled"},
        {"PC sampling", DWT, 0x40001000u, "DWT CTRL: trace, PC sampling and the profiling counters are not modelled"},
        {"vector catch", DEMCR, 1u << 10, "DCB DEMCR: vector catch and the debug monitor are not modelled"},
        {"a handler made active by hand", SCB_SHCSR, 1u << 7, "SCB SHCSR: making a system handler active"},
        {"a reserved bit of a priority register", SCB_SHPR1 + 3, 0x10, "SCB SHPR1: write to reserved bit 28"},
        {"a write to the part's identity", 0x1FF80050, 0, "write to Device ID U_ID0, a read-only register"},
        {"the trace port", DBGMCU + 0x04, 0x20, "DBGMCU CR: the trace port is not modelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::bench::reset();
        write(c.address & ~3u, c.value << (8 * (c.address & 3u)));
        expectFault({c.fault});
    }
}

}  // namespace
