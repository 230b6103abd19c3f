/*
 * Defines the shared state; both key codes start at 31, so no key counts as held.
 */
#include "shared.h"

volatile uint8_t keyPressed = 31;
volatile uint8_t oldKeyPressed = 31;
volatile bool keyReleased = true;
volatile uint8_t keyTime = 0;
volatile uint8_t subsecond = 0;
volatile uint16_t second = 0;

volatile uint32_t counter = 0;

tTime Time = {0, 0, 0};
bool inMenu = false;
bool isNeedRestore = false;
bool Mute = false;
