// Count rate, its averages, dose rates, accumulated dose and the alarms.
#pragma once

#include <stdint.h>

// 125.6 counts per second are 1 microsievert per hour.
extern uint16_t cps;          // counts per second of the last window
extern uint16_t sigma;        // integer square root of cps
extern float emaCPS;          // fast average of cps
extern float oldEmaCPS;
extern float emaCPSMin;       // slow average of cps
extern float oldEmaCPSMin;
extern float doseRate;        // uSv/h from the fast average
extern float doseRateMin;     // uSv/h from the slow average
extern float integDose;       // accumulated dose in uSv

// Reads counter, then second, and updates the rate, averages and dose rates.
void estimateDoseRate(void);
// One cycle stands for one second: adds doseRate / 3600.
void accumulateDose(void);
// The three alarm checks in order, each with its beep, then its draw.
void checkAlarms(char* buffer);
