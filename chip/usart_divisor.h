// BRR for 16x oversampling: the bus clock over the baud rate in sixteenths
// (mantissa in bits 15:4, fraction in 3:0), rounded to the nearest.
#pragma once

#include <stdint.h>

constexpr uint16_t usartDivisor(uint32_t busClockHz, uint32_t baud) {
    return baud == 0 ? 0 : uint16_t((busClockHz + baud / 2) / baud);
}
