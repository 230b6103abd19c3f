// RCC (oscillators, PLL, system clock switch, bus clock enables), the flash
// interface's access control and the power controller.
#include "emulated_chip/state.h"

namespace emu {

namespace {

constexpr uint32_t CR_HSION = 1u << 0, CR_HSIRDY = 1u << 1, CR_MSION = 1u << 8, CR_MSIRDY = 1u << 9;
constexpr uint32_t CR_HSEON = 1u << 16, CR_HSERDY = 1u << 17, CR_HSEBYP = 1u << 18;
constexpr uint32_t CR_PLLON = 1u << 24, CR_PLLRDY = 1u << 25, CR_CSSON = 1u << 28, CR_RTCPRE = 3u << 29;
// The ready flags are left out, so a write to CR cannot set or clear them directly.
constexpr uint32_t CR_WRITABLE = CR_HSION | CR_MSION | CR_HSEON | CR_HSEBYP | CR_PLLON | CR_CSSON | CR_RTCPRE;
// The PLL fields are bit 16 (source), bits 18 to 21 (multiplier) and bits 22 and 23 (divider).
constexpr uint32_t CFGR_SW = 3u, CFGR_SWS = 3u << 2, CFGR_PLL_FIELDS = 0x00FD0000u;
constexpr uint32_t ACR_LATENCY = 1u << 0, ACR_PRFTEN = 1u << 1, ACR_ACC64 = 1u << 2;
constexpr uint32_t PWR_CR_CWUF = 1u << 2, PWR_CR_CSBF = 1u << 3, PWR_CR_VOS = 3u << 11;
constexpr uint32_t PWR_CSR_WUF = 1u << 0, PWR_CSR_SBF = 1u << 1, PWR_CSR_EWUP = 7u << 8;
constexpr uint64_t kHsiHz = 16000000, kHseHz = 8000000;
// The internal 16 MHz oscillator's start-up, as on the virtual board.
constexpr Time kHsiStartupUnits = 4 * kUnitsPerSecond / 1000000;
// Indexed by the four-bit multiplier code; codes 9 to 15 have no entry and must be kept out by the
// caller.
constexpr uint8_t kPllMultipliers[9] = {3, 4, 6, 8, 12, 16, 24, 32, 48};

Rcc& rcc() { return state->chip.rcc; }

bool hseReady()
{
    // The flag is latched by polls of CR in rccRead, not worked out from time as the HSI's is.
    return (rcc().cr & CR_HSERDY) != 0;
}

bool hsiReady()
{
    // Worked out from the clock rather than from HSIRDY, which is brought up to date just when
    // updateReadyFlags runs.
    return (rcc().cr & CR_HSION) && timeNow() >= rcc().hsiReadyAt;
}

uint64_t pllInputHz()
{
    return (rcc().cfgr & (1u << 16)) ? kHseHz : kHsiHz;
}

uint64_t pllVcoHz()
{
    uint32_t code = (rcc().cfgr >> 18) & 0xF;
    // A code without a multiplier gives 0, which rccWrite treats as out of range.
    return code < 9 ? pllInputHz() * kPllMultipliers[code] : 0;
}

uint64_t pllOutputHz()
{
    uint32_t div = (rcc().cfgr >> 22) & 3;
    // The field holds the divisor minus one, and 0 is not a valid code. HSI at 16 MHz times 6 is
    // 96 MHz; with field value 2 that is divided by 3 to 32 MHz.
    return div == 0 ? 0 : pllVcoHz() / (div + 1);
}

bool pllSourceReady()
{
    return (rcc().cfgr & (1u << 16)) ? hseReady() : hsiReady();
}

bool sourceReady(uint32_t source)
{
    switch (source) {
    case 0:
        return (rcc().cr & CR_MSION) != 0;
    case 1:
        return hsiReady();
    case 2:
        return hseReady();
    default:
        // Relies on the stored flag, so updateReadyFlags must have run after a change to the PLL
        // or its source.
        return (rcc().cr & CR_PLLRDY) != 0;
    }
}

uint64_t sourceHz(uint32_t source)
{
    switch (source) {
    case 0:
        // Each range step doubles the frequency. The reset ICSCR of 0xB000 holds range 5, so the
        // core starts at 65536 << 5 = 2097152 Hz.
        return 65536ull << ((rcc().icscr >> 13) & 7);
    case 1:
        return kHsiHz;
    case 2:
        return kHseHz;
    default:
        return pllOutputHz();
    }
}

// Run once a switch has happened: it records faults but does not undo the switch. The reset PWR CR
// of 0x1000 holds range code 2, so firmware must select range 1 before it goes above 16 MHz.
void checkSystemClock()
{
    uint64_t hz = systemClockHz();
    uint32_t range = (state->chip.pwrCr >> 11) & 3;
    if (hz > 16000000 && !(state->chip.flashAcr & ACR_LATENCY)) {
        fault("system clock above 16 MHz with no flash wait state");
    }
    if (hz > 16000000 && range != 1) {
        fault("system clock above 16 MHz outside voltage range 1");
    }
}

// The switch takes effect once its source runs; SWS then follows SW.
void followSwitch()
{
    uint32_t sw = rcc().cfgr & CFGR_SW;
    uint32_t sws = (rcc().cfgr & CFGR_SWS) >> 2;
    // A source that is not ready leaves the request standing in SW; it is tried again at the next
    // read or write of CFGR.
    if (sw != sws && sourceReady(sw)) {
        // SWS has to change first, because the clock check works out the frequency from SWS.
        rcc().cfgr = (rcc().cfgr & ~CFGR_SWS) | (sw << 2);
        eventsChanged();
        checkSystemClock();
    }
}

void updateReadyFlags()
{
    Rcc& r = rcc();
    r.cr = (r.cr & ~CR_HSIRDY) | (hsiReady() ? CR_HSIRDY : 0);
    r.cr = (r.cr & ~CR_MSIRDY) | ((r.cr & CR_MSION) ? CR_MSIRDY : 0);
    // The PLL counts as locked as soon as it is on and its source runs; no lock time is modelled.
    // Losing the source drops PLLRDY at the next update.
    bool pllReady = (r.cr & CR_PLLON) && pllSourceReady();
    r.cr = (r.cr & ~CR_PLLRDY) | (pllReady ? CR_PLLRDY : 0);
}

}  // namespace

uint64_t systemClockHz()
{
    // SWS, not SW: a switch still waiting for its source does not change the speed.
    uint64_t hz = sourceHz((rcc().cfgr & CFGR_SWS) >> 2);
    uint32_t hpre = (rcc().cfgr >> 4) & 0xF;
    if (hpre & 8) {
        uint32_t shift = (hpre & 7) + 1;
        // The divider codes skip 32, hence the extra step. Code 11 shifts by 4 (divide by 16),
        // code 12 by 6 (divide by 64) and code 15 by 9 (divide by 512).
        hz >>= shift >= 5 ? shift + 1 : shift;
    }
    return hz;
}

Time coreCycleUnits()
{
    uint64_t hz = systemClockHz();
    // The frequency is 0 when the PLL fields hold an invalid code; one second per cycle then
    // avoids a division by zero.
    return hz ? kUnitsPerSecond / hz : kUnitsPerSecond;
}

Time apb1Units()
{
    uint32_t ppre1 = (rcc().cfgr >> 8) & 7;
    // Codes below 4 leave the clock undivided; 4 to 7 divide by 2, 4, 8 and 16. Code 5 makes an
    // APB1 cycle four core cycles long.
    return coreCycleUnits() << ((ppre1 & 4) ? (ppre1 & 3) + 1 : 0);
}

Time timerClockUnits()
{
    // With APB1 divided, the timers run at twice its clock.
    uint32_t ppre1 = (rcc().cfgr >> 8) & 7;
    // With code 5 the APB1 cycle is four core cycles and the timer's is two.
    return (ppre1 & 4) ? apb1Units() / 2 : apb1Units();
}

uint32_t flashLatency()
{
    // LATENCY is bit 0, so the masked value is itself the number of wait states, 0 or 1.
    return state->chip.flashAcr & ACR_LATENCY;
}

void resetClockControl()
{
    Chip& c = state->chip;
    // Clears the whole structure first; the lines below set what does not start at zero. The core
    // then runs from the MSI, with the HSI and the crystal off.
    c.rcc = Rcc{};
    c.rcc.cr = CR_MSION | CR_MSIRDY;
    c.rcc.icscr = 0x0000B000u;
    c.rcc.ahbenr = 0x00008000u;
    c.rcc.csr = 0x0C000000u;
    c.rcc.hsiReadyAt = kNever;
    c.flashAcr = 0;
    c.pwrCr = 0x1000;
    c.pwrCsr = 0x0008;
}

uint32_t rccRead(uint32_t offset)
{
    Rcc& r = rcc();
    switch (offset) {
    case 0x00:
        // Time may have passed since the last access, and the HSI may have become ready in it.
        updateReadyFlags();
        if (r.cr & CR_HSEON) {
            // Each read of CR is a poll of the crystal's ready flag.
            const Crystal& x = state->world.crystal;
            r.hsePollsSinceOn++;
            // A late crystal with polls = 3 shows ready on the fourth read after HSEON was set.
            // Other kinds never become ready.
            bool ready = x.kind == CrystalKind::Ok || (x.kind == CrystalKind::Late && r.hsePollsSinceOn > x.polls);
            if (ready && !(r.cr & CR_HSERDY)) {
                r.cr |= CR_HSERDY;
                // Run again so that a PLL fed by the crystal shows PLLRDY in the same read.
                updateReadyFlags();
            }
            // The poll count moves even when the value read stays the same, so a loop waiting here
            // must not be taken for one that changes nothing.
            state->volatileRead = true;
        }
        return r.cr;
    case 0x04:
        return r.icscr;
    case 0x08:
        // Firmware waiting for SWS polls this register, so a switch held up by its source is
        // completed here.
        followSwitch();
        return r.cfgr;
    case 0x0C:
        return r.cir;
    case 0x10:
    case 0x14:
    case 0x18:
        return 0;
    case 0x1C:
        return r.ahbenr;
    case 0x20:
        return r.apb2enr;
    case 0x24:
        return r.apb1enr;
    case 0x34:
        return r.csr;
    default:
        noRegister("RCC", offset, false);
        return 0;
    }
}

void rccWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Rcc& r = rcc();
    switch (offset) {
    case 0x00: {
        uint32_t old = r.cr;
        uint32_t cr = merge(old, value, mask);
        // Bits outside the writable set keep their old value, whatever the firmware wrote.
        r.cr = (old & ~CR_WRITABLE) | (cr & CR_WRITABLE);
        // Just the change from off to on starts the delay; writing HSION again while it is set
        // does not restart it. The new ready time is an event, so the deadlines must be worked out
        // anew.
        if ((r.cr & CR_HSION) && !(old & CR_HSION)) {
            r.hsiReadyAt = timeNow() + kHsiStartupUnits;
            eventsChanged();
        }
        if (!(r.cr & CR_HSION)) {
            r.hsiReadyAt = kNever;
        }
        if ((r.cr & CR_HSEON) && !(old & CR_HSEON)) {
            r.hsePollsSinceOn = 0;
        }
        // Must come before updateReadyFlags, so that a PLL running from the crystal loses its
        // ready flag too.
        if (!(r.cr & CR_HSEON)) {
            r.cr &= ~CR_HSERDY;
        }
        if ((r.cr & CR_PLLON) && !(old & CR_PLLON)) {
            // HSI times 8 gives 128 MHz, above the 96 MHz limit. An output of 0 stands for an
            // invalid multiplier or divider code. The fault is recorded and the PLL stays on.
            if (pllVcoHz() > 96000000 || pllOutputHz() == 0 || pllOutputHz() > 32000000) {
                fault("PLL switched on with an output out of range");
            }
        }
        updateReadyFlags();
        // Nothing may be switched off while it clocks the core.
        uint32_t sws = (r.cfgr & CFGR_SWS) >> 2;
        // Tests the source in use (SWS), with the flags refreshed just above; stopping the PLL's
        // source while the PLL clocks the core is caught as well.
        if (!sourceReady(sws)) {
            fault("the oscillator that clocks the core was switched off");
        }
        break;
    }
    case 0x04:
        // The low byte is cut from the mask and keeps its value.
        r.icscr = merge(r.icscr, value, mask & 0xFFFFFF00u);
        break;
    case 0x08: {
        uint32_t cfgr = merge(r.cfgr, value, mask);
        // The XOR leaves the bits that changed, so writing the same PLL settings again is no
        // fault.
        if ((r.cr & CR_PLLON) && ((cfgr ^ r.cfgr) & CFGR_PLL_FIELDS)) {
            fault("PLL source, multiplier or divider changed while the PLL runs");
        }
        // SWS is read-only to the firmware; it moves in followSwitch alone.
        r.cfgr = (cfgr & ~CFGR_SWS) | (r.cfgr & CFGR_SWS);
        followSwitch();
        // Needed even when no switch took place, since the new value may hold other bus dividers
        // and so other cycle lengths.
        eventsChanged();
        break;
    }
    case 0x0C:
        r.cir = merge(r.cir, value, mask) & 0x00003F00u;
        break;
    case 0x10:
    case 0x14:
    case 0x18:
        break;  // peripheral resets: nothing of ours is ever reset this way
    case 0x1C:
        // The bus looks at the enable registers on each access, so a block answers from the next
        // access on.
        r.ahbenr = merge(r.ahbenr, value, mask);
        break;
    case 0x20:
        r.apb2enr = merge(r.apb2enr, value, mask);
        break;
    case 0x24:
        r.apb1enr = merge(r.apb1enr, value, mask);
        break;
    case 0x34:
        r.csr = merge(r.csr, value, mask);
        break;
    default:
        noRegister("RCC", offset, true);
    }
}

Time clockControlNextEvent()
{
    Rcc& r = rcc();
    // The HSI's start-up is the one timed event here. Once it has passed, kNever keeps it from
    // falling due again.
    return (r.cr & CR_HSION) && r.hsiReadyAt > timeNow() ? r.hsiReadyAt : kNever;
}

uint32_t flashRead(uint32_t offset)
{
    if (offset == 0x00) {
        return state->chip.flashAcr;
    }
    noRegister("FLASH", offset, false);
    return 0;
}

void flashWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    if (offset != 0x00) {
        noRegister("FLASH", offset, true);
        return;
    }
    uint32_t old = state->chip.flashAcr;
    uint32_t acr = merge(old, value, mask) & 0x1Fu;
    // Looks at bits going from 0 to 1, and ACC64 must already be in the old value. From 0, writing
    // 0x07 at once is a fault; writing 0x04 and then 0x07 is not.
    bool setsTiming = (acr & ~old) & (ACR_LATENCY | ACR_PRFTEN);
    if (setsTiming && !(old & ACR_ACC64)) {
        fault("FLASH ACR: LATENCY or PRFTEN set before ACC64 was on in a write of its own");
    }
    // Judged on the new value alone, so writing 0x01 to an ACR of 0 raises both faults.
    if (!(acr & ACR_ACC64) && (acr & (ACR_LATENCY | ACR_PRFTEN))) {
        fault("FLASH ACR: ACC64 cleared while LATENCY or PRFTEN is set");
    }
    state->chip.flashAcr = acr;
    // The counterpart of checkSystemClock: that one catches a clock raised too early, this one a
    // wait state dropped too early.
    if (!(acr & ACR_LATENCY) && systemClockHz() > 16000000) {
        fault("flash wait state removed while the core runs above 16 MHz");
    }
}

uint32_t pwrRead(uint32_t offset)
{
    Chip& c = state->chip;
    switch (offset) {
    case 0x00:
        // These two bits are commands that clear flags in CSR, and they read as 0.
        return c.pwrCr & ~(PWR_CR_CWUF | PWR_CR_CSBF);
    case 0x04:
        // VOSF: the regulator settles at once here.
        return c.pwrCsr;
    default:
        noRegister("PWR", offset, false);
        return 0;
    }
}

void pwrWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Chip& c = state->chip;
    switch (offset) {
    case 0x00: {
        uint32_t cr = merge(c.pwrCr, value, mask);
        // The fault is recorded, but the value is still stored below.
        if ((cr & PWR_CR_VOS) == 0) {
            fault("PWR CR: voltage range code 0 is not allowed");
        }
        // Writing 1 clears the flag in CSR; writing 0 leaves it.
        if (cr & PWR_CR_CWUF) {
            c.pwrCsr &= ~PWR_CSR_WUF;
        }
        if (cr & PWR_CR_CSBF) {
            c.pwrCsr &= ~PWR_CSR_SBF;
        }
        c.pwrCr = cr & ~(PWR_CR_CWUF | PWR_CR_CSBF);
        break;
    }
    case 0x04: {
        uint32_t writable = PWR_CSR_EWUP;
        uint32_t csr = merge(c.pwrCsr, value, mask);
        // Compares bits 0 to 6, and just those the write covers. With CSR at 0x0008, writing the
        // word 0x0108 is accepted, while 0x0100 would clear bit 3 and is a fault.
        if ((csr ^ c.pwrCsr) & mask & ~writable & 0x7Fu) {
            fault("PWR CSR: write to its read-only flags");
        }
        // The EWUP bits are taken over and the flags stay as they were, after a fault too.
        c.pwrCsr = (c.pwrCsr & ~writable) | (csr & writable);
        break;
    }
    default:
        noRegister("PWR", offset, true);
    }
}

}  // namespace emu
