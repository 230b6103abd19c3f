// Standby: the device's "off"; a rising edge on PA0 restarts it from reset.
#pragma once

// Does not return once Standby is entered; returns only when an interrupt
// was pending at that moment, and then the caller carries on.
void standBy(void);
// The measurement cycle's check: switch off (PB1 low) gives four beeps and standby.
void checkPowerSwitch(void);
