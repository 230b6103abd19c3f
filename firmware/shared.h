// Types and variables shared across the firmware's subsystems.
#pragma once

#include <stdint.h>

enum tSwitch : uint8_t { OFF = 0, ON = 1, LO = 2, HI = 3 };
enum tPowerCtl : uint8_t { BUS5V = 0, DISP = 1, GNSS = 2 };
enum tChgState : uint8_t { NOCHG = 0, CHG = 1, CHGEND = 2 };

struct tTime {
    uint8_t hour;
    uint8_t min;
    uint8_t sec;
};

// Written by the tick handler; each is one aligned byte or halfword, so the
// main loop always sees a whole value.
extern volatile uint8_t keyPressed;     // key code of this tick, 31 = none
extern volatile uint8_t oldKeyPressed;  // key code of the previous tick
extern volatile bool keyReleased;       // true from the tick all keys come up
extern volatile uint8_t keyTime;        // ticks the current key is held, up to 254
extern volatile uint8_t subsecond;      // ticks into the second, 0..99
extern volatile uint16_t second;        // seconds since the main loop last cleared it

// Written by the pulse handler; cleared by the measurement cycle.
extern volatile uint32_t counter;

// Main-loop state read across subsystems.
extern tTime Time;            // time of day since start
extern bool inMenu;           // a menu page is shown
extern bool isNeedRestore;    // redraw time text and graph at the next cycle
extern bool Mute;             // silences beep(); the pulse click ignores it
