// The measuring half of the once-a-second cycle for measurement revision B:
// the tick closes the counting windows, so the cycle only takes one.
#include "measure/measurement.h"

#include "measure/dose.h"
#include "measure/history.h"
#include "measure/screen.h"
#include "rev_b/estimate.h"
#include "shared.h"

// A window that stands for more than one second (the cycle fell four
// behind, and the tick added the seconds beyond to the newest window) moves
// the time of day on by its other seconds too: the cycle counted one. The
// carry is written out as main.cpp's is, which stays static there so that
// revision A's image keeps its bytes.
static void addMergedSeconds(char* buffer)
{
    uint8_t minuteBefore = Time.min;
    for (uint8_t s = 1; s < takenSeconds; s++) {
        Time.sec = Time.sec + 1;
        if (Time.sec == 60) {
            Time.sec = 0;
            Time.min = Time.min + 1;
        }
        if (Time.min == 60) {
            Time.min = 0;
            Time.hour = Time.hour + 1;
        }
        if (Time.hour == 24) {
            Time.hour = 0;
        }
    }
    if (Time.min != minuteBefore) {
        sendTimeText(buffer);
    }
}

void measureAndShow(char* buffer, char* numStr)
{
    estimateDoseRate();
    addMergedSeconds(buffer);
    accumulateDose();
    checkAlarms(buffer);
    ringAdd(historySample(doseRate));
    refreshMainScreen(buffer, numStr);
    updateGraph(buffer);
}
