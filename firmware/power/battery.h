// Battery voltage on PB12 (converter input 18) and the battery meter.
#pragma once

#include <stdint.h>

void initADC(void);
// Millivolts from the average of 16 conversions.
uint16_t batVoltage(void);
// 3300 mV is 0 %, each further 7 mV one percent, 4000 mV and above 100 %.
uint8_t batPercent(uint16_t voltage);
// The measurement cycle's gauge step: fill level, then the charging colour.
void updateBatteryGauge(char* buffer);
