#pragma once

// Clock set-up run by the reset entry before main: 32 MHz from the 8 MHz
// crystal through the PLL, or, when the crystal does not start, the reset
// oscillator (MSI, 2.097152 MHz) with flash and voltage left as they are.
extern "C" void SystemInit(void);
