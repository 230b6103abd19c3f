/*
 * Turns a transfer into one log line: its time in milliseconds, then its bytes, as spaced hex when
 * raw, otherwise as text.
 */
#include "sim/log_format.h"

#include <stdio.h>

std::string formatMilliseconds(vb::Cycles time)
{
    // Integer division drops any part of a microsecond; 1234567 whole ones print as 1234.567.
    unsigned long long micro = time / (vb::kCoreHz / 1000000);
    char text[32];
    snprintf(text, sizeof text, "%llu.%03llu", micro / 1000, micro % 1000);
    return text;
}

std::string formatLogLine(const vb::Transfer& transfer)
{
    std::string line = formatMilliseconds(transfer.time);
    line += transfer.raw ? " raw" : " ";
    char hex[8];
    for (unsigned char byte : transfer.bytes) {
        if (transfer.raw) {
            snprintf(hex, sizeof hex, " %02x", byte);
            line += hex;
        } else if (byte >= 0x20 && byte <= 0x7E) {
            line += static_cast<char>(byte);
        } else {
            // Escaping keeps a newline byte from splitting the entry: 0x0A becomes \x0a.
            snprintf(hex, sizeof hex, "\\x%02x", byte);
            line += hex;
        }
    }
    line += '\n';
    return line;
}
