// The switchable supply rails: 5 V bus, display, satellite receiver.
#pragma once

#include "shared.h"

void initPowerCtl(void);
// Only ON switches a rail on; any other state switches it off.
void powerCtl(tPowerCtl destination, tSwitch state);
