// The five keys: menu navigation, mute, screen toggle, long press to standby.
#pragma once

#include <stdint.h>

extern char buffer[64];      // scratch of the key commands
extern uint8_t menuNum;      // 0, 1, 2 = display pages 1, 2, 3
extern uint8_t menuPos;      // highlighted item
extern uint8_t oldMenuPos;   // menuPos when up or down was last handled
extern uint8_t maxPos;       // last item of the current page
extern bool screenOn;        // the display rail is on

// Acts on the key that is down, then waits until it is released or has been
// held past the hold bound. Returns at once when no key is down.
void keyParse(void);
