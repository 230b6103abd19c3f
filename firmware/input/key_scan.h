// The keypad scan of every tick: both timebases share it, inlined.
#pragma once

#include <stdint.h>

#include "board/board.h"
#include "board/pin_map.h"
#include "input/tick.h"
#include "shared.h"

// Samples the five keys into one code and tracks presses, releases and how
// long a key is held.
static inline void scanKeys(void)
{
    oldKeyPressed = keyPressed;
    // PB5..PB7 give bits 0..2; PB8 and PB9 are read on their own.
    uint8_t code = (uint8_t)((GPIO_ReadInputData(GPIOB) >> 5) & 0x07);
    if (GPIO_ReadInputDataBit(GPIOB, keyDownPin) == Bit_SET) {
        code += 8;
    }
    if (GPIO_ReadInputDataBit(GPIOB, keySelectPin) == Bit_SET) {
        code += 16;
    }
    keyPressed = code;

    if (keyPressed == keyNone && oldKeyPressed != keyNone) {
        keyReleased = true;
        keyTime = 0;
    }
    if (keyPressed != keyNone) {
        keyReleased = false;
    }
    if (keyPressed != keyNone && oldKeyPressed != keyNone && keyTime <= 253) {
        keyTime = keyTime + 1;
    }
}
