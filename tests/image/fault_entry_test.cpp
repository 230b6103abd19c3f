// A fault the image takes, as the chip takes it: the status in the SCB
// (CFSR with BFAR where the address is known, HFSR's FORCED when it
// escalates), the frame stacked where it happened, and the core in the
// fault's handler (Default_Handler for every fault of this image) with
// IPSR and EXC_RETURN saying so. The run ends there, as before.
#include "image_fixture.h"

namespace {

constexpr uint32_t kScb = 0xE000ED00, kCfsr = kScb + 0x28, kHfsr = kScb + 0x2C, kBfar = kScb + 0x38;
constexpr uint32_t kShcsr = kScb + 0x24;

struct Taken {
    uint32_t cfsr, hfsr, bfar;
    uint32_t pc, lr, xpsr;
    uint32_t frame[8];  // r0, r1, r2, r3, r12, lr, return address, xPSR
    uint32_t plantedAt;
};

// Runs the image with `plant` at the entry of `function`, to its fault.
Taken runToFault(const char* function, const std::function<void()>& plant,
                 const std::function<void()>& atMain = {})
{
    image();
    emu::reset();
    emu::stopAt(vb::seconds(3));
    Taken t{};
    t.plantedAt = emu::symbolAddress(function);
    emu::atAddress(t.plantedAt, plant);
    if (atMain) {
        emu::atAddress(emu::symbolAddress("main"), atMain);
    }
    emu::run();
    t.cfsr = emu::readRegisterDirect(kCfsr);
    t.hfsr = emu::readRegisterDirect(kHfsr);
    t.bfar = emu::readRegisterDirect(kBfar);
    t.pc = emu::coreRegister(15);
    t.lr = emu::coreRegister(14);
    uint32_t sp = emu::coreRegister(13);
    for (int i = 0; i < 8; i++) {
        t.frame[i] = emu::readMemory(sp + 4 * i, 4);
    }
    return t;
}

TEST(FaultEntry, EachFaultLeavesItsStatusAndFrameAndEntersItsHandler)
{
    image();
    const uint32_t handler = emu::symbolAddress("Default_Handler");
    struct Case {
        const char* name;
        const char* function;
        std::function<void()> plant, atMain;
        uint32_t cfsr, hfsr;
        uint32_t bfar;         // 0: not valid
        uint32_t excReturn;    // where the handler returns to
        bool returnsToPlanted;  // the stacked PC is the planted function's first instruction
    };
    const Case cases[] = {
        // A read through a port pointer where nothing is, in the tick handler.
        {"a precise read fault", "_Z18GPIO_ReadInputDataP12GPIO_TypeDef", [] { emu::setCoreRegister(0, 0x30000000); },
         {}, (1u << 9) | (1u << 15), 1u << 30, 0x30000010, 0xFFFFFFF1u, false},
        // A store there: buffered on this bus, its address unknown.
        {"an imprecise write fault", "_Z12GPIO_SetBitsP12GPIO_TypeDeft", [] { emu::setCoreRegister(0, 0x30000000); },
         {}, 1u << 10, 1u << 30, 0, 0, false},
        // A call into nothing from the main loop, escalated: no fault handler is enabled.
        {"an instruction fetch from nothing", "_Z5Delaym", [] { emu::setCoreRegister(15, 0x30000000); }, {},
         1u << 8, 1u << 30, 0, 0xFFFFFFF9u, false},
        // The same with the bus fault's own handler enabled: taken as a BusFault.
        {"a bus fault taken as its own", "_Z5Delaym", [] { emu::setCoreRegister(15, 0x30000000); },
         [] { emu::writeRegister(kShcsr, 1u << 17); }, 1u << 8, 0, 0, 0xFFFFFFF9u, false},
        // Code from the peripherals' region, which never executes.
        {"an execute-never fetch", "_Z5Delaym", [] { emu::setCoreRegister(15, 0x40000000); }, {}, 1u << 0,
         1u << 30, 0, 0xFFFFFFF9u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Taken t = runToFault(c.function, c.plant, c.atMain);
        ASSERT_FALSE(emu::faults().empty());
        EXPECT_NE(emu::faults().back().find("HardFault"), std::string::npos) << emu::faults().back();
        EXPECT_EQ(t.cfsr, c.cfsr);
        EXPECT_EQ(t.hfsr, c.hfsr);
        if (c.bfar) {
            EXPECT_EQ(t.bfar, c.bfar);
        }
        EXPECT_EQ(t.pc, handler);
        if (c.excReturn) {
            EXPECT_EQ(t.lr, c.excReturn);
        } else {
            EXPECT_EQ(t.lr & 0xFFFFFFF0u, 0xFFFFFFF0u) << "an EXC_RETURN value";
        }
        EXPECT_EQ(t.frame[0] == 0x30000000u || t.frame[6] >= 0x30000000u, true) << "the frame of where it failed";
        EXPECT_TRUE(t.frame[7] & (1u << 24)) << "the stacked xPSR has its Thumb bit";
    }
}

// The exception taken is named in the fault line, with the status a
// handler would read.
TEST(FaultEntry, TheFaultLineNamesTheCauseAndTheStatus)
{
    runToFault("_Z18GPIO_ReadInputDataP12GPIO_TypeDef", [] { emu::setCoreRegister(0, 0x30000000); });
    ASSERT_FALSE(emu::faults().empty());
    const std::string& f = emu::faults().back();
    for (const char* part : {"HardFault", "GPIO_ReadInputData", "r0=30000000", "BusFault PRECISERR escalated",
                             "CFSR=00008200", "HFSR=40000000", "BFAR=30000010"}) {
        EXPECT_NE(f.find(part), std::string::npos) << f << "\n  does not name: " << part;
    }
}

// A vector with its Thumb bit clear: the core's usage fault (INVSTATE),
// escalated, is in the status; the run ends at the vector.
TEST(FaultEntry, AVectorWithItsThumbBitClearLeavesInvstate)
{
    image();
    emu::reset();
    emu::stopAt(vb::seconds(3));
    const uint32_t slot = 0x08000000 + 4 * (16 + 30);
    uint32_t vector = emu::readMemory(slot, 4);
    emu::writeMemory(slot, 4, vector & ~1u);
    emu::run();
    emu::writeMemory(slot, 4, vector);
    EXPECT_EQ(emu::readRegisterDirect(kCfsr), 1u << 17);
    EXPECT_EQ(emu::readRegisterDirect(kHfsr), 1u << 30);
}

}  // namespace
