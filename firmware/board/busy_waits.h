// Every busy-wait of the firmware, in Delay iterations.
#pragma once

#include <stdint.h>

constexpr uint32_t clickWidthWait = 20;          // click on each counted pulse
constexpr uint32_t chargerSettleWait = 100;      // status line settling before it is read
constexpr uint32_t beepHalfPeriodWait = 1000;    // each half of a beep period
constexpr uint32_t graphClearWait = 2000;        // after the graph is cleared
constexpr uint32_t loopPacingWait = 20000;       // each pass of the main loop
constexpr uint32_t beepPauseWait = 100000;       // after each beep of beepbeepbeep
constexpr uint32_t displaySettleWait = 200000;   // display rail switched on
constexpr uint32_t graphTransferWait = 200000;   // between "addt" and its raw bytes
constexpr uint32_t startupWait = 1000000;        // twice at start-up
