// Detector pulses on PB0: counted and clicked on the beeper pin.
#pragma once

void initTrigger(void);
