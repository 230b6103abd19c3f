#include "measure/measurement.h"

#include "measure/dose.h"
#include "measure/history.h"
#include "measure/screen.h"
#include "shared.h"

void measureAndShow(char* buffer, char* numStr)
{
    estimateDoseRate();
    // A new counting window. subsecond first: a tick between the two stores
    // then only counts into the new window, where the other order would let
    // a tick at 99 leave second at 1 and start the next cycle at once.
    subsecond = 0;
    second = 0;
    counter = 0;
    accumulateDose();
    checkAlarms(buffer);
    ringAdd(historySample(doseRate));
    refreshMainScreen(buffer, numStr);
    updateGraph(buffer);
}
