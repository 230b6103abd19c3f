/*
 * Sets up a USART, switches it on, sends data and reads its flags by direct register access.
 * USART_Init leaves the enable bit alone, so a caller follows it with USART_Cmd.
 */
#include "clock_tree.h"
#include "registers.h"
#include "usart_divisor.h"

namespace {
constexpr uint32_t CR1_RE_TE = 0x000C;
constexpr uint32_t CR1_PCE_PS = 0x0600;
constexpr uint32_t CR1_M = 0x1000;
constexpr uint32_t CR1_UE = 0x2000;
constexpr uint32_t CR2_STOP = 0x3000;
constexpr uint32_t CR3_RTSE_CTSE = 0x0300;
}  // namespace

// Only the masked fields change; other control bits keep their values. A baud rate of 0 yields a
// divisor of 0.
void USART_Init(USART_TypeDef* usart, const USART_InitTypeDef* init) {
    usart->CR2 = (usart->CR2 & ~CR2_STOP) | (init->USART_StopBits & CR2_STOP);
    usart->CR1 = (usart->CR1 & ~(CR1_M | CR1_PCE_PS | CR1_RE_TE)) |
                 (init->USART_WordLength & CR1_M) | (init->USART_Parity & CR1_PCE_PS) |
                 (init->USART_Mode & CR1_RE_TE);
    usart->CR3 = (usart->CR3 & ~CR3_RTSE_CTSE) | (init->USART_HardwareFlowControl & CR3_RTSE_CTSE);
    // USART3 sits on APB1; the divisor comes from the clock running now,
    // so the baud rate holds on the reset oscillator too.
    usart->BRR = usartDivisor(apb1ClockHz(), init->USART_BaudRate);
}

void USART_Cmd(USART_TypeDef* usart, FunctionalState state) {
    if (state != DISABLE)
        usart->CR1 |= CR1_UE;
    else
        usart->CR1 &= ~CR1_UE;
}

// Does not wait for room in the data register; the caller checks the flags first.
void USART_SendData(USART_TypeDef* usart, uint16_t data) { usart->DR = data & 0x01FFu; }

// Given several flags, it answers SET if any one is up.
FlagStatus USART_GetFlagStatus(USART_TypeDef* usart, uint16_t flag) {
    return (usart->SR & flag) != 0 ? SET : RESET;
}
