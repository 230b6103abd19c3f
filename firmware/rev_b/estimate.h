// What measurement revision B keeps beside the shared dose-rate variables.
#pragma once

#include <stdint.h>

extern float emaBusy;          // fast average of the fraction of ticks the line was low
extern float emaBusyMin;       // slow average of it
extern float detectorCPS;      // the detector's own rate from the fast averages
extern double doseSum;         // accumulated dose in uSv; integDose is its float
extern bool isOverload;        // the fast reading is above the range, or the input held low
extern bool isOverloadMin;     // the same for the average reading
extern uint8_t takenSeconds;   // seconds the window the cycle took stands for
