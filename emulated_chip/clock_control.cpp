// RCC (oscillators, PLL, system clock switch, bus clock enables), the flash
// interface's access control and the power controller.
#include <stddef.h>

#include "emulated_chip/state.h"

namespace emu {

namespace {

constexpr uint32_t CR_HSION = 1u << 0, CR_HSIRDY = 1u << 1, CR_MSION = 1u << 8, CR_MSIRDY = 1u << 9;
constexpr uint32_t CR_HSEON = 1u << 16, CR_HSERDY = 1u << 17;
constexpr uint32_t CR_PLLON = 1u << 24, CR_PLLRDY = 1u << 25;
constexpr uint32_t CFGR_SW = 3u, CFGR_SWS = 3u << 2, CFGR_PLL_FIELDS = 0x00FD0000u;
constexpr uint32_t CSR_RMVF = 1u << 24, CSR_RESET_FLAGS = 0xFEu << 24;
constexpr uint32_t ACR_LATENCY = 1u << 0, ACR_PRFTEN = 1u << 1, ACR_ACC64 = 1u << 2;
constexpr uint32_t PWR_CR_CWUF = 1u << 2, PWR_CR_CSBF = 1u << 3, PWR_CR_VOS = 3u << 11;
constexpr uint32_t PWR_CSR_WUF = 1u << 0, PWR_CSR_SBF = 1u << 1;
constexpr uint64_t kHsiHz = 16000000, kHseHz = 8000000;
// The internal 16 MHz oscillator's start-up, as on the virtual board.
constexpr Time kHsiStartupUnits = 4 * kUnitsPerSecond / 1000000;
// Indexed by PLLMUL; pllVcoHz() gives 0 for the codes 9 to 15, which have no entry.
constexpr uint8_t kPllMultipliers[9] = {3, 4, 6, 8, 12, 16, 24, 32, 48};

Rcc& rcc() { return state->chip.rcc; }

// HSERDY is kept, not worked out from the time: readControl() sets it after enough polls and
// controlWritten() clears it. A switch to the crystal therefore waits until the firmware has read
// CR.
bool hseReady(const Rcc& r)
{
    return (r.cr & CR_HSERDY) != 0;
}

bool hsiReady(const Rcc& r)
{
    return (r.cr & CR_HSION) && timeNow() >= r.hsiReadyAt;
}

uint64_t pllInputHz(const Rcc& r)
{
    return (r.cfgr & (1u << 16)) ? kHseHz : kHsiHz;
}

uint64_t pllVcoHz(const Rcc& r)
{
    uint32_t code = (r.cfgr >> 18) & 0xF;
    return code < 9 ? pllInputHz(r) * kPllMultipliers[code] : 0;
}

// The divider is the code plus one, and code 0 gives 0 Hz, which controlWritten() reports as out
// of range. With the 8 MHz crystal, PLLMUL code 4 (12 times) makes 96 MHz and PLLDIV code 2
// divides by 3: 32 MHz, both just at the limits checked there.
uint64_t pllOutputHz(const Rcc& r)
{
    uint32_t div = (r.cfgr >> 22) & 3;
    return div == 0 ? 0 : pllVcoHz(r) / (div + 1);
}

bool pllSourceReady(const Rcc& r)
{
    return (r.cfgr & (1u << 16)) ? hseReady(r) : hsiReady(r);
}

// `source` is coded as in SW and SWS. The PLL's answer is the kept PLLRDY bit, so it is as fresh
// as the last updateReadyFlags().
bool sourceReady(const Rcc& r, uint32_t source)
{
    switch (source) {
    case 0:
        return (r.cr & CR_MSION) != 0;
    case 1:
        return hsiReady(r);
    case 2:
        return hseReady(r);
    default:
        return (r.cr & CR_PLLRDY) != 0;
    }
}

uint64_t sourceHz(uint32_t source)
{
    switch (source) {
    case 0:
        // Each step of MSIRANGE doubles the rate. ICSCR resets to 0xB000, which is range 5: 65536
        // << 5 = 2097152 Hz.
        return 65536ull << ((rcc().icscr >> 13) & 7);
    case 1:
        return kHsiHz;
    case 2:
        return kHseHz;
    default:
        return pllOutputHz(rcc());
    }
}

// Looks at the clock after HPRE, so a 32 MHz PLL divided by 2 passes. PWR's CR resets to 0x1000,
// range code 2, so the firmware has to choose range 1, and set the wait state, before it switches
// to a faster clock.
void checkSystemClock()
{
    uint64_t hz = systemClockHz();
    uint32_t range = (state->chip.pwr.cr >> 11) & 3;
    if (hz > 16000000 && !(state->chip.flash.acr & ACR_LATENCY)) {
        fault("system clock above 16 MHz with no flash wait state");
    }
    if (hz > 16000000 && range != 1) {
        fault("system clock above 16 MHz outside voltage range 1");
    }
}

// CFGR once the switch took effect: once its source runs, SWS follows SW.
uint32_t switched(const Rcc& r)
{
    uint32_t sw = r.cfgr & CFGR_SW;
    uint32_t sws = (r.cfgr & CFGR_SWS) >> 2;
    // Changes nothing itself, so a peek can use it. While the source asked for is not ready, SWS
    // keeps the old one and the core goes on at the old rate.
    return sw != sws && sourceReady(r, sw) ? (r.cfgr & ~CFGR_SWS) | (sw << 2) : r.cfgr;
}

// Makes the switch real, and runs only at an access to CFGR: a write tries it at once, and if the
// source is not ready yet, a later read does, as in a loop that waits for SWS. The check comes
// last because systemClockHz() goes by the new SWS.
void followSwitch()
{
    uint32_t cfgr = switched(rcc());
    if (cfgr != rcc().cfgr) {
        rcc().cfgr = cfgr;
        eventsChanged();
        checkSystemClock();
    }
}

// CR with its ready flags as the oscillators have them now.
uint32_t withReadyFlags(const Rcc& r)
{
    // HSIRDY follows from the time and MSIRDY from its enable bit at once, while HSERDY passes
    // through as kept. The PLL is ready as soon as it is on and its source is, with no lock time
    // of its own.
    uint32_t cr = (r.cr & ~CR_HSIRDY) | (hsiReady(r) ? CR_HSIRDY : 0);
    cr = (cr & ~CR_MSIRDY) | ((cr & CR_MSION) ? CR_MSIRDY : 0);
    bool pllReady = (cr & CR_PLLON) && pllSourceReady(r);
    return (cr & ~CR_PLLRDY) | (pllReady ? CR_PLLRDY : 0);
}

void updateReadyFlags()
{
    rcc().cr = withReadyFlags(rcc());
}

// ---- RCC's table

void resetRcc(int)
{
    rcc().hsiReadyAt = kNever;
}

uint32_t readControl(Where)
{
    Rcc& r = rcc();
    updateReadyFlags();
    if (r.cr & CR_HSEON) {
        // Each read of CR is a poll of the crystal's ready flag.
        const Crystal& x = state->world.crystal;
        // Counted before the comparison: with a late crystal of 3 polls, the first three reads
        // still show it not ready and the fourth sets HSERDY. A crystal that is neither Ok nor
        // Late does not get ready.
        r.hsePollsSinceOn++;
        bool ready = x.kind == CrystalKind::Ok || (x.kind == CrystalKind::Late && r.hsePollsSinceOn > x.polls);
        if (ready && !(r.cr & CR_HSERDY)) {
            r.cr |= CR_HSERDY;
            // Once more, since a PLL fed by the crystal becomes ready in this same read.
            updateReadyFlags();
        }
        // Equal results do not make these reads idle: each one moves the poll count on, so
        // busRead() has to mark the loop around them as volatile.
        state->volatileRead = true;
    }
    return r.cr;
}

void controlWritten(const Write& w)
{
    Rcc& r = rcc();
    // r.cr already holds the new value and w.old the one before, so this is the moment HSI goes
    // on. Writing CR again with HSION still set does not start the wait afresh.
    if ((r.cr & CR_HSION) && !(w.old & CR_HSION)) {
        r.hsiReadyAt = timeNow() + kHsiStartupUnits;
        eventsChanged();
    }
    if (!(r.cr & CR_HSION)) {
        r.hsiReadyAt = kNever;
    }
    if ((r.cr & CR_HSEON) && !(w.old & CR_HSEON)) {
        r.hsePollsSinceOn = 0;
    }
    // withReadyFlags() leaves HSERDY alone, so it has to be cleared here when the crystal goes
    // off.
    if (!(r.cr & CR_HSEON)) {
        r.cr &= ~CR_HSERDY;
    }
    if ((r.cr & CR_PLLON) && !(w.old & CR_PLLON)) {
        if (pllVcoHz(r) > 96000000 || pllOutputHz(r) == 0 || pllOutputHz(r) > 32000000) {
            fault("PLL switched on with an output out of range");
        }
    }
    // Must come after the HSI time and HSERDY are settled and before the test below. Switching off
    // the crystal under a running PLL drops PLLRDY here, so with SWS at 3 the loss of the core's
    // clock is noticed although PLLON is still set.
    updateReadyFlags();
    // Nothing may be switched off while it clocks the core.
    uint32_t sws = (r.cfgr & CFGR_SWS) >> 2;
    if (!sourceReady(r, sws)) {
        fault("the oscillator that clocks the core was switched off");
    }
}

void configurationWritten(const Write& w)
{
    // The XOR leaves the bits that changed, so writing the same PLL settings again while it runs
    // is no fault.
    if ((rcc().cr & CR_PLLON) && ((rcc().cfgr ^ w.old) & CFGR_PLL_FIELDS)) {
        fault("PLL source, multiplier or divider changed while the PLL runs");
    }
    followSwitch();
    // Needed even when the source stays the same: HPRE and PPRE1 alone change the length of core
    // and timer cycles.
    eventsChanged();
}

constexpr auto RW = Access::ReadWrite, RO = Access::ReadOnly, WO = Access::WriteOnly;

constexpr Field kCr[] = {{"HSION", 0, 1, RW},   {"HSIRDY", 1, 1, RO},  {"MSION", 8, 1, RW},  {"MSIRDY", 9, 1, RO},
                         {"HSEON", 16, 1, RW},  {"HSERDY", 17, 1, RO}, {"HSEBYP", 18, 1, RW}, {"PLLON", 24, 1, RW},
                         {"PLLRDY", 25, 1, RO}, {"CSSON", 28, 1, RW},  {"RTCPRE", 29, 2, RW}};
// MSICAL is writable here (read-only on the chip).
constexpr Field kIcscr[] = {{"HSICAL", 0, 8, RO}, {"HSITRIM", 8, 5, RW}, {"MSIRANGE", 13, 3, RW},
                            {"MSICAL", 16, 8, RW}, {"MSITRIM", 24, 8, RW}};
constexpr Field kCfgr[] = {{"SW", 0, 2, RW},      {"SWS", 2, 2, RO},     {"HPRE", 4, 4, RW},    {"PPRE1", 8, 3, RW},
                           {"PPRE2", 11, 3, RW},  {"PLLSRC", 16, 1, RW}, {"PLLMUL", 18, 4, RW}, {"PLLDIV", 22, 2, RW},
                           {"MCOSEL", 24, 3, RW}, {"MCOPRE", 28, 3, RW}};
// No interrupt of the oscillators is modelled: the flags stay clear.
constexpr Field kCir[] = {{"LSIRDYF", 0, 1, RO},   {"LSERDYF", 1, 1, RO},   {"HSIRDYF", 2, 1, RO},
                          {"HSERDYF", 3, 1, RO},   {"PLLRDYF", 4, 1, RO},   {"MSIRDYF", 5, 1, RO},
                          {"CSSF", 7, 1, RO},      {"LSIRDYIE", 8, 1, RW},  {"LSERDYIE", 9, 1, RW},
                          {"HSIRDYIE", 10, 1, RW}, {"HSERDYIE", 11, 1, RW}, {"PLLRDYIE", 12, 1, RW},
                          {"MSIRDYIE", 13, 1, RW}, {"LSIRDYC", 16, 1, WO},  {"LSERDYC", 17, 1, WO},
                          {"HSIRDYC", 18, 1, WO},  {"HSERDYC", 19, 1, WO},  {"PLLRDYC", 20, 1, WO},
                          {"MSIRDYC", 21, 1, WO},  {"CSSC", 23, 1, WO}};
constexpr Field kAhbrstr[] = {{"GPIOARST", 0, 1, WO}, {"GPIOBRST", 1, 1, WO}, {"GPIOCRST", 2, 1, WO},
                              {"GPIODRST", 3, 1, WO}, {"GPIOERST", 4, 1, WO}, {"GPIOHRST", 5, 1, WO},
                              {"CRCRST", 12, 1, WO},  {"FLITFRST", 15, 1, WO}, {"DMA1RST", 24, 1, WO}};
constexpr Field kApb2rstr[] = {{"SYSCFGRST", 0, 1, WO}, {"TIM9RST", 2, 1, WO}, {"TIM10RST", 3, 1, WO},
                               {"TIM11RST", 4, 1, WO},  {"ADC1RST", 9, 1, WO}, {"SPI1RST", 12, 1, WO},
                               {"USART1RST", 14, 1, WO}};
constexpr Field kApb1rstr[] = {{"TIM2RST", 0, 1, WO},   {"TIM3RST", 1, 1, WO},   {"TIM4RST", 2, 1, WO},
                               {"TIM6RST", 4, 1, WO},   {"TIM7RST", 5, 1, WO},   {"LCDRST", 9, 1, WO},
                               {"WWDGRST", 11, 1, WO},  {"SPI2RST", 14, 1, WO},  {"USART2RST", 17, 1, WO},
                               {"USART3RST", 18, 1, WO}, {"I2C1RST", 21, 1, WO}, {"I2C2RST", 22, 1, WO},
                               {"USBRST", 23, 1, WO},   {"PWRRST", 28, 1, WO},   {"DACRST", 29, 1, WO},
                               {"COMPRST", 31, 1, WO}};
// The bits have to agree with the enable bits in the bus's peripheral table, as FLITFEN at 15 does
// with FLASH. Those of peripherals not in that table are stored and gate nothing.
constexpr Field kAhbenr[] = {{"GPIOAEN", 0, 1, RW}, {"GPIOBEN", 1, 1, RW}, {"GPIOCEN", 2, 1, RW},
                             {"GPIODEN", 3, 1, RW}, {"GPIOEEN", 4, 1, RW}, {"GPIOHEN", 5, 1, RW},
                             {"CRCEN", 12, 1, RW},  {"FLITFEN", 15, 1, RW}, {"DMA1EN", 24, 1, RW}};
constexpr Field kApb2enr[] = {{"SYSCFGEN", 0, 1, RW}, {"TIM9EN", 2, 1, RW}, {"TIM10EN", 3, 1, RW},
                              {"TIM11EN", 4, 1, RW},  {"ADC1EN", 9, 1, RW}, {"SPI1EN", 12, 1, RW},
                              {"USART1EN", 14, 1, RW}};
constexpr Field kApb1enr[] = {{"TIM2EN", 0, 1, RW},   {"TIM3EN", 1, 1, RW},   {"TIM4EN", 2, 1, RW},
                              {"TIM6EN", 4, 1, RW},   {"TIM7EN", 5, 1, RW},   {"LCDEN", 9, 1, RW},
                              {"WWDGEN", 11, 1, RW},  {"SPI2EN", 14, 1, RW},  {"USART2EN", 17, 1, RW},
                              {"USART3EN", 18, 1, RW}, {"I2C1EN", 21, 1, RW}, {"I2C2EN", 22, 1, RW},
                              {"USBEN", 23, 1, RW},   {"PWREN", 28, 1, RW},   {"DACEN", 29, 1, RW},
                              {"COMPEN", 31, 1, RW}};
constexpr Field kCsr[] = {{"LSION", 0, 1, RW},     {"LSIRDY", 1, 1, RO},    {"LSEON", 8, 1, RW},
                          {"LSERDY", 9, 1, RO},    {"LSEBYP", 10, 1, RW},   {"LSECSSON", 11, 1, RW},
                          {"LSECSSD", 12, 1, RO},  {"RTCSEL", 16, 2, RW},   {"RTCEN", 22, 1, RW},
                          {"RTCRST", 23, 1, RW},   {"RMVF", 24, 1, WO},     {"OBLRSTF", 25, 1, RO},
                          {"PINRSTF", 26, 1, RO},  {"PORRSTF", 27, 1, RO},  {"SFTRSTF", 28, 1, RO},
                          {"IWDGRSTF", 29, 1, RO}, {"WWDGRSTF", 30, 1, RO}, {"LPWRRSTF", 31, 1, RO}};

// A peek works out the value without touching the state, while a read may count a poll or complete
// a switch. The reset values belong together: CR has MSI on and ready, and CFGR's SWS of 0 selects
// it.
constexpr Register kRccTable[] = {
    Register("CR", 0x00, CR_MSION | CR_MSIRDY, kCr)
        .keptAt(offsetof(Chip, rcc.cr))
        .peeks([](Where) { return withReadyFlags(rcc()); })  // no poll of the crystal
        .reads(readControl)
        .onWrite(controlWritten),
    Register("ICSCR", 0x04, 0x0000B000u, kIcscr).keptAt(offsetof(Chip, rcc.icscr)),
    Register("CFGR", 0x08, 0, kCfgr)
        .keptAt(offsetof(Chip, rcc.cfgr))
        .peeks([](Where) { return switched(rcc()); })
        .reads([](Where) {
            followSwitch();
            return rcc().cfgr;
        })
        .onWrite(configurationWritten),
    Register("CIR", 0x0C, 0, kCir).keptAt(offsetof(Chip, rcc.cir)),
    // Peripheral resets: nothing of ours is ever reset this way. They read 0.
    Register("AHBRSTR", 0x10, 0, kAhbrstr),
    Register("APB2RSTR", 0x14, 0, kApb2rstr),
    Register("APB1RSTR", 0x18, 0, kApb1rstr),
    Register("AHBENR", 0x1C, 0x00008000u, kAhbenr).keptAt(offsetof(Chip, rcc.ahbenr)),
    Register("APB2ENR", 0x20, 0, kApb2enr).keptAt(offsetof(Chip, rcc.apb2enr)),
    Register("APB1ENR", 0x24, 0, kApb1enr).keptAt(offsetof(Chip, rcc.apb1enr)),
    // A power-on reset from the reset pin.
    Register("CSR", 0x34, 0x0C000000u, kCsr).keptAt(offsetof(Chip, rcc.csr)).onWrite([](const Write& w) {
        // RMVF is write-only, so it is looked for in the value written, not in the kept register.
        if (w.written() & CSR_RMVF) {
            rcc().csr &= ~CSR_RESET_FLAGS;
        }
    }),
};

// ---- the flash interface and the power controller

void accessControlWritten(const Write& w)
{
    uint32_t acr = state->chip.flash.acr;
    // Just the bits that go from 0 to 1. From 0, writing 7 at once is a fault; writing 4 and then
    // 7 is not, as ACC64 was on before the second write.
    bool setsTiming = (acr & ~w.old) & (ACR_LATENCY | ACR_PRFTEN);
    if (setsTiming && !(w.old & ACR_ACC64)) {
        fault("FLASH ACR: LATENCY or PRFTEN set before ACC64 was on in a write of its own");
    }
    // Catches what the first test lets by: going from 7 to 3 sets no new bit but loses ACC64.
    if (!(acr & ACR_ACC64) && (acr & (ACR_LATENCY | ACR_PRFTEN))) {
        fault("FLASH ACR: ACC64 cleared while LATENCY or PRFTEN is set");
    }
    // The counterpart of checkSystemClock(), which looks at the wait state only when the clock
    // source switches.
    if (!(acr & ACR_LATENCY) && systemClockHz() > 16000000) {
        fault("flash wait state removed while the core runs above 16 MHz");
    }
}

void powerControlWritten(const Write& w)
{
    Chip& c = state->chip;
    // Tested at every write of CR, so one meant for other bits has to carry a valid range along.
    if ((c.pwr.cr & PWR_CR_VOS) == 0) {
        fault("PWR CR: voltage range code 0 is not allowed");
    }
    if (w.written() & PWR_CR_CWUF) {
        c.pwr.csr &= ~PWR_CSR_WUF;
    }
    if (w.written() & PWR_CR_CSBF) {
        c.pwr.csr &= ~PWR_CSR_SBF;
    }
}

constexpr Field kAcr[] = {{"LATENCY", 0, 1, RW}, {"PRFTEN", 1, 1, RW}, {"ACC64", 2, 1, RW},
                          {"SLEEP_PD", 3, 1, RW}, {"RUN_PD", 4, 1, RW}};
constexpr Field kPwrCr[] = {{"LPSDSR", 0, 1, RW}, {"PDDS", 1, 1, RW}, {"CWUF", 2, 1, WO},  {"CSBF", 3, 1, WO},
                            {"PVDE", 4, 1, RW},   {"PLS", 5, 3, RW},  {"DBP", 8, 1, RW},   {"ULP", 9, 1, RW},
                            {"FWU", 10, 1, RW},   {"VOS", 11, 2, RW}, {"LPRUN", 14, 1, RW}};
// VOSF: the regulator settles at once here.
constexpr Field kPwrCsr[] = {{"WUF", 0, 1, RO},         {"SBF", 1, 1, RO},  {"PVDO", 2, 1, RO},
                             {"VREFINTRDYF", 3, 1, RO}, {"VOSF", 4, 1, RO}, {"REGLPF", 5, 1, RO},
                             {"EWUP", 8, 1, RW, 3, 1}};

constexpr Register kFlashTable[] = {
    Register("ACR", 0x00, 0, kAcr).keptAt(offsetof(Chip, flash.acr)).onWrite(accessControlWritten),
};

constexpr Register kPwrTable[] = {
    Register("CR", 0x00, 0x1000, kPwrCr).keptAt(offsetof(Chip, pwr.cr)).onWrite(powerControlWritten),
    Register("CSR", 0x04, 0x0008, kPwrCsr).keptAt(offsetof(Chip, pwr.csr)),
};

}  // namespace

// The core clock's cycles are counted up to each access first: only one
// can change the clock's rate.
constexpr RegisterBlock kRccRegisters = RegisterBlock(kRccTable).resettingModel(resetRcc).catchingUp(coreClockCatchUp);
constexpr RegisterBlock kFlashRegisters = RegisterBlock(kFlashTable);
constexpr RegisterBlock kPwrRegisters = RegisterBlock(kPwrTable);

uint64_t systemClockHz()
{
    // SWS, not SW: the source that runs now, not the one asked for.
    uint64_t hz = sourceHz((rcc().cfgr & CFGR_SWS) >> 2);
    uint32_t hpre = (rcc().cfgr >> 4) & 0xF;
    if (hpre & 8) {
        uint32_t shift = (hpre & 7) + 1;
        // Codes 8 to 11 divide by 2 to 16. There is no division by 32, so from code 12 on the
        // shift is one more: 12 divides by 64 and 15 by 512.
        hz >>= shift >= 5 ? shift + 1 : shift;
    }
    return hz;
}

Time coreCycleUnits()
{
    uint64_t hz = systemClockHz();
    // A rate of 0, as from a PLL with an invalid code, counts as 1 Hz, so time still moves and
    // nothing divides by zero.
    return hz ? kUnitsPerSecond / hz : kUnitsPerSecond;
}

// A slower bus has longer cycles, hence the shift to the left: PPRE1 codes 4 to 7 make them 2, 4,
// 8 and 16 core cycles long, lower codes leave them equal.
Time apb1Units()
{
    uint32_t ppre1 = (rcc().cfgr >> 8) & 7;
    return coreCycleUnits() << ((ppre1 & 4) ? (ppre1 & 3) + 1 : 0);
}

Time timerClockUnits()
{
    // With APB1 divided, the timers run at twice its clock.
    uint32_t ppre1 = (rcc().cfgr >> 8) & 7;
    // With PPRE1 at 4 a bus cycle is two core cycles and a timer's is one; at 5 they are four and
    // two.
    return (ppre1 & 4) ? apb1Units() / 2 : apb1Units();
}

uint32_t flashLatency()
{
    return state->chip.flash.acr & ACR_LATENCY;
}

// HSI's ready flag is worked out from the time at each read: nothing to
// process then, but a poll of it must not be skipped past it.
Time clockControlNextEvent()
{
    Rcc& r = rcc();
    // Once the time has passed it is no longer reported, or an event in the past would stay the
    // next one due.
    return (r.cr & CR_HSION) && r.hsiReadyAt > timeNow() ? r.hsiReadyAt : kNever;
}

}  // namespace emu
