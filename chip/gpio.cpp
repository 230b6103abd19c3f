/*
 * Sets up port pins, reads and drives them, and connects them to peripherals. Set-up works by
 * read-modify-write on each pin's own field, so the other pins keep their settings.
 */
#include "registers.h"

void GPIO_Init(GPIO_TypeDef* port, const GPIO_InitTypeDef* init) {
    const bool drives = init->GPIO_Mode == GPIO_Mode_OUT || init->GPIO_Mode == GPIO_Mode_AF;
    for (uint32_t pin = 0; pin < 16; ++pin) {
        // GPIO_Pin is a mask, so one call can give several pins the same settings.
        if ((init->GPIO_Pin & (1u << pin)) == 0) continue;
        const uint32_t shift2 = pin * 2;
        port->MODER = (port->MODER & ~(3u << shift2)) | (uint32_t(init->GPIO_Mode & 3) << shift2);
        // Speed and output type matter only to a driven pin; for the other modes they keep their
        // old values.
        if (drives) {
            port->OSPEEDR = (port->OSPEEDR & ~(3u << shift2)) | (uint32_t(init->GPIO_Speed & 3) << shift2);
            port->OTYPER = uint16_t((port->OTYPER & ~(1u << pin)) | (uint32_t(init->GPIO_OType & 1) << pin));
        }
        port->PUPDR = (port->PUPDR & ~(3u << shift2)) | (uint32_t(init->GPIO_PuPd & 3) << shift2);
    }
}

// BSRR's halves act only on the bits written as 1: one store, nothing read,
// so an interrupt that changes other pins of the port in between is never undone.
void GPIO_SetBits(GPIO_TypeDef* port, uint16_t pins) { port->BSRRL = pins; }

void GPIO_ResetBits(GPIO_TypeDef* port, uint16_t pins) { port->BSRRH = pins; }

// The pin is a mask, not a number; with several bits, one high pin is enough for Bit_SET.
uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* port, uint16_t pin) {
    return (port->IDR & pin) != 0 ? Bit_SET : Bit_RESET;
}

uint16_t GPIO_ReadInputData(GPIO_TypeDef* port) { return port->IDR; }

void GPIO_PinAFConfig(GPIO_TypeDef* port, uint8_t pinSource, uint8_t alternateFunction) {
    if (pinSource > 15) return;
    // Pin 10 is bits 8..11 of AFR[1].
    const uint32_t shift = (pinSource & 7u) * 4;
    volatile uint32_t& afr = port->AFR[pinSource >> 3];
    afr = (afr & ~(0xFu << shift)) | (uint32_t(alternateFunction & 0xF) << shift);
}
