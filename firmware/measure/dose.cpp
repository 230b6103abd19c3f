#include "measure/dose.h"

#include <float.h>
#include <math.h>

#include "display/commands.h"
#include "display/link.h"
#include "power/beeper.h"
#include "shared.h"

// Averages and conversions are evaluated in double and rounded to float when
// stored; the accumulation is pure float. That only holds without excess
// precision.
static_assert(FLT_EVAL_METHOD == 0, "float and double must be evaluated in their own precision");

uint16_t cps = 0;
uint16_t sigma = 0;
float emaCPS = 0;
float oldEmaCPS = 0;
float emaCPSMin = 0;
float oldEmaCPSMin = 0;
float doseRate = 0;
float doseRateMin = 0;
float integDose = 0;

void estimateDoseRate(void)
{
    uint32_t pulses = counter;
    uint16_t seconds = second;
    uint32_t rate = pulses / seconds;
    // Held at the top rather than wrapped: a very high rate must never show low.
    cps = rate > 65535 ? 65535 : (uint16_t)rate;
    sigma = (uint16_t)sqrt((double)cps);

    emaCPS = (float)(0.3 * cps + 0.7 * oldEmaCPS);
    oldEmaCPS = emaCPS;
    emaCPSMin = (float)(0.03 * cps + 0.97 * oldEmaCPSMin);
    oldEmaCPSMin = emaCPSMin;
    doseRate = (float)(emaCPS / 125.6);
    doseRateMin = (float)(emaCPSMin / 125.6);
}

void accumulateDose(void)
{
    integDose = integDose + doseRate / 3600.0f;
}

static void drawAlarm(char* buffer, bool fired)
{
    if (fired) {
        sendWhole(buffer, cmdAlarmLabel, 47);
    } else {
        sendWhole(buffer, cmdAlarmBlank, 42);
    }
}

void checkAlarms(char* buffer)
{
    // A jump of the rate above the slow average by more than twice sigma.
    int32_t excess = (int32_t)((float)cps - emaCPSMin);
    bool rateJump = excess > 2 * sigma;
    if (rateJump) {
        beep(20);
    }
    drawAlarm(buffer, rateJump);

    bool firstLevel = doseRate > 0.3;
    if (firstLevel) {
        beep(100);
    }
    drawAlarm(buffer, firstLevel);

    bool secondLevel = doseRate > 1.2;
    if (secondLevel) {
        beep(100);
    }
    drawAlarm(buffer, secondLevel);
}
