// Where each signal of the board is wired. Ports are given in the names'
// comments; the code names the port (GPIOA, GPIOB, GPIOC) next to the pin.
#pragma once

#include "board/board.h"

// Port B
constexpr uint16_t pulsePin = GPIO_Pin_0;             // detector pulse, active low, EXTI line 0
constexpr uint16_t powerSwitchPin = GPIO_Pin_1;       // power switch, low = off
constexpr uint16_t beeperPin = GPIO_Pin_3;            // beeper drive, also the pulse click
constexpr uint16_t beeperCompanionPin = GPIO_Pin_4;   // set up with the beeper, never driven
constexpr uint16_t keyPins = 0x03E0;                  // PB5..PB9, keys, active low
constexpr uint16_t keyDownPin = GPIO_Pin_8;
constexpr uint16_t keySelectPin = GPIO_Pin_9;
constexpr uint16_t displayTxPin = GPIO_Pin_10;        // USART3 transmit
constexpr uint16_t displayRxPin = GPIO_Pin_11;        // USART3 receive, never read
constexpr uint16_t batteryPin = GPIO_Pin_12;          // battery voltage, converter input 18
constexpr uint16_t chargerStatusPin = GPIO_Pin_13;    // charger status line
constexpr uint16_t chargerBiasPin = GPIO_Pin_14;      // bias of the status line
constexpr uint16_t batteryCompanionPin = GPIO_Pin_15; // analog, set up with the battery pin

// Port A, rails, high = on
constexpr uint16_t gnssRailPin = GPIO_Pin_1;
constexpr uint16_t displayRailPin = GPIO_Pin_8;
constexpr uint16_t bus5vRailPin = GPIO_Pin_15;

// Port C
constexpr uint16_t chargeCurrentPin = GPIO_Pin_13;    // charge-current select
