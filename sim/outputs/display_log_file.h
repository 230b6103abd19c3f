// --display-log FILE: the display's answers and what it could not act on,
// one line each with the device time.
#pragma once

#include <stdio.h>

#include <string>

#include "virtual_display/display.h"

class OutputFile;

// "TIME answer 1a ff ff ff (invalid variable or attribute) to cpsVal.txt="257""
std::string formatAnswer(const vd::Answer& a);
// "TIME lost: ..." or "TIME fault: ..."
std::string formatIncident(const vd::Incident& i);

class DisplayLogFile {
public:
    // Writes to `file` (not closed here) from then on.
    DisplayLogFile(OutputFile& file, vd::Display& display);

private:
    OutputFile& file_;
};
