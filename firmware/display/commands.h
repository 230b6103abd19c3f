// Every command the firmware sends to the display. Each constant already
// ends with the display's terminator 0xFF 0xFF 0xFF, so its string length
// counts the terminator and formatting passes it through unchanged.
#pragma once

#define TERM "\xFF\xFF\xFF"

constexpr char cmdRest[] = "rest" TERM;
constexpr char cmdPage0[] = "page 0" TERM;
constexpr char cmdPage1[] = "page 1" TERM;
constexpr char cmdPage2[] = "page 2" TERM;
constexpr char cmdPage3[] = "page 3" TERM;
constexpr char fmtItemColour[] = "item%d.bco=65535" TERM;
constexpr char fmtItemHighlight[] = "item%d.bco=64520" TERM;
constexpr char fmtTime[] = "time.txt=\"%02d:%02d\"" TERM;
constexpr char fmtBatteryValue[] = "batmeter.val=%d" TERM;
constexpr char cmdBatteryCharging[] = "batmeter.bco=64520" TERM;
constexpr char cmdBatteryNotCharging[] = "batmeter.bco=65535" TERM;
constexpr char fmtCpsValue[] = "cpsVal.txt=\"%d\"" TERM;
constexpr char fmtMainValue[] = "mainVal.txt=\"%s\"" TERM;
constexpr char fmtAverageValue[] = "avgVal.txt=\"%s\"" TERM;
constexpr char cmdAlarmLabel[] = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"" TERM;
constexpr char cmdAlarmBlank[] = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\"" TERM;
constexpr char fmtDoseText[] = "xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"%s\"" TERM;
constexpr char cmdDoseUnit[] = "xstr 220,162,95,30,5,33808,WHITE,1,1,1,\"uSv\"" TERM;
constexpr char fmtScaleLabel[] = "xstr 6,195,100,30,5,BLUE,WHITE,0,1,1,\"x%d\"" TERM;
constexpr char fmtGraphPoint[] = "add 2,0,%d" TERM;
constexpr char fmtGraphTransfer[] = "addt 2,0,%d" TERM;
constexpr char cmdGraphClear[] = "cle 2,0" TERM;

#undef TERM

// The lengths some senders use as fixed counts; checked against the texts.
static_assert(sizeof(cmdRest) - 1 == 7, "rest");
static_assert(sizeof(cmdPage0) - 1 == 9, "page 0");
static_assert(sizeof(cmdGraphClear) - 1 == 10, "cle");
static_assert(sizeof(cmdAlarmLabel) - 1 == 47, "alarm label");
static_assert(sizeof(cmdAlarmBlank) - 1 == 42, "alarm blank");
static_assert(sizeof(cmdDoseUnit) - 1 == 47, "unit label");
