// The last 279 dose-rate samples and the scaled graph drawn from them.
#pragma once

#include <stdint.h>

constexpr uint16_t ringSlots = 279;

extern uint16_t ringBuf[280];   // slots 0..278; a sample is 1/400 uSv/h
extern uint16_t ringHead;       // next slot; once full, also the oldest
extern bool isRingFull;
extern uint8_t graphBuf[280];   // the history oldest first, divided by the scale
extern uint8_t scaleFactor;     // ring units per graph point, 1-2-5 steps
extern uint16_t oldMaxVal;      // history maximum of the previous cycle

void ringAdd(uint16_t datum);
uint16_t findMax(void);
void prepGraph(uint8_t scale);
// The factor from the 1-2-5 ladder that fits maxVal below 200 where possible.
uint8_t scaleFor(uint16_t maxVal);
// The ring sample for a dose rate: x400, truncated, held at 65535.
uint16_t historySample(float rate);
// Maximum, rescale and redraw decision, scale label, redraw, new point.
void updateGraph(char* buffer);
