// The register tables the models are declared by: the reset values, the
// board faults a write makes of a read-only or reserved field, and the view
// by name, whose look at a register has none of a read's effects and sees
// what a read would.
#include <stdexcept>

#include "bench_fixture.h"
#include "emulated_chip/peripheral_view.h"

namespace {

using emu::Time;
using namespace reg;

void allClocksOn()
{
    emu::bench::write(RCC_AHBENR, 0x00008007);   // GPIOA, B, C, FLASH
    emu::bench::write(RCC_APB2ENR, 0x00000201);  // SYSCFG, ADC1
    emu::bench::write(RCC_APB1ENR, 0x10040004);  // TIM4, USART3, PWR
}

bool isClockEnable(const std::string& peripheral, const std::string& reg)
{
    return peripheral == "RCC" && reg.size() > 3 && reg.compare(reg.size() - 3, 3, "ENR") == 0;
}

// What the part's reference describes, checked by name, by a look and by a read.
TEST_F(Bench, RegistersReadTheirResetValues)
{
    struct Case {
        const char* peripheral;
        const char* reg;
        uint32_t value;
    } cases[] = {
        {"GPIOA", "MODER", 0xA8000000u}, {"GPIOB", "MODER", 0x00000280u}, {"GPIOC", "MODER", 0},
        {"GPIOA", "PUPDR", 0x64000000u}, {"GPIOB", "PUPDR", 0x00000100u}, {"GPIOB", "OSPEEDR", 0x000000C0u},
        {"RCC", "CR", 0x00000300u},      {"RCC", "ICSCR", 0x0000B000u},   {"RCC", "CSR", 0x0C000000u},
        {"PWR", "CR", 0x00001000u},      {"PWR", "CSR", 0x00000008u},     {"TIM4", "ARR", 0x0000FFFFu},
        {"USART3", "SR", 0x000000C0u},   {"SCB", "CPUID", 0x412FC230u},   {"SCB", "AIRCR", 0xFA050000u},
        {"SCB", "CCR", 0x00000200u},     {"ADC1", "SR", 0},               {"EXTI", "PR", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peripheral) + " " + c.reg);
        EXPECT_EQ(emu::peekRegister(c.peripheral, c.reg), c.value);
    }
    allClocksOn();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peripheral) + " " + c.reg);
        for (const emu::RegisterView& r : emu::viewPeripheral(c.peripheral).registers) {
            if (r.name == c.reg) {
                EXPECT_EQ(r.resetValue, c.value);
                EXPECT_EQ(read(r.address), c.value);
            }
        }
    }
}

// Every register of every peripheral: at reset, and after a reset that
// followed writes, it reads what its table gives as its reset value.
TEST_F(Bench, TheChipsResetTakesEveryValueFromTheTables)
{
    auto expectAllAtReset = [](bool throughTheBus) {
        for (const std::string& name : emu::peripheralNames()) {
            for (const emu::RegisterView& r : emu::viewPeripheral(name).registers) {
                // IDR reads the pins, the clock enables are on for the reads.
                if (isClockEnable(name, r.name) || r.name == "IDR") continue;
                uint32_t value = throughTheBus ? read(r.address) : r.value;
                EXPECT_EQ(value, r.resetValue) << name << " " << r.name;
            }
        }
    };
    expectAllAtReset(false);
    allClocksOn();
    expectAllAtReset(true);

    write(GPIOB + 0x00, 0x5555);
    write(TIM4 + 0x2C, 10);
    write(SCB + 0x08, 0x08000000);
    write(NVIC_ISER0, 1u << kTim4Irq);
    emu::bench::reset();
    expectAllAtReset(false);
}

// A write that sets a reserved bit or changes a read-only field is a fault
// naming the register and the bits or fields; the rest of it is taken.
TEST_F(Bench, AWriteToAReservedOrReadOnlyFieldIsAFaultNamingIt)
{
    struct Case {
        const char* name;
        uint32_t address, value;
        unsigned size;
        std::vector<std::string> fault;
        int64_t readsAfter;  // -1: not read back
    } cases[] = {
        {"a reserved bit", TIM4 + 0x0C, 0x2001, 4, {"TIM4 DIER: write to reserved bit 13"}, 0x0001},
        {"a byte lane with a reserved bit", TIM4 + 0x0D, 0x21, 1, {"TIM4 DIER: write to reserved bit 13"}, 0x0100},
        {"reserved bits", EXTI + 0x00, 0xFF000001u, 4, {"EXTI IMR: write to reserved bits 24-31"}, 1},
        {"scattered reserved bits", USART3 + 0x10, 0x8090, 4, {"USART3 CR2: write to reserved bits 4, 7, 15"}, 0},
        {"a read-only field", PWR + 0x04, 0x0009, 4, {"PWR CSR: write to its read-only field WUF"}, 0x0008},
        {"two read-only fields", PWR + 0x04, 0x000B, 4, {"PWR CSR: write to its read-only fields WUF, SBF"}, 0x0008},
        {"a read-only field beside writable ones", RCC_CFGR, 0x0000000C, 4,
         {"RCC CFGR: write to its read-only field SWS"}, 0},
        {"a read-only field the model works out", SCB + 0x04, 0x00000005, 4,
         {"SCB ICSR: write to its read-only field VECTACTIVE"}, 0},
        {"a read-only register", GPIOB + 0x10, 1, 4, {"write to GPIOB IDR, a read-only register"}, -1},
        {"a repeated read-only register", NVIC + 0x204, 1, 4, {"write to NVIC IABR1, a read-only register"}, 0},
        {"no register", GPIOB + 0x28, 1, 4, {"write of GPIOB+0x028: no register there"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::bench::reset();
        allClocksOn();
        write(c.address, c.value, c.size);
        expectFault(c.fault);
        if (c.readsAfter >= 0) {
            EXPECT_EQ(read(c.address & ~3u), uint32_t(c.readsAfter));
        }
    }
    write(USART3 + 0x08, 1);
    EXPECT_EQ(emu::bench::takeFaults().size(), 0u);
    write(RCC_APB1ENR, 0);
    write(USART3 + 0x08, 1);
    expectFault({"write of USART3+0x008 with its clock off: ignored", "at no instruction"});
}

// What firmware writes every day is no fault: a flag register's clear
// idiom (ones in its reserved and read-only bits), a read-modify-write that
// writes read-only flags back as read, the NVIC's all-ones disable.
TEST_F(Bench, WritesTheChipTakesAsMeantAreNoFaults)
{
    allClocksOn();
    write(TIM4 + 0x14, 1);  // UIF
    write(TIM4 + 0x10, 0xFFFE);
    EXPECT_EQ(read(TIM4 + 0x10), 0u);
    write(USART3 + 0x00, ~(1u << 6));
    write(ADC1 + 0x00, 0);
    set(RCC_CR, 1u << 0);
    emu::bench::run(10 * kMicrosecond);
    set(RCC_CR, 1u << 18);  // HSIRDY set, written back as read
    set(PWR + 0x04, 1u << 8);
    write(NVIC_ICER0, 0xFFFFFFFFu);
    write(SCB + 0x0C, 0x05FA0300);
    EXPECT_EQ(read(SCB + 0x0C), 0xFA050300u);
}

TEST_F(Bench, APeripheralIsViewedByNameWithItsRegistersAndFields)
{
    std::vector<std::string> names = emu::peripheralNames();
    EXPECT_EQ(names, (std::vector<std::string>{"Device ID", "TIM4", "USART3", "PWR", "SYSCFG", "EXTI", "ADC1",
                                               "ADC common", "GPIOA", "GPIOB", "GPIOC", "RCC", "FLASH", "DWT",
                                               "SysTick", "NVIC", "SCB", "DCB", "DBGMCU"}));
    emu::PeripheralView usart = emu::viewPeripheral("usart3");
    EXPECT_EQ(usart.name, "USART3");
    EXPECT_FALSE(usart.clockOn);
    std::vector<std::string> registers;
    for (const emu::RegisterView& r : usart.registers) {
        registers.push_back(r.name);
    }
    EXPECT_EQ(registers, (std::vector<std::string>{"SR", "DR", "BRR", "CR1", "CR2", "CR3", "GTPR"}));
    const emu::RegisterView& sr = usart.registers[0];
    EXPECT_EQ(sr.address, USART3);
    ASSERT_EQ(sr.fields.size(), 10u);
    const emu::FieldView& tc = sr.fields[6];
    EXPECT_EQ(tc.name, "TC");
    EXPECT_EQ(tc.firstBit, 6u);
    EXPECT_EQ(tc.access, "rc_w0");
    EXPECT_EQ(tc.value, 1u);
    EXPECT_EQ(sr.fields[7].name, "TXE");
    EXPECT_EQ(sr.fields[7].access, "r");

    // Repeated registers and fields get their numbers.
    emu::PeripheralView adc = emu::viewPeripheral("ADC_COMMON");
    EXPECT_EQ(adc.registers[1].name, "CCR");
    emu::PeripheralView port = emu::viewPeripheral("GPIOB");
    EXPECT_EQ(port.registers[0].fields[15].name, "MODER15");
    EXPECT_EQ(port.registers[0].fields[3].value, 2u) << "PB3 on its alternate function at reset";
    EXPECT_EQ(emu::viewPeripheral("SYSCFG").registers[3].name, "EXTICR2");
    EXPECT_EQ(emu::viewPeripheral("NVIC").registers.back().name, "IPR15");

    std::string text = emu::formatPeripheral(usart);
    EXPECT_NE(text.find("USART3 at 0x40004800, clock off"), std::string::npos) << text;
    EXPECT_NE(text.find("SR       0x40004800 = 0x000000c0 (reset 0x000000c0)"), std::string::npos) << text;
    EXPECT_NE(text.find("TC             [6]     rc_w0  0x1"), std::string::npos) << text;
}

TEST_F(Bench, AnUnknownPeripheralOrRegisterIsRefusedNamingWhatThereIs)
{
    struct Case {
        const char* peripheral;
        const char* reg;
        std::vector<std::string> message;
    } cases[] = {
        {"USART2", "SR", {"no peripheral 'USART2'", "USART3", "GPIOC"}},
        {"USART3", "ISR", {"no register 'ISR' in USART3", "SR, DR, BRR, CR1"}},
        {"NVIC", "ISER8", {"no register 'ISER8' in NVIC", "ISER7"}},
        {"", "", {"no peripheral ''"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peripheral);
        try {
            emu::peekRegister(c.peripheral, c.reg);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            for (const std::string& part : c.message) {
                EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
            }
        }
    }
    EXPECT_THROW(emu::viewPeripheral("TIM2"), std::invalid_argument);
}

// A read that changes something: the look does not, the read does.
TEST_F(Bench, ALookAtARegisterHasNoneOfTheEffectsOfItsRead)
{
    struct Case {
        const char* name;
        void (*setup)();
        uint32_t address;  // for the read
        const char* peripheral;
        const char* reg;
        bool (*effectSeen)();  // after the look or the read
    } cases[] = {
        {"USART3 SR, the first half of clearing TC",
         [] {
             setField(GPIOB + 0x00, 20, 2, 2);
             setField(GPIOB + 0x24, 8, 4, 7);
             write(USART3 + 0x08, 218);
             write(USART3 + 0x0C, 0x2008);
             emu::bench::sleep(10 * 218 * kMsiCycle);
         },
         USART3, "USART3", "SR",
         [] {
             write(USART3 + 0x04, 'x');
             return !(read(USART3 + 0x00) & (1u << 6));
         }},
        {"ADC1 DR, which clears EOC",
         [] {
             set(RCC_CR, 1u << 0);
             emu::bench::run(4 * kMicrosecond);
             setField(GPIOB + 0x00, 24, 2, 3);
             write(ADC1 + 0x40, 18);
             write(ADC1 + 0x08, 1);
             emu::bench::run(3 * kMicrosecond);
             write(ADC1 + 0x08, 1 | (1u << 30));
             emu::bench::run(kMicrosecond);
         },
         ADC1 + 0x58, "ADC1", "DR", [] { return !(read(ADC1 + 0x00) & (1u << 1)); }},
        {"RCC CR, a poll of the crystal",
         [] {
             emu::setCrystal({emu::CrystalKind::Late, 1});
             write(RCC_CR, read(RCC_CR) | (1u << 16));
         },
         RCC_CR, "RCC", "CR",
         [] { return (read(RCC_CR) & (1u << 17)) != 0; }},  // the second poll finds it ready
    };
    for (const Case& c : cases) {
        for (bool look : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (look ? ", looked at" : ", read"));
            emu::bench::reset();
            allClocksOn();
            c.setup();
            if (look) {
                for (int i = 0; i < 5; i++) emu::peekRegister(c.peripheral, c.reg);
            } else {
                read(c.address);
            }
            EXPECT_EQ(c.effectSeen(), !look);
        }
    }
}

// A look sees what the core's read would see at that time, also where the
// model has not yet taken a change that shows only in its registers (a
// byte gone from the data register, a conversion ended, a pulse ended, HSI
// ready): every register of every peripheral, at times such changes fall
// between.
TEST_F(Bench, ALookSeesWhatTheCoresReadWould)
{
    allClocksOn();
    setField(GPIOB + 0x0C, 0, 2, 1);  // PB0 pulled up
    setField(GPIOB + 0x00, 20, 2, 2);
    setField(GPIOB + 0x24, 8, 4, 7);
    setField(GPIOB + 0x00, 24, 2, 3);
    write(USART3 + 0x08, 218);
    write(USART3 + 0x0C, 0x2008);
    write(USART3 + 0x04, 'a');
    set(RCC_CR, 1u << 0);
    write(TIM4 + 0x00, 1);
    emu::addPulses({vb::Cycles(40 * 32), vb::Cycles(1100 * 32)});
    emu::bench::run(4 * kMicrosecond);
    write(ADC1 + 0x40, 18);
    write(ADC1 + 0x08, 1);
    emu::bench::run(3 * kMicrosecond);
    write(ADC1 + 0x08, 1 | (1u << 30));

    for (Time at : {10 * kMicrosecond, 50 * kMicrosecond, 70 * kMicrosecond, 1050 * kMicrosecond,
                    1101 * kMicrosecond, 2100 * kMicrosecond, 3000 * kMicrosecond}) {
        SCOPED_TRACE(std::to_string(uint64_t(at / kMicrosecond)) + " us");
        emu::bench::runTo(at);
        struct Seen {
            std::string name;
            uint32_t address, value;
        };
        std::vector<Seen> looks;
        for (const std::string& name : emu::peripheralNames()) {
            for (const emu::RegisterView& r : emu::viewPeripheral(name).registers) {
                looks.push_back({name + " " + r.name, r.address, r.value});
            }
        }
        for (const Seen& s : looks) {
            EXPECT_EQ(read(s.address), s.value) << s.name;
        }
        if (at == 2100 * kMicrosecond) {
            write(USART3 + 0x04, 'b');
        }
    }
    EXPECT_EQ(emu::wire(), (std::vector<uint8_t>{'a', 'b'}));
}

}  // namespace
