#include "sim/outputs/display_log_file.h"

#include "sim/outputs/log_format.h"
#include "sim/outputs/outputs.h"

namespace {

// The instruction as the log shows commands: bytes outside printable ASCII as \xNN.
std::string printable(const std::string& text)
{
    std::string out;
    char hex[8];
    for (unsigned char c : text) {
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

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
    line += starting ? "starting up" : vd::answerMeaning(a.bytes.empty() ? 0 : a.bytes[0]);
    line += ")";
    line += a.instruction.empty() ? " after power-on" : " to " + printable(a.instruction);
    return line + "\n";
}

std::string formatIncident(const vd::Incident& i)
{
    return formatMilliseconds(i.time) + " " + printable(i.text) + "\n";
}

DisplayLogFile::DisplayLogFile(OutputFile& file, vd::Display& display) : file_(file)
{
    display.onAnswer([this](const vd::Answer& a) { file_.write(formatAnswer(a)); });
    display.onIncident([this](const vd::Incident& i) { file_.write(formatIncident(i)); });
}
