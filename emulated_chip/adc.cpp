// ADC1 (the L1 converter) on the internal 16 MHz oscillator: ADONS after
// power-up, a conversion of (sample time + 12) converter clocks, the result
// from the battery voltage on channel 18 (PB12).
#include <math.h>

#include <string>

#include "emulated_chip/state.h"

namespace emu {

namespace {

constexpr uint32_t SR_EOC = 1u << 1, SR_STRT = 1u << 4, SR_ADONS = 1u << 6;
constexpr uint32_t CR2_ADON = 1u << 0, CR2_CONT = 1u << 1, CR2_SWSTART = 1u << 30;
// Power-up of the converter before ADONS, as on the virtual board.
constexpr Time kPowerUpUnits = 3 * kUnitsPerSecond / 1000000;
constexpr Time kHsiUnits = kUnitsPerSecond / 16000000;
// Indexed by the three-bit sample time code from SMPR; code 5 is 96 clocks.
constexpr uint32_t kSampleClocks[8] = {4, 9, 16, 24, 48, 96, 192, 384};

Adc& adc() { return state->chip.adc; }

// One count per 1.14 mV, rounded to the nearest: 3700 mV gives 3246. Higher voltages stop at 4095,
// the top of 12 bits.
uint32_t batteryCounts()
{
    double counts = floor(state->world.batteryMillivolts / 1.14 + 0.5);
    return counts > 4095 ? 4095 : static_cast<uint32_t>(counts);
}

// Code 1 divides by 2; codes 2 and 3 both divide by 4.
uint32_t prescaler()
{
    uint32_t code = (adc().ccr >> 16) & 3u;
    return code == 0 ? 1 : code == 1 ? 2 : 4;
}

bool hsiRunning()
{
    return (state->chip.rcc.cr & 1u) && timeNow() >= state->chip.rcc.hsiReadyAt;
}

// Completes a conversion whose end has passed. The register accesses call it first, because the
// end of a conversion does not by itself stop the running code; calling it again is harmless, as
// converting is then false.
void finishConversion()
{
    Adc& a = adc();
    if (a.converting && timeNow() >= a.conversionEnd) {
        a.converting = false;
        a.sr = (a.sr & ~SR_STRT) | SR_EOC;
        a.dr = a.result;
    }
}

void startConversion()
{
    Adc& a = adc();
    if (!(a.cr2 & CR2_ADON) || timeNow() < a.onAt) {
        fault("ADC conversion started with the converter not on (ADONS clear): nothing converted");
        return;
    }
    if (a.converting) {
        fault("ADC conversion started during a conversion: the start is ignored");
        return;
    }
    if (a.cr2 & CR2_CONT) {
        fault("ADC continuous mode is not modelled");
    }
    // Only the first rank is converted; the sequence length is not looked at.
    uint32_t channel = a.sqr[4] & 0x1Fu;
    // Three bits a channel, ten channels a register: channel 18 has bits 26:24 of smpr[1].
    uint32_t code = channel >= 20 ? (a.smpr[0] >> (3 * (channel - 20))) & 7u
                    : channel >= 10 ? (a.smpr[1] >> (3 * (channel - 10))) & 7u
                                    : (a.smpr[2] >> (3 * channel)) & 7u;
    // A wrong channel or pin mode is reported but still runs to its end with a result of 0, so
    // firmware waiting for EOC goes on.
    uint32_t result = 0;
    if (channel != 18) {
        fault("ADC channel " + std::to_string(channel) +
              " converted: nothing is wired there (the battery divider is on channel 18, PB12)");
    } else if (!pinIsAnalog(1, 12)) {
        fault("ADC channel 18 converted while PB12 is not in analog mode");
    } else {
        result = batteryCounts();
    }
    // The voltage is taken at the start; dr keeps the previous result until the conversion ends.
    a.result = result;
    a.converting = true;
    a.sr = (a.sr & ~SR_EOC) | SR_STRT;
    // With code 5 and a prescaler of 4 this is (96 + 12) * 4 = 432 oscillator clocks, or 27
    // microseconds.
    a.conversionEnd = timeNow() + Time(kSampleClocks[code] + 12) * prescaler() * kHsiUnits;

    eventsChanged();
}

}  // namespace

// Gives the earlier of power-up done and conversion done, or kNever when neither is pending.
Time adcNextEvent()
{
    const Adc& a = adc();
    Time next = kNever;
    if ((a.cr2 & CR2_ADON) && a.onAt > timeNow()) {
        next = a.onAt;
    }
    if (a.converting && a.conversionEnd < next) {
        next = a.conversionEnd;
    }
    return next;
}

void adcProcess()
{
    finishConversion();
}

uint32_t adcRead(uint32_t offset)
{
    Adc& a = adc();
    finishConversion();
    switch (offset) {
    case 0x00: {
        // ADONS is worked out from the time at each read, so no event has to set it.
        uint32_t sr = a.sr & ~SR_ADONS;
        if ((a.cr2 & CR2_ADON) && timeNow() >= a.onAt) {
            sr |= SR_ADONS;
        }
        return sr;
    }
    case 0x04:
        return a.cr1;
    case 0x08:
        return a.cr2;
    case 0x0C:
    case 0x10:
    case 0x14:
        return a.smpr[(offset - 0x0C) / 4];
    case 0x30:
    case 0x34:
    case 0x38:
    case 0x3C:
    case 0x40:
        return a.sqr[(offset - 0x30) / 4];
    case 0x58:
        if (a.converting) {
            fault("ADC DR read before the end of conversion (EOC clear): it still holds the last result");
        }
        // Reading the result clears EOC.
        a.sr &= ~SR_EOC;
        state->volatileRead = true;
        return a.dr;
    default:
        noRegister("ADC1", offset, false);
        return 0;
    }
}

void adcWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Adc& a = adc();
    // A conversion that is already over must be closed before the write acts, or a new start would
    // be refused as overlapping.
    finishConversion();
    switch (offset) {
    // Bits outside the mask count as ones and so are kept. Writing 0xFFFFFFFD clears EOC alone;
    // writing 1 cannot raise a flag.
    case 0x00:
        // Flags cleared by writing 0.
        a.sr &= (value | ~mask) | SR_ADONS;
        break;
    case 0x04:
        a.cr1 = merge(a.cr1, value, mask);
        if (a.cr1 & (3u << 24)) {
            fault("ADC resolution other than 12 bits is not modelled");
        }
        break;
    case 0x08: {
        uint32_t old = a.cr2;
        uint32_t cr2 = merge(old, value, mask);
        // Only the change from off to on starts the power-up time; writing ADON again while it is
        // on does not restart it.
        if ((cr2 & CR2_ADON) && !(old & CR2_ADON)) {
            if (!hsiRunning()) {
                fault("ADC switched on while the internal 16 MHz oscillator is not ready: it stays off");
                cr2 &= ~CR2_ADON;
            } else {
                a.onAt = timeNow() + kPowerUpUnits;
                eventsChanged();
            }
        }
        // Stored before the start, because startConversion reads ADON and CONT from cr2. SWSTART
        // is not kept, so it reads back as 0. Setting ADON and SWSTART in one write from off
        // faults, since onAt is still ahead.
        a.cr2 = cr2 & ~CR2_SWSTART;
        if (cr2 & CR2_SWSTART) {
            startConversion();
        }
        break;
    }
    case 0x0C:
    case 0x10:
    case 0x14: {
        uint32_t& r = a.smpr[(offset - 0x0C) / 4];
        r = merge(r, value, mask);
        break;
    }
    case 0x30:
    case 0x34:
    case 0x38:
    case 0x3C:
    case 0x40: {
        uint32_t& r = a.sqr[(offset - 0x30) / 4];
        r = merge(r, value, mask);
        break;
    }
    case 0x58:
        readOnlyWrite("ADC1", "DR");
        break;
    default:
        noRegister("ADC1", offset, true);
    }
}

uint32_t adcCommonRead(uint32_t offset)
{
    if (offset == 0x04) {
        return adc().ccr;
    }
    if (offset == 0x00) {
        return 0;  // CSR: the flags of ADC1 repeated; nothing reads them here
    }
    noRegister("ADC common", offset, false);
    return 0;
}

void adcCommonWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    if (offset == 0x04) {
        // Keeps bit 23 and the prescaler code in bits 17:16; the rest reads as 0.
        adc().ccr = merge(adc().ccr, value, mask) & 0x00830000u;
        return;
    }
    if (offset == 0x00) {
        readOnlyWrite("ADC common", "CSR");
        return;
    }
    noRegister("ADC common", offset, true);
}

}  // namespace emu
