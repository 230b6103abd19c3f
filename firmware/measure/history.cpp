#include "measure/history.h"

#include "board/board.h"
#include "board/busy_waits.h"
#include "display/commands.h"
#include "display/link.h"
#include "measure/dose.h"
#include "measure/screen.h"
#include "shared.h"

uint16_t ringBuf[280];
uint16_t ringHead = 0;
bool isRingFull = false;
uint8_t graphBuf[280];
uint8_t scaleFactor = 1;
uint16_t oldMaxVal = 0;

// Graph values and the scale factor are 8 bits wide; values that do not fit
// are held at the top, so the trace clips instead of wrapping to a low value.
constexpr uint8_t largestScale = 255;
constexpr uint16_t graphTop = 255;

static uint8_t toGraphValue(uint32_t value)
{
    return value > graphTop ? (uint8_t)graphTop : (uint8_t)value;
}

void ringAdd(uint16_t datum)
{
    ringBuf[ringHead] = datum;
    ringHead = ringHead + 1;
    if (ringHead > ringSlots - 1) {
        ringHead = 0;
        isRingFull = true;
    }
}

uint16_t findMax(void)
{
    uint16_t largest = 0;
    for (uint16_t slot = 0; slot < ringSlots; slot++) {
        if (ringBuf[slot] > largest) {
            largest = ringBuf[slot];
        }
    }
    return largest;
}

void prepGraph(uint8_t scale)
{
    if (!isRingFull) {
        // Position ringHead gets the slot not yet written; it is never sent.
        for (uint16_t i = 0; i <= ringHead; i++) {
            graphBuf[i] = toGraphValue(ringBuf[i] / scale);
        }
        return;
    }
    // Oldest first: slot ringHead goes to position 0, the newest to 278.
    for (uint16_t j = 0; j < ringSlots; j++) {
        uint16_t slot = (uint16_t)((ringHead + j) % ringSlots);
        graphBuf[j] = toGraphValue(ringBuf[slot] / scale);
    }
}

uint8_t scaleFor(uint16_t maxVal)
{
    uint16_t factor = (uint16_t)(maxVal / 200 + 1);
    if (factor > largestScale) {
        factor = largestScale;
    }
    if (factor == 3 || factor == 4) {
        factor = 5;
    } else if (factor >= 6 && factor <= 9) {
        factor = 10;
    } else if (factor >= 11 && factor <= 19) {
        factor = 20;
    } else if (factor >= 21 && factor <= 49) {
        factor = 50;
    } else if (factor >= 51 && factor <= 99) {
        factor = 100;
    } else if (factor >= 101 && factor <= 199) {
        factor = 200;
    }
    return (uint8_t)factor;
}

uint16_t historySample(float rate)
{
    float sample = rate * 400.0f;
    if (sample >= 65535.0f) {
        return 65535;
    }
    return (uint16_t)(uint32_t)sample;
}

static void redrawGraph(char* buffer)
{
    sendTimeText(buffer);
    uint16_t bufLen;
    if (isRingFull) {
        bufLen = ringSlots - 1;
        prepGraph(scaleFactor);
    } else {
        bufLen = ringHead - 1;
        sendWhole(buffer, cmdGraphClear, 10);
        Delay(graphClearWait);
        prepGraph(scaleFactor);
    }
    sendFormatted(buffer, fmtGraphTransfer, bufLen);
    // Nothing is read back: the wait alone lets the display get ready.
    Delay(graphTransferWait);
    UARTSend(graphBuf, bufLen);
    isNeedRestore = false;
}

void updateGraph(char* buffer)
{
    uint16_t maxVal = findMax();
    // Decided with last cycle's factor. At the largest factor a maximum that
    // still does not fit cannot be helped by a redraw.
    bool overflows = maxVal / scaleFactor > 199 && scaleFactor < largestScale;
    if (overflows || (maxVal != oldMaxVal && scaleFactor > 1)) {
        isNeedRestore = true;
    }
    scaleFactor = scaleFor(maxVal);
    if (!inMenu) {
        sendFormatted(buffer, fmtScaleLabel, scaleFactor);
    }
    if (isNeedRestore) {
        redrawGraph(buffer);
    }
    int32_t point = (int32_t)(doseRate * 400.0f) / scaleFactor;
    sendFormatted(buffer, fmtGraphPoint, (int)toGraphValue((uint32_t)point));
    oldMaxVal = maxVal;
}
