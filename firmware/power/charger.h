// Charge-current select (PC13) and the charger's status line (PB13, biased by PB14).
#pragma once

#include "shared.h"

// OFF, LO and HI set the current; ON and anything else change nothing.
void chgCtl(tSwitch chCur);
tChgState getChargeState(void);
