/*
 * Drives the ADC through its registers: the shared prescaler, the converter's mode and sequence
 * length, the channel at each rank, then power, start, flag and result. Each set-up call replaces
 * only its own fields and masks the caller's settings to them. Nothing here waits, so polling the
 * flag between start and read is left to the caller.
 */
#include "registers.h"

namespace {
constexpr uint32_t CR1_SCAN = 1u << 8;
constexpr uint32_t CR1_RES = 3u << 24;
constexpr uint32_t CR2_ADON = 1u << 0;
constexpr uint32_t CR2_CONT = 1u << 1;
constexpr uint32_t CR2_ALIGN = 1u << 11;
constexpr uint32_t CR2_EXTSEL = 0xFu << 24;
constexpr uint32_t CR2_EXTEN = 3u << 28;
constexpr uint32_t CR2_SWSTART = 1u << 30;
constexpr uint32_t SQR1_L_SHIFT = 20;
constexpr uint32_t SQR1_L = 0x1Fu << SQR1_L_SHIFT;
constexpr uint32_t CCR_ADCPRE = 3u << 16;
// Rank 28 ends at bit 19 of SQR1; a rank 29 would land on the length field at bit 20.
constexpr uint8_t kMaxRank = 28;
}  // namespace

void ADC_CommonInit(const ADC_CommonInitTypeDef* init) {
    ADC_COMMON->CCR = (ADC_COMMON->CCR & ~CCR_ADCPRE) | (init->ADC_Prescaler & CCR_ADCPRE);
}

void ADC_Init(ADC_TypeDef* adc, const ADC_InitTypeDef* init) {
    adc->CR1 = (adc->CR1 & ~(CR1_RES | CR1_SCAN)) | (init->ADC_Resolution & CR1_RES) |
               (init->ADC_ScanConvMode != DISABLE ? CR1_SCAN : 0);
    adc->CR2 = (adc->CR2 & ~(CR2_EXTEN | CR2_EXTSEL | CR2_ALIGN | CR2_CONT)) |
               (init->ADC_ExternalTrigConvEdge & CR2_EXTEN) | (init->ADC_ExternalTrigConv & CR2_EXTSEL) |
               (init->ADC_DataAlign & CR2_ALIGN) | (init->ADC_ContinuousConvMode != DISABLE ? CR2_CONT : 0);
    // The field holds the count less one: 28 conversions give 27, and 0 is taken as 1 instead of
    // wrapping.
    const uint32_t length = init->ADC_NbrOfConversion > 0 ? init->ADC_NbrOfConversion - 1u : 0u;
    adc->SQR[0] = (adc->SQR[0] & ~SQR1_L) | ((length << SQR1_L_SHIFT) & SQR1_L);
}

// Sample times: three bits a channel, ten channels a register, SMPR3 first
// (channels 0..9). Ranks: five bits each, six a register, SQR5 first.
void ADC_RegularChannelConfig(ADC_TypeDef* adc, uint8_t channel, uint8_t rank, uint8_t sampleTime) {
    // Channel 30 would index SMPR[-1], and rank 0 would wrap the slot below.
    if (channel > 29 || rank == 0 || rank > kMaxRank) return;
    volatile uint32_t& smpr = adc->SMPR[2 - channel / 10];
    const uint32_t smpShift = (channel % 10u) * 3;
    smpr = (smpr & ~(7u << smpShift)) | (uint32_t(sampleTime & 7) << smpShift);
    const uint32_t slot = rank - 1u;
    // Rank 7 is slot 6: SQR[3], shift 0.
    volatile uint32_t& sqr = adc->SQR[4 - slot / 6];
    const uint32_t sqShift = (slot % 6u) * 5;
    sqr = (sqr & ~(0x1Fu << sqShift)) | (uint32_t(channel) << sqShift);
}

void ADC_Cmd(ADC_TypeDef* adc, FunctionalState state) {
    if (state != DISABLE)
        adc->CR2 |= CR2_ADON;
    else
        adc->CR2 &= ~CR2_ADON;
}

FlagStatus ADC_GetFlagStatus(ADC_TypeDef* adc, uint16_t flag) {
    return (adc->SR & flag) != 0 ? SET : RESET;
}

void ADC_SoftwareStartConv(ADC_TypeDef* adc) { adc->CR2 |= CR2_SWSTART; }

uint16_t ADC_GetConversionValue(ADC_TypeDef* adc) { return uint16_t(adc->DR); }
