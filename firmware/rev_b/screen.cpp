// The main screen's values for measurement revision B: "OVER" above the
// range; "XTAL" in every value when the crystal did not start.
#include "measure/screen.h"

#include "display/commands.h"
#include "display/link.h"
#include "measure/dose.h"
#include "measure/fixftoa.h"
#include "rev_b/commands.h"
#include "rev_b/estimate.h"
#include "rev_b/windows.h"
#include "shared.h"

void sendTimeText(char* buffer)
{
    sendFormatted(buffer, fmtTime, Time.hour, Time.min);
}

// fixftoa cuts digits; a reading is rounded to the digits shown instead, so
// that low rates, shown to a few digits, do not read low by half of one.
static float roundedToDigitsShown(float rate)
{
    double half = rate < 9.9995 ? 0.0005 : rate < 99.995 ? 0.005 : rate < 999.95 ? 0.05 : 0.5;
    return (float)(rate + half);
}

static void sendRate(char* buffer, const char* format, float rate, bool isOver, char* numStr)
{
    if (isClockFault) {
        sendFormatted(buffer, format, clockFaultText);
    } else if (isOver) {
        sendFormatted(buffer, format, overloadText);
    } else {
        fixftoa(roundedToDigitsShown(rate), numStr);
        sendFormatted(buffer, format, numStr);
    }
}

void refreshMainScreen(char* buffer, char* numStr)
{
    // The counts field shows the detector's rate, truncated.
    if (isClockFault) {
        sendFormatted(buffer, fmtCpsText, clockFaultText);
    } else if (isOverload) {
        sendFormatted(buffer, fmtCpsText, overloadText);
    } else {
        sendFormatted(buffer, fmtCpsValue, (int)detectorCPS);
    }
    sendRate(buffer, fmtMainValue, doseRate, isOverload, numStr);
    sendRate(buffer, fmtAverageValue, doseRateMin, isOverloadMin, numStr);
    // A menu page covers the dose field and its unit.
    if (!inMenu) {
        if (isClockFault) {
            sendFormatted(buffer, fmtDoseText, clockFaultText);
        } else {
            fixftoa(integDose, numStr);
            sendFormatted(buffer, fmtDoseText, numStr);
        }
        sendWhole(buffer, cmdDoseUnit, 47);
    }
}
