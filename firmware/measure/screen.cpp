#include "measure/screen.h"

#include "display/commands.h"
#include "display/link.h"
#include "measure/dose.h"
#include "measure/fixftoa.h"
#include "shared.h"

void sendTimeText(char* buffer)
{
    sendFormatted(buffer, fmtTime, Time.hour, Time.min);
}

void refreshMainScreen(char* buffer, char* numStr)
{
    // The counts field shows the fast average, truncated.
    sendFormatted(buffer, fmtCpsValue, (int)emaCPS);
    fixftoa(doseRate, numStr);
    sendFormatted(buffer, fmtMainValue, numStr);
    fixftoa(doseRateMin, numStr);
    sendFormatted(buffer, fmtAverageValue, numStr);
    // A menu page covers the dose field and its unit.
    if (!inMenu) {
        fixftoa(integDose, numStr);
        sendFormatted(buffer, fmtDoseText, numStr);
        sendWhole(buffer, cmdDoseUnit, 47);
    }
}
