// ADC1 (the L1 converter) on the internal 16 MHz oscillator: ADONS after
// power-up, a conversion of (sample time + 12) converter clocks, the result
// from the battery voltage on channel 18 (PB12).
#include <math.h>
#include <stddef.h>

#include <string>

#include "emulated_chip/state.h"

namespace emu {

namespace {

constexpr uint32_t SR_EOC = 1u << 1, SR_STRT = 1u << 4, SR_ADONS = 1u << 6;
constexpr uint32_t CR2_ADON = 1u << 0, CR2_CONT = 1u << 1, CR2_SWSTART = 1u << 30;
// Power-up of the converter before ADONS, as on the virtual board.
constexpr Time kPowerUpUnits = 3 * kUnitsPerSecond / 1000000;
constexpr Time kHsiUnits = kUnitsPerSecond / 16000000;
// Indexed by the 3-bit SMP code of the channel, so masking the code with 7 keeps the index in
// range.
constexpr uint32_t kSampleClocks[8] = {4, 9, 16, 24, 48, 96, 192, 384};

Adc& adc() { return state->chip.adc; }

// One count is 1.14 mV, rounded to the nearest: 3700 mV gives 3245.6, so 3246. From about 4669 mV
// up the result stays at 4095, the 12-bit full scale.
uint32_t batteryCounts()
{
    double counts = floor(state->world.batteryMillivolts / 1.14 + 0.5);
    return counts > 4095 ? 4095 : static_cast<uint32_t>(counts);
}

// ADCPRE sits in bits 17:16 of CCR. Codes 2 and 3 both divide by 4.
uint32_t prescaler()
{
    uint32_t code = (adc().ccr >> 16) & 3u;
    return code == 0 ? 1 : code == 1 ? 2 : 4;
}

bool hsiRunning()
{
    return (state->chip.rcc.cr & 1u) && timeNow() >= state->chip.rcc.hsiReadyAt;
}

// The result is held apart from DR until the end time, so a read during a conversion still gets
// the previous value. Taking the converter by reference lets the same step run on the live state
// and on a peek's copy.
void finish(Adc& a)
{
    if (a.converting && timeNow() >= a.conversionEnd) {
        a.converting = false;
        a.sr = (a.sr & ~SR_STRT) | SR_EOC;
        a.dr = a.result;
    }
}

void finishConversion()
{
    finish(adc());
}

// The converter as a read by the core would find it now, on a copy.
Adc adcAsOfNow()
{
    Adc a = adc();
    finish(a);
    return a;
}

// ADONS is worked out from ADON and the power-up time at each read and is not kept in sr, so no
// event has to set it.
uint32_t statusOf(const Adc& a)
{
    uint32_t sr = a.sr & ~SR_ADONS;
    if ((a.cr2 & CR2_ADON) && timeNow() >= a.onAt) {
        sr |= SR_ADONS;
    }
    return sr;
}

// Fixes both the result and the end time at the start: a battery or prescaler change during the
// conversion does not affect it.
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
    // Only the first rank (SQ1, the low bits of SQR5) is converted; the sequence length in SQR1 is
    // not consulted.
    uint32_t channel = a.sqr[4] & 0x1Fu;
    // Three bits per channel, ten channels per register: channel 18 takes bits 26:24 of SMPR2,
    // which is smpr[1].
    uint32_t code = channel >= 20 ? (a.smpr[0] >> (3 * (channel - 20))) & 7u
                    : channel >= 10 ? (a.smpr[1] >> (3 * (channel - 10))) & 7u
                                    : (a.smpr[2] >> (3 * channel)) & 7u;
    // Stays 0 on the two fault branches below; the conversion still runs its full time and sets
    // EOC.
    uint32_t result = 0;
    if (channel != 18) {
        fault("ADC channel " + std::to_string(channel) +
              " converted: nothing is wired there (the battery divider is on channel 18, PB12)");
    } else if (!pinIsAnalog(1, 12)) {
        fault("ADC channel 18 converted while PB12 is not in analog mode");
    } else {
        result = batteryCounts();
    }
    a.result = result;
    a.converting = true;
    // Dropping the old EOC makes a polling loop wait for this conversion, not the one before.
    a.sr = (a.sr & ~SR_EOC) | SR_STRT;
    // With sample code 4 and prescaler 2 this is (48 + 12) * 2 = 120 oscillator clocks, or 7.5 us.
    a.conversionEnd = timeNow() + Time(kSampleClocks[code] + 12) * prescaler() * kHsiUnits;

    eventsChanged();
}

}  // namespace

// Gives the earlier of power-up end and conversion end, or kNever when neither is pending. A
// conversion end already due is still reported until finish() has run.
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

// Nothing is needed when power-up ends, since statusOf() derives ADONS from the time.
void adcProcess()
{
    finishConversion();
}

namespace {

void resetAdc(int)
{
    adc().onAt = kNever;
}

// Compares the new CR2 with the old value, so rewriting ADON while it is set does not restart the
// power-up time.
void control2Written(const Write& w)
{
    Adc& a = adc();
    if ((a.cr2 & CR2_ADON) && !(w.old & CR2_ADON)) {
        if (!hsiRunning()) {
            fault("ADC switched on while the internal 16 MHz oscillator is not ready: it stays off");
            // Taking the bit back means a later write of ADON counts as a fresh switch-on.
            a.cr2 &= ~CR2_ADON;
        } else {
            a.onAt = timeNow() + kPowerUpUnits;
            eventsChanged();
        }
    }
    // Tested after the ADON step: one write that sets both bits finds the power-up still running,
    // and the start is refused.
    if (w.written() & CR2_SWSTART) {
        startConversion();
    }
}

uint32_t readData(Where)
{
    Adc& a = adc();
    if (a.converting) {
        fault("ADC DR read before the end of conversion (EOC clear): it still holds the last result");
    }
    // Reading the result clears EOC.
    a.sr &= ~SR_EOC;
    state->volatileRead = true;
    return a.dr;
}

constexpr auto RW = Access::ReadWrite, RO = Access::ReadOnly, WO = Access::WriteOnly, C0 = Access::ClearByZero;

constexpr Field kSr[] = {{"AWD", 0, 1, C0},  {"EOC", 1, 1, C0},   {"JEOC", 2, 1, C0}, {"JSTRT", 3, 1, C0},
                         {"STRT", 4, 1, C0}, {"OVR", 5, 1, C0},   {"ADONS", 6, 1, RO}, {"RCNR", 8, 1, RO},
                         {"JCNR", 9, 1, RO}};
constexpr Field kCr1[] = {{"AWDCH", 0, 5, RW},    {"EOCIE", 5, 1, RW},  {"AWDIE", 6, 1, RW},   {"JEOCIE", 7, 1, RW},
                          {"SCAN", 8, 1, RW},     {"AWDSGL", 9, 1, RW}, {"JAUTO", 10, 1, RW},  {"DISCEN", 11, 1, RW},
                          {"JDISCEN", 12, 1, RW}, {"DISCNUM", 13, 3, RW}, {"PDD", 16, 1, RW},  {"PDI", 17, 1, RW},
                          {"JAWDEN", 22, 1, RW},  {"AWDEN", 23, 1, RW}, {"RES", 24, 2, RW},    {"OVRIE", 26, 1, RW}};
// SWSTART and JSWSTART are cleared as the conversion starts: they read 0.
constexpr Field kCr2[] = {{"ADON", 0, 1, RW},     {"CONT", 1, 1, RW},   {"CFG", 2, 1, RW},      {"DELS", 4, 3, RW},
                          {"DMA", 8, 1, RW},      {"DDS", 9, 1, RW},    {"EOCS", 10, 1, RW},    {"ALIGN", 11, 1, RW},
                          {"JEXTSEL", 16, 4, RW}, {"JEXTEN", 20, 2, RW}, {"JSWSTART", 22, 1, WO}, {"EXTSEL", 24, 4, RW},
                          {"EXTEN", 28, 2, RW},   {"SWSTART", 30, 1, WO}};
// The last two numbers are the repeat count and the number of the first field: ten SMP fields from
// channel 20.
constexpr Field kSmpr1[] = {{"SMP", 0, 3, RW, 10, 20}};
constexpr Field kSmpr2[] = {{"SMP", 0, 3, RW, 10, 10}};
constexpr Field kSmpr3[] = {{"SMP", 0, 3, RW, 10, 0}};
constexpr Field kSqr1[] = {{"SQ", 0, 5, RW, 4, 25}, {"L", 20, 5, RW}};
constexpr Field kSqr2[] = {{"SQ", 0, 5, RW, 6, 19}};
constexpr Field kSqr3[] = {{"SQ", 0, 5, RW, 6, 13}};
constexpr Field kSqr4[] = {{"SQ", 0, 5, RW, 6, 7}};
constexpr Field kSqr5[] = {{"SQ", 0, 5, RW, 6, 1}};
constexpr Field kDr[] = {{"DATA", 0, 16, RO}};

// Peeks work on a copy and leave EOC alone, while a read of DR clears it. The byte offsets added
// to smpr and sqr pick the array element, so SQR5 at +16 is sqr[4].
constexpr Register kAdcTable[] = {
    Register("SR", 0x00, 0, kSr)
        .keptAt(offsetof(Chip, adc.sr))
        .peeks([](Where) { return statusOf(adcAsOfNow()); })
        .reads([](Where) { return statusOf(adc()); }),  // the block's catch-up ended a conversion due
    Register("CR1", 0x04, 0, kCr1).keptAt(offsetof(Chip, adc.cr1)).onWrite([](const Write&) {
        if (adc().cr1 & (3u << 24)) {
            fault("ADC resolution other than 12 bits is not modelled");
        }
    }),
    Register("CR2", 0x08, 0, kCr2).keptAt(offsetof(Chip, adc.cr2)).onWrite(control2Written),
    Register("SMPR1", 0x0C, 0, kSmpr1).keptAt(offsetof(Chip, adc.smpr)),
    Register("SMPR2", 0x10, 0, kSmpr2).keptAt(offsetof(Chip, adc.smpr) + 4),
    Register("SMPR3", 0x14, 0, kSmpr3).keptAt(offsetof(Chip, adc.smpr) + 8),
    Register("SQR1", 0x30, 0, kSqr1).keptAt(offsetof(Chip, adc.sqr)),
    Register("SQR2", 0x34, 0, kSqr2).keptAt(offsetof(Chip, adc.sqr) + 4),
    Register("SQR3", 0x38, 0, kSqr3).keptAt(offsetof(Chip, adc.sqr) + 8),
    Register("SQR4", 0x3C, 0, kSqr4).keptAt(offsetof(Chip, adc.sqr) + 12),
    Register("SQR5", 0x40, 0, kSqr5).keptAt(offsetof(Chip, adc.sqr) + 16),
    Register("DR", 0x58, 0, kDr).peeks([](Where) { return adcAsOfNow().dr; }).reads(readData),
};

// CSR repeats ADC1's flags, which nothing reads here: it reads 0.
constexpr Field kCsr[] = {{"AWD1", 0, 1, RO},  {"EOC1", 1, 1, RO},  {"JEOC1", 2, 1, RO}, {"JSTRT1", 3, 1, RO},
                          {"STRT1", 4, 1, RO}, {"OVR1", 5, 1, RO},  {"ADONS1", 6, 1, RO}};
constexpr Field kCcr[] = {{"ADCPRE", 16, 2, RW}, {"TSVREFE", 23, 1, RW}};

constexpr Register kAdcCommonTable[] = {
    Register("CSR", 0x00, 0, kCsr),
    Register("CCR", 0x04, 0, kCcr).keptAt(offsetof(Chip, adc.ccr)),
};

}  // namespace

// Every access to ADC1 finds a conversion due by then ended.
constexpr RegisterBlock kAdcRegisters =
    RegisterBlock(kAdcTable).catchingUp(finishConversion).resettingModel(resetAdc);
// No catch-up is needed here: a new prescaler applies only to conversions started later.
constexpr RegisterBlock kAdcCommonRegisters = RegisterBlock(kAdcCommonTable);

}  // namespace emu
