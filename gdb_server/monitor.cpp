/*
 * Turns the text of a monitor command into a call on the debug target and a string for GDB to
 * show. The text is trimmed and matched against the known words, and what the target answers is
 * closed with a newline. Session::monitor passes in the decoded command and uses resetDone to know
 * that the stop it remembers is out of date.
 */
#include "gdb_server/monitor.h"

#include <stdio.h>

namespace gdb {

namespace {

std::string trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        // Text of nothing but blanks comes out empty, which runMonitorCommand answers like `help`.
        return "";
    }
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Quoted in one line: bytes outside printable ASCII as \xNN, cut short.
std::string quoted(const std::string& text)
{
    constexpr size_t kLongest = 60;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kLongest; ++i) {
        // Without the cast, a byte such as 0xE9 could be a negative char and print as FFFFFFE9.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c <= 0x7E) {
            out += char(c);
        } else {
            // Backslash, x, two digits and the closing zero.
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    if (text.size() > kLongest) {
        out += "...";
    }
    return out;
}

std::string endedWithNewline(std::string text)
{
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    return text;
}

}  // namespace

MonitorResult runMonitorCommand(DebugTarget& target, const std::string& command)
{
    std::string word = trimmed(command);
    MonitorResult result;
    if (word == "time") {
        result.output = endedWithNewline(target.deviceTime());
    } else if (word == "reset") {
        // Asked before the reset: a refused one leaves resetDone false, so the session keeps its
        // last stop.
        if (std::string why = target.changeRefused(); !why.empty()) {
            result.output = "not reset: " + why + "\n";
            return result;
        }
        target.reset();
        result.resetDone = true;
        // GDB keeps the registers it read: say how to see the new ones.
        result.output =
            "chip reset, held at its first instruction (the scenario goes on); "
            "'maintenance flush register-cache' shows its registers\n";
    } else if (word == "history") {
        result.output = endedWithNewline(target.history());
    } else if (word == "stats") {
        result.output = endedWithNewline(target.statistics());
    } else if (word == "peripheral" || word.rfind("peripheral ", 0) == 0 || word.rfind("peripheral\t", 0) == 0) {
        // A blank must follow the name, so "peripherals" is unknown. "peripheral" has ten
        // characters: what is left after them is the argument, empty when no name was given.
        result.output = endedWithNewline(target.peripheral(trimmed(word.substr(10))));
    } else if (word == "help" || word.empty()) {
        result.output =
            "monitor time               device time\n"
            "monitor reset              reset the chip (the scenario goes on)\n"
            "monitor stats              the run's statistics so far\n"
            "monitor history            what is kept for going back (reverse-stepi, reverse-continue)\n"
            "monitor peripheral [NAME]  a peripheral's registers and fields, read without effect; no NAME lists them\n";
    } else {
        result.output = "unknown monitor command '" + quoted(word) + "' (monitor help lists them)\n";
    }
    return result;
}

}  // namespace gdb
