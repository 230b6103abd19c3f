// The serial link to the display: USART3 at 9600 baud 8N1, send only.
#pragma once

#include <stdint.h>

// Size of every command scratch; the longest command is 48 bytes.
constexpr uint32_t commandBufferSize = 64;

void SetupUSART(void);
// Sends ulCount bytes, each only after the previous one has left the line.
void UARTSend(const uint8_t* pucBuffer, uint32_t ulCount);

// Formats a command into a scratch of commandBufferSize and sends it with
// its string length (which includes the terminator of the format).
void sendFormatted(char* scratch, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Copies a whole command constant into the scratch and sends `length` bytes.
void sendWhole(char* scratch, const char* command, uint32_t length);
