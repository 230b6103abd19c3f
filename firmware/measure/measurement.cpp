#include "measure/measurement.h"

#include "measure/dose.h"
#include "measure/history.h"
#include "measure/screen.h"
#include "shared.h"

void measureAndShow(char* buffer, char* numStr)
{
    estimateDoseRate();
    // A new counting window.
    second = 0;
    subsecond = 0;
    counter = 0;
    accumulateDose();
    checkAlarms(buffer);
    ringAdd(historySample(doseRate));
    refreshMainScreen(buffer, numStr);
    updateGraph(buffer);
}
