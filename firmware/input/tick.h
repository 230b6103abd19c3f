// The 100 Hz tick: timebase and keypad scan.
#pragma once

#include <stdint.h>

// Key codes: one bit per key, 0 while the key is down.
constexpr uint8_t keyNone = 31;
constexpr uint8_t keyPower = 30;
constexpr uint8_t keyMenu = 29;
constexpr uint8_t keyUp = 27;
constexpr uint8_t keyDown = 23;
constexpr uint8_t keySelect = 15;

void initKeypad(void);
