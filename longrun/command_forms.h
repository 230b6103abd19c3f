// The command forms the firmware may send to the display, and a matcher that
// says which form a command is, or what is wrong with it.
#pragma once

#include <string>

enum class Form {
    Rest, Page, ItemColour, TimeText, BatteryValue, BatteryColour, CountsText, MainText, AverageText,
    AlarmBox, DoseText, UnitText, ScaleText, GraphPoint, GraphTransfer, GraphClear,
};

struct FormMatch {
    bool ok;
    Form form;
    std::string problem;  // when not ok
    long value;           // the first integer field (page, count, minutes of the time text, ...)
};

// Matches the text of one command (without its terminator).
FormMatch matchCommand(const std::string& text);
