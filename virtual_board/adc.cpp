// ADC1 on the internal 16 MHz oscillator: converter-on flag, conversion time
// from the sample time and prescaler, and the battery voltage as counts.
#include <math.h>

#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"

namespace vb::detail {
using vb::Cycles;

// 1.14 mV per count, full scale 4095.
static uint16_t batteryCounts()
{
    // Adding 0.5 before floor rounds to the nearest count: 3700 mV gives 3245.6, so 3246. The
    // limit is applied before the cast: 5000 mV would be 4386 and reads 4095.
    double counts = floor(world.batteryMillivolts / 1.14 + 0.5);
    return counts > 4095 ? 4095 : static_cast<uint16_t>(counts);
}

// Nothing runs at conversionEnd itself: the conversion is completed when the firmware next polls a
// flag or reads the value, with the battery voltage of that moment. A second call finds converting
// false and changes nothing.
static void finishConversion()
{
    ADC_TypeDef& a = chip.adc1;
    if (a.converting && now >= a.conversionEnd) {
        a.converting = false;
        a.endOfConversion = true;
        a.result = a.measuresBattery ? batteryCounts() : 0;
    }
}

// Reports future times only. A time already passed would make the clock record a fault, and a
// finished conversion may stay unpolled for long.
vb::Cycles adcNextEvent()
{
    const ADC_TypeDef& a = chip.adc1;
    vb::Cycles next = kNever;
    if (a.on && a.onAt > now) {
        next = a.onAt;
    }
    if (a.converting && a.conversionEnd > now && a.conversionEnd < next) {
        next = a.conversionEnd;
    }
    return next;
}

// The converter's inputs on this board: only the battery on PB12 is wired.
constexpr uint8_t kBatteryChannel = ADC_Channel_18;
constexpr int kBatteryPin = 12;

// A channel samples its pin only in analog mode: otherwise the pin's digital
// input or output stage sits on the line and the result is not the battery.
static bool channelReady(uint8_t channel)
{
    if (channel != kBatteryChannel) {
        fault("ADC_SoftwareStartConv on channel " + std::to_string(channel) + ", which this board does not wire");
        return false;
    }
    // MODER holds two bits per pin, so PB12 sits in bits 24 and 25 of port B, which is ports[1].
    uint32_t mode = (chip.ports[1].regs.MODER >> (2 * kBatteryPin)) & 3u;
    if (mode != GPIO_Mode_AN) {
        static const char* const modes[] = {"input", "output", "alternate function", "analog"};
        fault(std::string("ADC_SoftwareStartConv on channel 18 with PB12 in ") + modes[mode] +
              " mode, not analog: the battery is not measured");
        return false;
    }
    return true;
}

static bool adcClockOn(const char* what)
{
    return clockOn(chip.apb2enr, RCC_APB2Periph_ADC1, what);
}

}  // namespace vb::detail

using namespace vb::detail;

ADC_TypeDef* const ADC1 = &chip.adc1;

void ADC_CommonInit(const ADC_CommonInitTypeDef* init)
{
    boardOp();
    if (!adcClockOn("ADC_CommonInit")) {
        return;
    }
    // The prescaler code is in bits 16 and 17: 0 divides by 1, 1 by 2, anything else by 4.
    uint32_t code = (init->ADC_Prescaler >> 16) & 3u;
    chip.adc1.prescaler = code == 0 ? 1 : code == 1 ? 2 : 4;
}

void ADC_Init(ADC_TypeDef*, const ADC_InitTypeDef* init)
{
    boardOp();
    if (adcClockOn("ADC_Init") && init->ADC_Resolution != ADC_Resolution_12b) {
        fault("ADC_Init with a resolution other than 12 bits");
    }
}

void ADC_RegularChannelConfig(ADC_TypeDef* adc, uint8_t channel, uint8_t rank, uint8_t sampleTime)
{
    boardOp();
    if (!adcClockOn("ADC_RegularChannelConfig")) {
        return;
    }
    // Rank 1 alone picks the channel to convert; the sample time is kept per channel whatever the
    // rank.
    if (rank == 1) {
        adc->channel = channel;
    }
    adc->sampleTimeCode[channel & 31] = sampleTime & 7;
}

void ADC_Cmd(ADC_TypeDef* adc, FunctionalState state)
{
    boardOp();
    if (!adcClockOn("ADC_Cmd")) {
        return;
    }
    // Enabling a converter that is already on does not restart its power-up time.
    if (state == ENABLE && !adc->on) {
        if (!(chip.hsiOn && now >= chip.hsiReadyAt)) {
            fault("ADC_Cmd with the internal oscillator not ready: the converter stays off");
            return;
        }
        adc->on = true;
        adc->onAt = now + vb::kAdcPowerUpCycles;
        // The clock must look again, or it could step past the new onAt.
        eventsChanged();
    } else if (state == DISABLE) {
        adc->on = false;
        eventsChanged();
    }
}

FlagStatus ADC_GetFlagStatus(ADC_TypeDef* adc, uint16_t flag)
{
    boardOp();
    finishConversion();
    bool set = false;
    if (flag == ADC_FLAG_ADONS) {
        set = adc->on && now >= adc->onAt;
    } else if (flag == ADC_FLAG_EOC) {
        set = adc->endOfConversion;
    } else {
        fault("ADC_GetFlagStatus with a flag this board does not model");
        return RESET;
    }
    // An unset flag lets time run to the next event, so a polling loop does not creep on by single
    // operations. The answer is still the one from before the wait; the next poll sees the change.
    if (!set) {
        advanceToNextEvent();
    }
    return set ? SET : RESET;
}

void ADC_SoftwareStartConv(ADC_TypeDef* adc)
{
    boardOp();
    if (!(adc->on && now >= adc->onAt)) {
        fault("ADC_SoftwareStartConv with the converter off");
        return;
    }
    // Sample time plus 12 conversion clocks, at HSI / prescaler; two core
    // cycles per HSI cycle.
    static const vb::Cycles sampleClocks[8] = {4, 9, 16, 24, 48, 96, 192, 384};
    // Code 4 gives 48 + 12 = 60 converter clocks, so 120 core cycles at prescaler 1 and 480 at
    // prescaler 4.
    vb::Cycles adcClocks = sampleClocks[adc->sampleTimeCode[adc->channel & 31]] + 12;
    adc->converting = true;
    // Decided once, at the start. A refused channel still converts and raises its end flag, but
    // its result is 0.
    adc->measuresBattery = channelReady(adc->channel);
    adc->endOfConversion = false;
    adc->conversionEnd = now + adcClocks * adc->prescaler * 2;
    eventsChanged();
}

// Reading clears the end flag. Before the conversion has ended, this returns the previous result.
uint16_t ADC_GetConversionValue(ADC_TypeDef* adc)
{
    boardOp();
    finishConversion();
    adc->endOfConversion = false;
    return adc->result;
}
