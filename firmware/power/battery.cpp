/*
 * Measures the battery through the converter, turns millivolts into a percentage and sends level
 * and charging colour to the display. initADC has to run before batVoltage, whose wait for the end
 * of a conversion ends only when the converter is on. Conversions are started by software one at a
 * time, so a reading holds its caller for sixteen of them.
 */
#include "power/battery.h"

#include <string.h>

#include "board/board.h"
#include "board/pin_map.h"
#include "display/commands.h"
#include "display/link.h"
#include "power/charger.h"

// The converter's clock, pin and common set-up are for the first start only.
static bool isBoot = true;

void initADC(void)
{
    if (isBoot) {
        // The converter always runs from the 16 MHz internal oscillator.
        RCC_HSICmd(ENABLE);
        while (RCC_GetFlagStatus(RCC_FLAG_HSIRDY) == RESET) {
        }

        RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOB, ENABLE);
        GPIO_InitTypeDef pins;
        pins.GPIO_Pin = batteryPin | batteryCompanionPin;
        pins.GPIO_Mode = GPIO_Mode_AN;
        pins.GPIO_Speed = GPIO_Speed_400KHz;
        pins.GPIO_OType = GPIO_OType_PP;
        pins.GPIO_PuPd = GPIO_PuPd_NOPULL;
        GPIO_Init(GPIOB, &pins);

        RCC_APB2PeriphClockCmd(RCC_APB2Periph_ADC1, ENABLE);
        ADC_CommonInitTypeDef common;
        common.ADC_Prescaler = ADC_Prescaler_Div4;  // 16 MHz / 4 = 4 MHz
        ADC_CommonInit(&common);
    }

    ADC_InitTypeDef adc;
    adc.ADC_Resolution = ADC_Resolution_12b;
    adc.ADC_ScanConvMode = DISABLE;
    adc.ADC_ContinuousConvMode = DISABLE;
    adc.ADC_ExternalTrigConvEdge = ADC_ExternalTrigConvEdge_None;
    adc.ADC_ExternalTrigConv = ADC_ExternalTrigConv_None;
    adc.ADC_DataAlign = ADC_DataAlign_Right;
    adc.ADC_NbrOfConversion = 1;
    ADC_Init(ADC1, &adc);
    ADC_RegularChannelConfig(ADC1, ADC_Channel_18, 1, ADC_SampleTime_96Cycles);

    ADC_Cmd(ADC1, ENABLE);
    while (ADC_GetFlagStatus(ADC1, ADC_FLAG_ADONS) == RESET) {
    }
}

uint16_t batVoltage(void)
{
    // The largest sum is 16 x 4095 = 65520, so even one more sample could overflow.
    uint16_t sum = 0;  // 16 samples of 12 bits fit
    for (int i = 0; i < 16; i++) {
        ADC_SoftwareStartConv(ADC1);
        while (ADC_GetFlagStatus(ADC1, ADC_FLAG_EOC) == RESET) {
        }
        // Reading the value also clears the end-of-conversion flag, so the next wait sees a new
        // result.
        sum = (uint16_t)(sum + ADC_GetConversionValue(ADC1));
    }
    uint16_t average = sum >> 4;
    // 1.14 mV per count, in double precision, truncated.
    return (uint16_t)(uint32_t)((double)(float)average * 1.14);
}

uint8_t batPercent(uint16_t voltage)
{
    // Signed arithmetic lets a voltage below 3300 go negative and be held at 0 instead of
    // wrapping; 3650 mV gives 350 / 7 = 50.
    int32_t percent = ((int32_t)voltage - 3300) / 7;
    if (percent < 0) {
        percent = 0;
    }
    if (percent > 100) {
        percent = 100;
    }
    return (uint8_t)percent;
}

void updateBatteryGauge(char* buffer)
{
    uint16_t batVal = batPercent(batVoltage());
    sendFormatted(buffer, fmtBatteryValue, batVal);
    // CHGEND takes the other branch, so a finished charge shows the same colour as no charging.
    if (getChargeState() == CHG) {
        sendWhole(buffer, cmdBatteryCharging, strlen(cmdBatteryCharging));
    } else {
        sendWhole(buffer, cmdBatteryNotCharging, strlen(cmdBatteryNotCharging));
    }
}
