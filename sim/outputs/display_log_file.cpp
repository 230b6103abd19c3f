/*
 * Turns the virtual display's answers and incidents into text lines and writes each to the output
 * file as the display reports it, through two callbacks set in the constructor.
 */
#include "sim/outputs/display_log_file.h"

#include "sim/outputs/log_format.h"
#include "sim/outputs/outputs.h"

std::string formatAnswer(const vd::Answer& a)
{
    std::string line = formatMilliseconds(a.time) + " answer";
    char hex[8];
    for (uint8_t b : a.bytes) {
        snprintf(hex, sizeof hex, " %02x", b);
        line += hex;
    }
    // Three zero codes are the start-up announcement, not an answer.
    bool starting = a.bytes.size() == 6 && a.bytes[0] == 0 && a.bytes[1] == 0 && a.bytes[2] == 0;
    line += " (";
    // An answer without bytes is described as code 0, since there is no bytes[0] to read.
    line += starting ? "starting up" : vd::answerMeaning(a.bytes.empty() ? 0 : a.bytes[0]);
    line += ")";
    line += a.instruction.empty() ? " after power-on" : " to " + asLogged(a.instruction);
    return line + "\n";
}

std::string formatIncident(const vd::Incident& i)
{
    return formatMilliseconds(i.time) + " " + asLogged(i.text) + "\n";
}

DisplayLogFile::DisplayLogFile(OutputFile& file, vd::Display& display) : file_(file)
{
    // Both callbacks keep `this`, so the object must stay in place for as long as the display may
    // call them.
    display.onAnswer([this](const vd::Answer& a) { file_.write(formatAnswer(a)); });
    display.onIncident([this](const vd::Incident& i) { file_.write(formatIncident(i)); });
}
