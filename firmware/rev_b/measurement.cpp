// The measuring half of the once-a-second cycle for measurement revision B:
// the tick closes the counting windows, so the cycle only takes one.
#include "measure/measurement.h"

#include "measure/dose.h"
#include "measure/history.h"
#include "measure/screen.h"
#include "shared.h"

void measureAndShow(char* buffer, char* numStr)
{
    estimateDoseRate();
    accumulateDose();
    checkAlarms(buffer);
    ringAdd(historySample(doseRate));
    refreshMainScreen(buffer, numStr);
    updateGraph(buffer);
}
