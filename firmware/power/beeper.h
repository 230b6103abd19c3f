// Software tones on the beeper pin PB3.
#pragma once

#include <stdint.h>

// length + 1 square-wave periods; nothing while Mute is set. Leaves PB3 low.
void beep(uint16_t length);
// Three beep(100), each followed by a pause; the pauses remain when muted.
void beepbeepbeep(void);
