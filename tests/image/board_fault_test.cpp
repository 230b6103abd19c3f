// What the chip would not honour is a board fault naming the PC and the
// function it was in. Each case plants one fault into a run of the real
// image at the entry of a function (by changing a register or an argument
// there) and expects it named.
#include "image_fixture.h"
#include "sim/scenario/inputs.h"

namespace {

constexpr uint32_t kGpioB = 0x40020400, kRcc = 0x40023800, kUsart3 = 0x40004800;
constexpr uint32_t kAdcFlagEoc = 2;

// Returns from the function just entered with `value`.
void returnAtOnce(uint32_t value)
{
    emu::setCoreRegister(0, value);
    emu::setCoreRegister(15, emu::coreRegister(14));
}

struct FaultCase {
    const char* name;
    const char* function;  // where the fault is planted, on entry
    std::function<void()> plant;
    std::vector<std::string> expected;  // all in one fault line
};

std::string firstMatching(const std::vector<std::string>& faults, const std::vector<std::string>& parts)
{
    for (const std::string& f : faults) {
        bool all = true;
        for (const std::string& p : parts) {
            all = all && f.find(p) != std::string::npos;
        }
        if (all) return f;
    }
    return "";
}

TEST(BoardFaults, EachIsNamedWithItsPcAndFunction)
{
    const FaultCase cases[] = {
        {"a peripheral used with its clock off", "_Z14ADC_CommonInitPK21ADC_CommonInitTypeDef",
         [] { emu::writeRegister(kRcc + 0x20, emu::readRegisterDirect(kRcc + 0x20) & ~(1u << 9)); },
         {"ADC common+0x004 with its clock off", "ADC_CommonInit"}},
        {"an address that is no register", "_Z9GPIO_InitP12GPIO_TypeDefPK16GPIO_InitTypeDef",
         [] { emu::setCoreRegister(0, 0x40020C00); }, {"0x40020c00: no register there", "GPIO_Init"}},
        {"a write to a read-only register", "_Z12GPIO_SetBitsP12GPIO_TypeDeft",
         [] { emu::setCoreRegister(0, kGpioB - 8); }, {"write to GPIOB IDR, a read-only register", "GPIO_SetBits"}},
        {"a conversion on a pin not in analog mode", "_Z21ADC_SoftwareStartConvP11ADC_TypeDef",
         [] { emu::writeRegister(kGpioB, emu::readRegisterDirect(kGpioB) & ~(3u << 24)); },
         {"PB12 is not in analog mode", "ADC_SoftwareStartConv"}},
        {"a transmit pin not on its alternate function", "_Z14USART_SendDataP13USART_TypeDeft",
         [] { emu::writeRegister(kGpioB + 0x24, emu::readRegisterDirect(kGpioB + 0x24) & ~(0xFu << 8)); },
         {"PB10 is not on alternate function 7", "USART_SendData"}},
        {"a conversion of a channel with nothing wired to it", "_Z24ADC_RegularChannelConfigP11ADC_TypeDefhhh",
         [] { emu::setCoreRegister(1, 5); },
         {"ADC channel 5 converted: nothing is wired there", "ADC_SoftwareStartConv"}},
        {"the result read before the end of conversion", "_Z17ADC_GetFlagStatusP11ADC_TypeDeft",
         [] {
             if (emu::coreRegister(1) == kAdcFlagEoc) returnAtOnce(1);
         },
         {"ADC DR read before the end of conversion", "ADC_GetConversionValue"}},
        {"a start during a conversion", "_Z17ADC_GetFlagStatusP11ADC_TypeDeft",
         [] {
             // The first poll for the end starts the converter again.
             if (emu::coreRegister(1) == kAdcFlagEoc) {
                 emu::setCoreRegister(15, emu::symbolAddress("_Z21ADC_SoftwareStartConvP11ADC_TypeDef"));
             }
         },
         {"ADC conversion started during a conversion", "ADC_SoftwareStartConv"}},
        {"a divisor for another baud rate than the display's", "_Z14USART_SendDataP13USART_TypeDeft",
         [] { emu::writeRegister(kUsart3 + 0x08, 2 * emu::readRegisterDirect(kUsart3 + 0x08)); },
         {"USART3 sends at 4800 baud", "the display reads 9600 and receives nothing", "USART_SendData"}},
        {"a port register at 0x28, where this part has none", "_Z14GPIO_ResetBitsP12GPIO_TypeDeft",
         [] { emu::setCoreRegister(0, emu::coreRegister(0) + 0x28 - 0x1A); },
         {"+0x028: no register there", "GPIO_ResetBits"}},
        {"a HardFault, with the stacked registers", "_Z18GPIO_ReadInputDataP12GPIO_TypeDef",
         [] { emu::setCoreRegister(0, 0x30000000); },
         {"HardFault", "GPIO_ReadInputData", "r0=30000000", "lr=", "xpsr="}},
        {"an interrupt whose flag is never cleared", "_Z21TIM_ClearITPendingBitP11TIM_TypeDeft",
         [] { emu::setCoreRegister(15, emu::coreRegister(14)); },
         {"TIM4_IRQHandler", "interrupt storm", "never cleared"}},
        // This handler returns by popping its stacked LR: each tail-chained
        // entry must find EXC_RETURN in LR, not what the last call left there.
        {"a handler that returns through its own frame and never clears its flag", "_Z16EXTI_GetITStatusm",
         [] {
             emu::setCoreRegister(0, 0);
             emu::setCoreRegister(15, emu::coreRegister(14));
         },
         {"EXTI0_IRQHandler", "interrupt storm", "never cleared"}},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        image();
        emu::reset();
        emu::setWindowRuns(parseWindowCounts("5*3"));
        emu::stopAfterCycles(2);
        // Some faults leave the firmware waiting for ever for a flag.
        emu::stopAt(vb::seconds(10));
        emu::atAddress(emu::symbolAddress(c.function), c.plant);
        emu::run();
        std::string found = firstMatching(emu::faults(), c.expected);
        EXPECT_FALSE(found.empty()) << (emu::faults().empty() ? "no fault at all" : emu::faults().front());
        // The PC is given as an address in flash.
        EXPECT_NE(found.find("at 0x080"), std::string::npos) << found;
    }
}

// The core runs Thumb code only: a vector with bit 0 clear is a usage fault
// (INVSTATE) at its first instruction, and the run ends there, whatever the
// address would have run.
TEST(BoardFaults, AVectorWithItsThumbBitClearIsAUsageFaultNamingIt)
{
    struct Case {
        const char* name;
        uint32_t slot;
        const char* expected;
    } cases[] = {
        {"reset", 0x08000004, "the reset vector"},
        {"TIM4", 0x08000000 + 4 * (16 + 30), "TIM4's vector"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image();
        emu::reset();
        emu::stopAt(vb::seconds(3));
        uint32_t vector = emu::readMemory(c.slot, 4);
        ASSERT_TRUE(vector & 1u);
        emu::writeMemory(c.slot, 4, vector & ~1u);
        emu::run();
        emu::writeMemory(c.slot, 4, vector);
        std::string found = firstMatching(emu::faults(), {c.expected, "Thumb bit clear", "INVSTATE"});
        EXPECT_FALSE(found.empty()) << (emu::faults().empty() ? "no fault at all" : emu::faults().front());
        EXPECT_EQ(emu::faults().size(), 1u);
        EXPECT_LT(emu::now(), vb::seconds(3)) << "the run ends at the fault";
    }
}

// A return into a null pointer (the link register cleared on a
// function's entry): the fault is at address 0, said so, and names no
// symbol of the C library that happens to sit there.
TEST(BoardFaults, AJumpToAddressZeroIsAFaultAtAddressZero)
{
    image();
    emu::reset();
    emu::stopAt(vb::seconds(3));
    emu::atAddress(emu::symbolAddress("_Z5Delaym"), [] { emu::setCoreRegister(14, 0); });
    emu::run();
    ASSERT_EQ(emu::faults().size(), 1u);
    const std::string& fault = emu::faults().front();
    EXPECT_NE(fault.find("HardFault"), std::string::npos) << fault;
    EXPECT_NE(fault.find(" at address 0: "), std::string::npos) << fault;
    EXPECT_EQ(fault.find('+'), std::string::npos) << fault;
}

// With PB10 on another alternate function the display receives nothing,
// and so counts no cycle: a run to so many cycles must still end, after
// the firmware's own, and say why.
TEST(BoardFaults, ARunWhoseDisplayReceivesNothingStillEndsAfterItsCycles)
{
    image();
    emu::reset();
    emu::setWindowRuns(parseWindowCounts("5*5"));
    emu::stopAfterCycles(3);
    emu::stopAt(vb::seconds(60));  // only so that a failure cannot hang the test
    emu::atAddress(emu::symbolAddress("_Z16GPIO_PinAFConfigP12GPIO_TypeDefhh"), [] {
        if (emu::coreRegister(1) == 10) emu::setCoreRegister(2, 0);
    });
    emu::run();
    EXPECT_TRUE(emu::transfers().empty());
    EXPECT_LT(emu::now(), vb::seconds(8));
    EXPECT_GT(emu::now(), vb::seconds(3));
    std::string found =
        firstMatching(emu::faults(), {"the display received 0 measurement cycles of the 3", "the run ends here"});
    EXPECT_FALSE(found.empty()) << (emu::faults().empty() ? "no fault at all" : emu::faults().back());
}

TEST(BoardFaults, TheImageAsBuiltHasNone)
{
    Outcome o = runOn(image(), [](Device& d) {
        d.setWindowRuns(parseWindowCounts("50*4"));
        d.stopAfterCycles(4);
    });
    EXPECT_TRUE(o.faults.empty()) << o.faults.front();
}

}  // namespace
