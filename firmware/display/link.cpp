/*
 * Sets up USART3 on PB10 and PB11 and sends display commands by polling. Both command senders
 * build the text in the caller's scratch, then pass it to UARTSend, which blocks until the last
 * byte has left. SetupUSART must run first.
 */
#include "display/link.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "board/board.h"
#include "board/pin_map.h"

void SetupUSART(void)
{
    RCC_AHBPeriphClockCmd(RCC_AHBPeriph_GPIOB, ENABLE);
    GPIO_PinAFConfig(GPIOB, GPIO_PinSource10, GPIO_AF_USART3);
    GPIO_PinAFConfig(GPIOB, GPIO_PinSource11, GPIO_AF_USART3);

    GPIO_InitTypeDef pin;
    pin.GPIO_Pin = displayTxPin;
    pin.GPIO_Mode = GPIO_Mode_AF;
    pin.GPIO_Speed = GPIO_Speed_40MHz;
    pin.GPIO_OType = GPIO_OType_PP;
    pin.GPIO_PuPd = GPIO_PuPd_NOPULL;
    GPIO_Init(GPIOB, &pin);
    // Mode, speed and output type carry over from the transmit pin.
    pin.GPIO_Pin = displayRxPin;
    pin.GPIO_PuPd = GPIO_PuPd_UP;
    GPIO_Init(GPIOB, &pin);

    RCC_APB1PeriphClockCmd(RCC_APB1Periph_USART3, ENABLE);
    USART_InitTypeDef usart;
    usart.USART_BaudRate = 9600;
    usart.USART_WordLength = USART_WordLength_8b;
    usart.USART_StopBits = USART_StopBits_1;
    usart.USART_Parity = USART_Parity_No;
    usart.USART_Mode = USART_Mode_Rx | USART_Mode_Tx;
    usart.USART_HardwareFlowControl = USART_HardwareFlowControl_None;
    USART_Init(USART3, &usart);
    USART_Cmd(USART3, ENABLE);
}

void UARTSend(const uint8_t* pucBuffer, uint32_t ulCount)
{
    // A count of 0 sends nothing. At ten bits a byte, the 47-byte alarm label blocks for about 49
    // ms.
    while (ulCount--) {
        USART_SendData(USART3, *pucBuffer++);
        // Transmission complete, not just an empty data register: the next
        // byte goes out only once this one has left the line.
        while (USART_GetFlagStatus(USART3, USART_FLAG_TC) == RESET) {
        }
    }
}

void sendFormatted(char* scratch, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Text past 63 characters is cut, losing the 0xFF bytes that end the command.
    vsnprintf(scratch, commandBufferSize, format, args);
    va_end(args);
    UARTSend(reinterpret_cast<const uint8_t*>(scratch), strlen(scratch));
}

void sendWhole(char* scratch, const char* command, uint32_t length)
{
    // The extra byte is the closing null, so strlen works on the scratch afterwards; main's second
    // reset needs that.
    memcpy(scratch, command, length + 1);
    UARTSend(reinterpret_cast<const uint8_t*>(scratch), length);
}
