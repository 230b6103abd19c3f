// Each peripheral model on its own: its registers written through the bus,
// time let pass, then its flags, the interrupt the NVIC would take and what
// it puts out, checked against the part's behaviour as the emulator's
// documents state it (docs/emulated-chip.md).
#include "bench_fixture.h"

namespace {

using emu::Time;
using namespace reg;

// ---- TIM4

// An update every (PSC + 1) x (ARR + 1) timer clocks sets UIF, and with
// UIE the NVIC has TIM4's interrupt pending until UIF is cleared.
TEST_F(Bench, Tim4UpdatesEveryPeriodAndRaisesItsInterruptWithUie)
{
    set(RCC_APB1ENR, 1u << 2);
    write(TIM4 + 0x28, 1);   // PSC
    write(TIM4 + 0x2C, 99);  // ARR
    write(TIM4 + 0x14, 1);   // EGR UG: reload, and UIF with it (URS clear)
    EXPECT_EQ(read(TIM4 + 0x10), 1u);
    write(TIM4 + 0x10, 0xFFFE);  // the clear idiom: UIF written 0, the rest 1
    EXPECT_EQ(read(TIM4 + 0x10), 0u);
    write(NVIC_ISER0, 1u << kTim4Irq);

    const Time period = 2 * 100 * kMsiCycle;
    const Time t0 = now();
    write(TIM4 + 0x00, 1);  // CEN
    emu::bench::runTo(t0 + period - 1);
    EXPECT_EQ(read(TIM4 + 0x10), 0u);
    EXPECT_EQ(read(TIM4 + 0x24), 99u) << "CNT, one count per two timer clocks";
    emu::bench::runTo(t0 + period);
    EXPECT_EQ(emu::bench::pendingInterrupt(), -1) << "UIF is set, but UIE is not";
    EXPECT_EQ(read(TIM4 + 0x10), 1u);
    EXPECT_EQ(read(TIM4 + 0x24), 0u);

    write(TIM4 + 0x0C, 1);  // DIER UIE
    EXPECT_EQ(emu::bench::pendingInterrupt(), kTim4Irq);
    write(TIM4 + 0x10, 0xFFFE);
    EXPECT_EQ(emu::bench::pendingInterrupt(), -1);
    emu::bench::runTo(t0 + 2 * period - 1);
    EXPECT_EQ(emu::bench::pendingInterrupt(), -1);
    emu::bench::runTo(t0 + 2 * period);
    EXPECT_EQ(emu::bench::pendingInterrupt(), kTim4Irq);

    // UG with URS set reloads without the flag.
    write(TIM4 + 0x10, 0xFFFE);
    write(TIM4 + 0x00, 0x5);  // CEN | URS
    write(TIM4 + 0x14, 1);
    EXPECT_EQ(read(TIM4 + 0x10), 0u);
    EXPECT_EQ(read(TIM4 + 0x24), 0u);
}

// With APB1 divided, the timers run at twice its clock.
TEST_F(Bench, Tim4CountsTwiceTheApb1ClockWhenApb1IsDivided)
{
    struct Case {
        uint32_t ppre1;
        Time timerClock;
    } cases[] = {
        {0, kMsiCycle}, {4, kMsiCycle}, {5, 2 * kMsiCycle}, {6, 4 * kMsiCycle}, {7, 8 * kMsiCycle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("PPRE1 " + std::to_string(c.ppre1));
        emu::bench::reset();
        setField(RCC_CFGR, 8, 3, c.ppre1);
        set(RCC_APB1ENR, 1u << 2);
        write(TIM4 + 0x2C, 9);
        write(TIM4 + 0x14, 1);
        write(TIM4 + 0x10, 0);
        Time t0 = now();
        write(TIM4 + 0x00, 1);
        emu::bench::runTo(t0 + 10 * c.timerClock - 1);
        EXPECT_EQ(read(TIM4 + 0x10), 0u);
        emu::bench::runTo(t0 + 10 * c.timerClock);
        EXPECT_EQ(read(TIM4 + 0x10), 1u);
    }
}

// ---- USART3

class Usart3 : public Bench {
protected:
    // 9620 baud from the reset oscillator, PB10 on alternate function 7.
    static constexpr uint32_t kBrr = 218;
    static constexpr Time kFrame = 10 * kBrr * kMsiCycle;
    static constexpr uint32_t SR = USART3 + 0x00, DR = USART3 + 0x04, CR1 = USART3 + 0x0C;
    static constexpr uint32_t TC = 1u << 6, TXE = 1u << 7;

    struct Byte {
        vb::Cycles start;
        uint8_t value;
    };
    std::vector<Byte> display;  // what reaches the display, with the time each starts on the line

    void SetUp() override
    {
        Bench::SetUp();
        display.clear();
        emu::onWireByte([this](vb::Cycles t, uint8_t b) { display.push_back({t, b}); });
        set(RCC_AHBENR, 1u << 1);
        set(RCC_APB1ENR, 1u << 18);
        setField(GPIOB + 0x00, 20, 2, 2);  // PB10 alternate
        setField(GPIOB + 0x24, 8, 4, 7);   // AF7
        write(USART3 + 0x08, kBrr);
    }
};

// TXE and TC follow the data and shift registers; enabling the transmitter
// sends an idle frame first; a byte takes ten bit times on the line.
TEST_F(Usart3, SendsFramesOfTenBitTimesWithTxeAndTcFollowing)
{
    EXPECT_EQ(read(SR), TXE | TC) << "at reset";
    const Time t0 = now();
    write(CR1, 0x2008);  // UE | TE: the idle frame
    EXPECT_EQ(read(SR), TXE | TC) << "TC keeps what it was";
    write(DR, 'A');  // after a read of SR that saw TC: TC clears
    EXPECT_EQ(read(SR), 0u) << "the byte waits in the data register";

    emu::bench::runTo(t0 + kFrame - 1);
    EXPECT_EQ(read(SR), 0u);
    EXPECT_TRUE(emu::wire().empty());
    // Seen by the next access, as of the time it left the data register.
    emu::bench::runTo(t0 + kFrame + 5 * kMsiCycle);
    EXPECT_EQ(read(SR), TXE);
    ASSERT_EQ(display.size(), 1u);
    EXPECT_EQ(display[0].value, 'A');
    EXPECT_EQ(display[0].start, emu::toBoardCycles(t0 + kFrame));

    write(DR, 'B');  // while 'A' is on the line
    EXPECT_EQ(read(SR), 0u);
    emu::bench::sleepTo(t0 + 3 * kFrame - 1);
    // Asleep, the core touches no register: the byte reached the line at its time all the same.
    EXPECT_EQ(display.size(), 2u);
    EXPECT_EQ(read(SR), TXE) << "'B' on the line";
    emu::bench::sleepTo(t0 + 3 * kFrame);
    EXPECT_EQ(read(SR), TXE | TC) << "a frame left with the data register empty";
    ASSERT_EQ(display.size(), 2u);
    EXPECT_EQ(display[1].start, emu::toBoardCycles(t0 + 2 * kFrame));
    EXPECT_EQ(emu::wire(), (std::vector<uint8_t>{'A', 'B'}));
}

// TC is cleared by a read of SR that saw it, then a data write: a data
// write without that read leaves it set (the firmware's first byte after
// reset is followed by the second at once). Writing 0 to TC clears it.
TEST_F(Usart3, ADataWriteWithoutTheReadOfSrBeforeItLeavesTcSet)
{
    write(CR1, 0x2008);
    emu::bench::sleep(kFrame);
    write(DR, 'C');
    EXPECT_EQ(read(SR), TXE | TC);
    write(SR, ~TC);
    EXPECT_EQ(read(SR), TXE);
}

// What the chip would not send as the display reads it.
TEST_F(Usart3, AByteTheDisplayCannotReadIsAFaultNamingWhy)
{
    struct Case {
        const char* name;
        void (*setup)();
        std::vector<std::string> fault;
        bool onTheLine, toTheDisplay;
    } cases[] = {
        {"PB10 on another function", [] { setField(GPIOB + 0x24, 8, 4, 0); },
         {"USART3 byte sent while PB10 is not on alternate function 7"}, false, false},
        {"the transmitter off", [] { write(CR1, 0x2000); }, {"USART3 DR written with the transmitter off"}, false,
         false},
        {"half the baud rate", [] { write(USART3 + 0x08, 2 * kBrr); },
         {"USART3 sends at 4810 baud (BRR 436): the display reads 9600"}, true, false},
        {"nine data bits", [] { write(CR1, 0x3008); }, {"USART3 frame other than 8N1"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        write(CR1, 0x2008);
        emu::bench::sleep(kFrame);
        c.setup();
        write(DR, 'x');
        expectFault(c.fault);
        emu::bench::sleep(kFrame);
        EXPECT_EQ(emu::wire().size(), c.onTheLine ? 1u : 0u);
        EXPECT_EQ(display.size(), c.toTheDisplay ? 1u : 0u);
    }
    // A third byte while one is on the line and one waits.
    SetUp();
    write(CR1, 0x2008);
    write(DR, 'a');
    write(DR, 'b');
    expectFault({"USART3 DR written while full: a byte lost"});
}

// ---- ADC1

class Adc1 : public Bench {
protected:
    static constexpr uint32_t SR = ADC1 + 0x00, CR2 = ADC1 + 0x08, SQR5 = ADC1 + 0x40, DR = ADC1 + 0x58;
    static constexpr uint32_t EOC = 1u << 1, STRT = 1u << 4, ADONS = 1u << 6;
    static constexpr uint32_t ADON = 1u << 0, SWSTART = 1u << 30;
    // Sample time code 0 (4 clocks) + 12 at 12 bits, HSI undivided.
    static constexpr Time kConversion = 16 * kHsiCycle;

    void SetUp() override
    {
        Bench::SetUp();
        set(RCC_AHBENR, 1u << 1);
        set(RCC_APB2ENR, 1u << 9);
        set(RCC_CR, 1u << 0);  // HSION
        emu::bench::run(4 * kMicrosecond);
        setField(GPIOB + 0x00, 24, 2, 3);  // PB12 analog
        write(SQR5, 18);                   // the first conversion: channel 18
    }
    static void switchOn()
    {
        write(CR2, ADON);
        emu::bench::run(3 * kMicrosecond);
    }
};

// ADONS after the power-up, STRT while converting, EOC and the battery's
// counts in DR at the end, EOC cleared by reading DR.
TEST_F(Adc1, ConvertsTheBatteryAndSetsEocAtTheEnd)
{
    const Time on = now();
    write(CR2, ADON);
    EXPECT_EQ(read(SR), 0u);
    emu::bench::runTo(on + 3 * kMicrosecond - 1);
    EXPECT_EQ(read(SR), 0u);
    emu::bench::runTo(on + 3 * kMicrosecond);
    EXPECT_EQ(read(SR), ADONS);

    struct Case {
        uint16_t millivolts;
        uint32_t counts;  // 1.14 mV a count, rounded
    } cases[] = {{3900, 3421}, {3000, 2632}, {0, 0}, {4668, 4095}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.millivolts) + " mV");
        emu::setBatteryMillivolts(c.millivolts);
        const Time start = now();
        write(CR2, ADON | SWSTART);
        EXPECT_EQ(read(CR2), ADON) << "SWSTART reads 0";
        EXPECT_EQ(read(SR), ADONS | STRT);
        emu::bench::runTo(start + kConversion - 1);
        EXPECT_EQ(read(SR), ADONS | STRT);
        emu::bench::runTo(start + kConversion);
        EXPECT_EQ(read(SR), ADONS | EOC);
        EXPECT_EQ(read(DR), c.counts);
        EXPECT_EQ(read(SR), ADONS);
    }
}

TEST_F(Adc1, AConversionTheChipWouldNotMakeIsAFaultNamingWhy)
{
    struct Case {
        const char* name;
        void (*misuse)();
        std::vector<std::string> fault;
    } cases[] = {
        {"a start before ADONS",
         [] {
             write(CR2, ADON);
             write(CR2, ADON | SWSTART);
         },
         {"ADC conversion started with the converter not on (ADONS clear)"}},
        {"no HSI",
         [] {
             clear(RCC_CR, 1u << 0);
             write(CR2, ADON);
         },
         {"ADC switched on while the internal 16 MHz oscillator is not ready: it stays off"}},
        {"a channel with nothing wired",
         [] {
             write(SQR5, 5);
             switchOn();
             write(CR2, ADON | SWSTART);
         },
         {"ADC channel 5 converted: nothing is wired there"}},
        {"PB12 not analog",
         [] {
             setField(GPIOB + 0x00, 24, 2, 0);
             switchOn();
             write(CR2, ADON | SWSTART);
         },
         {"ADC channel 18 converted while PB12 is not in analog mode"}},
        {"DR read during the conversion",
         [] {
             switchOn();
             write(CR2, ADON | SWSTART);
             read(DR);
         },
         {"ADC DR read before the end of conversion"}},
        {"a start during the conversion",
         [] {
             switchOn();
             write(CR2, ADON | SWSTART);
             write(CR2, ADON | SWSTART);
         },
         {"ADC conversion started during a conversion: the start is ignored"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.misuse();
        expectFault(c.fault);
    }
}

// ---- EXTI line 0 from the detector on PB0

class Exti0 : public Bench {
protected:
    static constexpr uint32_t IMR = EXTI + 0x00, RTSR = EXTI + 0x08, FTSR = EXTI + 0x0C, SWIER = EXTI + 0x10,
                              PR = EXTI + 0x14;
    static constexpr vb::Cycles kPulseAt = 1000;
    const Time pulseStart = emu::fromBoardCycles(kPulseAt);
    const Time pulseEnd = pulseStart + 25 * kMicrosecond;

    void SetUp() override
    {
        Bench::SetUp();
        set(RCC_AHBENR, 1u << 1);
        set(RCC_APB2ENR, 1u << 0);
        setField(GPIOB + 0x0C, 0, 2, 1);    // PB0 pulled up: the line idles high
        setField(SYSCFG + 0x08, 0, 4, 1);   // EXTI0 from port B
        write(NVIC_ISER0, 1u << kExti0Irq);
    }
};

// The selected edge on an unmasked line sets its pending bit (the pulse's
// start is falling, its end rising); writing 1 clears it.
TEST_F(Exti0, ThePulsesEdgeSetsThePendingBitOfTheSelectedTrigger)
{
    struct Case {
        const char* name;
        uint32_t imr, ftsr, rtsr;
        bool atStart, atEnd;
    } cases[] = {
        {"falling", 1, 1, 0, true, true},
        {"rising", 1, 0, 1, false, true},
        {"masked", 0, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        write(IMR, c.imr);
        write(FTSR, c.ftsr);
        write(RTSR, c.rtsr);
        emu::addPulses({kPulseAt});
        emu::bench::sleepTo(pulseStart - 1);
        EXPECT_EQ(emu::bench::pendingInterrupt(), -1);
        emu::bench::sleepTo(pulseStart);
        EXPECT_EQ(read(GPIOB + 0x10) & 1u, 0u) << "PB0 low";
        EXPECT_EQ(emu::bench::pendingInterrupt(), c.atStart ? kExti0Irq : -1);
        emu::bench::sleepTo(pulseEnd);
        EXPECT_EQ(read(GPIOB + 0x10) & 1u, 1u) << "PB0 high again";
        EXPECT_EQ(read(PR), c.atEnd ? 1u : 0u);
        EXPECT_EQ(emu::bench::pendingInterrupt(), c.atEnd ? kExti0Irq : -1);
        write(PR, 1);
        EXPECT_EQ(read(PR), 0u);
        EXPECT_EQ(emu::bench::pendingInterrupt(), -1);
    }
}

// A 1 written to SWIER where it held 0 makes an unmasked line pending.
TEST_F(Exti0, TheSoftwareTriggerSetsThePendingBitOfAnUnmaskedLine)
{
    write(SWIER, 1);
    EXPECT_EQ(read(PR), 0u) << "masked";
    write(IMR, 1);
    write(SWIER, 1);
    EXPECT_EQ(read(PR), 0u) << "SWIER held 1 already";
    write(PR, 1);
    EXPECT_EQ(read(SWIER), 0u) << "cleared with the pending bit";
    write(SWIER, 1);
    EXPECT_EQ(read(PR), 1u);
    EXPECT_EQ(emu::bench::pendingInterrupt(), kExti0Irq);
}

// A pulse's edge and TIM4's update at one time, both of one priority: the
// NVIC takes EXTI0, the lower number, whether the core runs or sleeps up to
// them and whichever the priority they share.
TEST_F(Exti0, APulseAndATim4UpdateTogetherTakeExti0First)
{
    // An update every 1024 reset-oscillator cycles, a whole number of board cycles.
    constexpr vb::Cycles kUpdateAt = 1024 * kMsiCycle / emu::kUnitsPerBoardCycle;
    for (bool asleep : {false, true}) {
        for (uint8_t priority : {0x00, 0x50, 0xF0}) {
            SCOPED_TRACE(std::string(asleep ? "asleep" : "running") + ", priority " + std::to_string(priority));
            SetUp();
            write(IMR, 1);
            write(FTSR, 1);
            set(RCC_APB1ENR, 1u << 2);
            write(TIM4 + 0x2C, 1023);  // ARR
            write(TIM4 + 0x0C, 1);     // DIER UIE
            write(NVIC_IPR0 + kExti0Irq, priority, 1);
            write(NVIC_IPR0 + kTim4Irq, priority, 1);
            write(NVIC_ISER0, 1u << kTim4Irq);
            ASSERT_EQ(now(), 0u);
            write(TIM4 + 0x00, 1);  // CEN
            emu::addPulses({kUpdateAt});
            const Time both = emu::fromBoardCycles(kUpdateAt);
            asleep ? emu::bench::sleepTo(both - 1) : emu::bench::runTo(both - 1);
            EXPECT_EQ(emu::bench::pendingInterrupt(), -1);
            asleep ? emu::bench::sleepTo(both) : emu::bench::runTo(both);
            EXPECT_EQ(read(TIM4 + 0x10) & 1u, 1u) << "UIF";
            EXPECT_EQ(read(PR), 1u);
            EXPECT_EQ(emu::bench::pendingInterrupt(), kExti0Irq);
            write(PR, 1);
            EXPECT_EQ(emu::bench::pendingInterrupt(), kTim4Irq);
        }
    }
}

// ---- GPIO outputs

// BSRR's set half wins over its reset half; an open-drain output written 1
// drives nothing; IDR reads the pin as driven.
TEST_F(Bench, APortDrivesItsOutputsAsOdrAndBsrrSay)
{
    set(RCC_AHBENR, 1u << 1);
    std::vector<vb::Edge> edges;
    emu::onPinChange([&](const vb::Edge& e) {
        if (e.port == 'B' && e.pin == 3) edges.push_back(e);
    });
    setField(GPIOB + 0x00, 6, 2, 1);  // PB3 output, ODR 0
    struct Step {
        uint32_t address, value;
        int8_t level;
    } steps[] = {
        {GPIOB + 0x18, 1u << 3, 1},               // BSRR set
        {GPIOB + 0x18, 1u << 19, 0},              // BSRR reset
        {GPIOB + 0x18, (1u << 3) | (1u << 19), 1},  // both: set wins
        {GPIOB + 0x04, 1u << 3, -1},              // open drain, ODR 1: released
        {GPIOB + 0x14, 0, 0},                     // ODR 0: driven low
    };
    int8_t expected[] = {0, 1, 0, 1, -1, 0};
    for (const Step& s : steps) {
        emu::bench::run(kMsiCycle);
        write(s.address, s.value);
        EXPECT_EQ((read(GPIOB + 0x10) >> 3) & 1u, s.level == 1 ? 1u : 0u);
    }
    ASSERT_EQ(edges.size(), 6u);
    for (size_t i = 0; i < edges.size(); i++) {
        EXPECT_EQ(edges[i].level, expected[i]) << "edge " << i;
    }
    EXPECT_EQ(read(GPIOB + 0x18), 0u) << "BSRR reads 0";
}

// ---- RCC

// HSI is ready 4 us after it is switched on; the crystal at its first poll
// of HSERDY, after N polls, or never; the PLL at once from a ready source.
TEST_F(Bench, RccSetsEachReadyFlagWhenItsOscillatorRuns)
{
    const uint32_t HSION = 1u << 0, HSIRDY = 1u << 1, MSIRDY = 1u << 9, HSEON = 1u << 16, HSERDY = 1u << 17;
    EXPECT_EQ(read(RCC_CR), (1u << 8) | MSIRDY) << "MSI on and ready at reset";
    const Time on = now();
    set(RCC_CR, HSION);
    emu::bench::runTo(on + 4 * kMicrosecond - 1);
    EXPECT_EQ(read(RCC_CR) & HSIRDY, 0u);
    emu::bench::runTo(on + 4 * kMicrosecond);
    EXPECT_EQ(read(RCC_CR) & HSIRDY, HSIRDY);

    struct Case {
        const char* name;
        emu::Crystal crystal;
        int readyAtPoll;  // 0: never
    } cases[] = {
        {"ok", {emu::CrystalKind::Ok, 0}, 1},
        {"late:3", {emu::CrystalKind::Late, 3}, 4},
        {"missing", {emu::CrystalKind::Missing, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::bench::reset();
        emu::setCrystal(c.crystal);
        write(RCC_CR, read(RCC_CR) | HSEON);  // the read before HSEON is no poll
        int readyAt = 0;
        for (int poll = 1; poll <= 2000 && readyAt == 0; poll++) {
            if (read(RCC_CR) & HSERDY) readyAt = poll;
        }
        EXPECT_EQ(readyAt, c.readyAtPoll);
    }
}

// The image's clock set-up through the registers: the crystal's PLL at
// 32 MHz with a wait state in range 1, after which TIM4 counts 32 MHz.
TEST_F(Bench, RccSwitchesTheCoreToThePllOnceItRuns)
{
    set(RCC_CR, 1u << 16);
    while (!(read(RCC_CR) & (1u << 17))) {
    }
    write(RCC_CFGR, (1u << 16) | (4u << 18) | (2u << 22));  // HSE x12 /3
    set(RCC_CR, 1u << 24);                                   // PLLON
    EXPECT_TRUE(read(RCC_CR) & (1u << 25)) << "PLLRDY";
    write(FLASH, 0x4);  // ACC64 first
    write(FLASH, 0x7);  // then PRFTEN and LATENCY
    set(RCC_APB1ENR, 1u << 28);
    setField(PWR + 0x00, 11, 2, 1);  // range 1
    setField(RCC_CFGR, 0, 2, 3);     // SW: PLL
    EXPECT_EQ((read(RCC_CFGR) >> 2) & 3u, 3u) << "SWS followed SW";

    set(RCC_APB1ENR, 1u << 2);
    write(TIM4 + 0x2C, 31);
    write(TIM4 + 0x14, 1);
    write(TIM4 + 0x10, 0);
    Time t0 = now();
    write(TIM4 + 0x00, 1);
    emu::bench::runTo(t0 + 32 * kCycle32 - 1);
    EXPECT_EQ(read(TIM4 + 0x10), 0u);
    emu::bench::runTo(t0 + 32 * kCycle32);
    EXPECT_EQ(read(TIM4 + 0x10), 1u);
}

TEST_F(Bench, AClockSetUpTheChipWouldNotRunIsAFaultNamingWhy)
{
    struct Case {
        const char* name;
        void (*misuse)();
        std::vector<std::string> fault;
    } cases[] = {
        {"LATENCY before ACC64", [] { write(FLASH, 0x1); },
         {"FLASH ACR: LATENCY or PRFTEN set before ACC64 was on in a write of its own"}},
        {"the PLL out of range",
         [] {
             write(RCC_CFGR, (1u << 16) | (8u << 18) | (1u << 22));  // HSE x48 /2
             set(RCC_CR, 1u << 24);
         },
         {"PLL switched on with an output out of range"}},
        {"the PLL changed while it runs",
         [] {
             write(RCC_CFGR, (2u << 18) | (2u << 22));  // HSI x6 /3
             set(RCC_CR, 1u << 24);
             setField(RCC_CFGR, 18, 4, 3);
         },
         {"PLL source, multiplier or divider changed while the PLL runs"}},
        {"32 MHz without a wait state",
         [] {
             write(RCC_CFGR, (2u << 18) | (2u << 22));
             set(RCC_CR, 1u << 24);
             setField(RCC_CFGR, 0, 2, 3);
         },
         {"system clock above 16 MHz with no flash wait state"}},
        {"the core's oscillator switched off", [] { clear(RCC_CR, 1u << 8); },
         {"the oscillator that clocks the core was switched off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emu::bench::reset();
        set(RCC_CR, 1u << 0);  // HSI, for the PLL
        emu::bench::run(4 * kMicrosecond);
        c.misuse();
        std::vector<std::string> faults = emu::bench::takeFaults();
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(faults[0].find(c.fault[0]), std::string::npos) << faults[0];
    }
}

// ---- the NVIC

// The most urgent pending and enabled interrupt: the lowest priority value
// (four bits, the upper half of each byte), the lower number among equals.
TEST_F(Bench, TheNvicTakesTheMostUrgentPendingInterrupt)
{
    struct Case {
        uint8_t exti0, tim4;  // priority bytes as written
        int taken;
    } cases[] = {
        {0x00, 0x00, kExti0Irq}, {0x10, 0x00, kTim4Irq}, {0x00, 0x10, kExti0Irq}, {0x0F, 0x00, kExti0Irq},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.exti0) + " against " + std::to_string(c.tim4));
        emu::bench::reset();
        write(NVIC_IPR0 + kExti0Irq, c.exti0, 1);
        write(NVIC_IPR0 + kTim4Irq, c.tim4, 1);
        write(NVIC_ISPR0, (1u << kExti0Irq) | (1u << kTim4Irq));
        EXPECT_EQ(emu::bench::pendingInterrupt(), -1) << "pending, not enabled";
        write(NVIC_ISER0, (1u << kExti0Irq) | (1u << kTim4Irq));
        EXPECT_EQ(emu::bench::pendingInterrupt(), c.taken);
        write(NVIC_ICER0, 1u << c.taken);
        EXPECT_EQ(emu::bench::pendingInterrupt(), c.taken == kExti0Irq ? kTim4Irq : kExti0Irq);
    }
    // IRQ 45 and up do not exist on this part.
    write(NVIC_ISPR0 + 4, 0xFFFFFFFFu);
    EXPECT_EQ(read(NVIC_ISPR0 + 4), (1u << 13) - 1);
}

}  // namespace
