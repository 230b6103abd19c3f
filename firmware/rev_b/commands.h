// The display commands measurement revision B adds to the shared ones.
#pragma once

#define TERM "\xFF\xFF\xFF"

constexpr char fmtCpsText[] = "cpsVal.txt=\"%s\"" TERM;
// In the alarm box, drawn by the dose-rate checks while the input is overloaded.
constexpr char cmdAlarmOverload[] = "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"OVER\"" TERM;

#undef TERM

// What the dose-rate fields show above the range, and what every value
// shows without the crystal (the core on its reset oscillator), where no
// reading is trusted.
constexpr char overloadText[] = "OVER";
constexpr char clockFaultText[] = "XTAL";
