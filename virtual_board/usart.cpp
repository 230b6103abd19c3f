// USART3, the display link: a byte occupies ten bit times of the divisor the
// firmware programmed, in bus clocks; transmission complete rises when it has left.
#include "virtual_board/board_state.h"

namespace vb::detail {
using vb::Cycles;

vb::Cycles usartNextEvent()
{
    return chip.usart3.busyUntil > now ? chip.usart3.busyUntil : kNever;
}

// The transmitter reaches the display only through PB10 on alternate
// function 7.
static bool transmitPinRouted()
{
    const GPIO_TypeDef& b = chip.ports[1].regs;
    return ((b.MODER >> 20) & 3u) == GPIO_Mode_AF && ((b.AFR[1] >> 8) & 0xFu) == GPIO_AF_USART3;
}

static bool usartClockOn(const char* what)
{
    return clockOn(chip.apb1enr, RCC_APB1Periph_USART3, what);
}

}  // namespace vb::detail

using namespace vb::detail;

USART_TypeDef* const USART3 = &chip.usart3;

void USART_Init(USART_TypeDef* usart, const USART_InitTypeDef* init)
{
    boardOp();
    if (!usartClockOn("USART_Init")) {
        return;
    }
    if (init->USART_BaudRate == 0) {
        fault("USART_Init with baud rate 0");
        return;
    }
    // 16x oversampling: BRR is the bus clock (APB1, the core clock
    // undivided) over the baud rate, rounded.
    usart->brr = static_cast<uint32_t>((chip.coreHz + init->USART_BaudRate / 2) / init->USART_BaudRate);
    usart->transmitter = init->USART_Mode & USART_Mode_Tx;
    usart->receiver = init->USART_Mode & USART_Mode_Rx;
    if (init->USART_WordLength != USART_WordLength_8b || init->USART_StopBits != USART_StopBits_1 ||
        init->USART_Parity != USART_Parity_No) {
        fault("USART_Init with a frame format other than 8N1");
    }
}

void USART_Cmd(USART_TypeDef* usart, FunctionalState state)
{
    boardOp();
    if (usartClockOn("USART_Cmd")) {
        usart->enabled = state == ENABLE;
    }
}

void USART_SendData(USART_TypeDef* usart, uint16_t data)
{
    boardOp();
    if (!usartClockOn("USART_SendData")) {
        return;
    }
    if (!usart->enabled || !usart->transmitter || usart->brr == 0) {
        fault("USART_SendData with the transmitter off: byte lost");
        return;
    }
    // Start, 8 data bits, stop: ten bit times of BRR bus clocks each.
    vb::Cycles before = usartNextEvent();
    vb::Cycles start = usart->busyUntil > now ? usart->busyUntil : now;
    usart->busyUntil = start + clocksToTime(10 * uint64_t(usart->brr), usart->remainder);
    // Only the poll of its flag notices the end of a byte: no event.
    waitEndMoved(before, usart->busyUntil);
    if (!transmitPinRouted()) {
        // Still recorded as sent, as with the display unpowered, so that the
        // run's transcript and its stop conditions go on.
        fault("USART_SendData with PB10 not on alternate function 7: the byte never reaches the display");
    }
    uint8_t byte = static_cast<uint8_t>(data);
    if (record.wireOn) {
        record.wire.push_back(byte);
    }
    if (record.byteListener) {
        record.byteListener(start, byte);
    }
    decodeLinkByte(byte, start, usart->busyUntil);
}

FlagStatus USART_GetFlagStatus(USART_TypeDef* usart, uint16_t flag)
{
    boardOp();
    if (flag != USART_FLAG_TC) {
        fault("USART_GetFlagStatus with a flag this board does not model");
        return RESET;
    }
    if (now >= usart->busyUntil) {
        return SET;
    }
    advanceToNextEvent();
    return RESET;
}
