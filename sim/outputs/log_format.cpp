/*
 * Formats device times, logged text and whole transfers for the log files. The digits are put
 * straight into a buffer by putMilliseconds, which both formatMilliseconds and formatLogLine build
 * on.
 */
#include "sim/outputs/log_format.h"

#include <algorithm>

// Written by hand, not with printf: a long run formats millions of lines.
namespace {

const char hexDigits[] = "0123456789abcdef";

// Writes no terminating zero; the caller uses the returned length. The time is cut to whole
// microseconds, not rounded, and the division needs a core clock of at least 1 MHz. 1068308
// microseconds split into 1068 and 308, giving "1068.308".
size_t putMilliseconds(char* out, vb::Cycles time)
{
    unsigned long long micro = time / (vb::kCoreHz / 1000000);
    unsigned long long whole = micro / 1000;
    unsigned fraction = static_cast<unsigned>(micro % 1000);
    char reversed[20];
    int n = 0;
    // Digits come out lowest first and are turned round below. The body runs once even for 0, so
    // that time zero reads "0.000".
    do {
        reversed[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    size_t k = 0;
    while (n > 0) {
        out[k++] = reversed[--n];
    }
    out[k++] = '.';
    out[k++] = static_cast<char>('0' + fraction / 100);
    out[k++] = static_cast<char>('0' + fraction / 10 % 10);
    out[k++] = static_cast<char>('0' + fraction % 10);
    return k;
}

}  // namespace

std::string formatMilliseconds(vb::Cycles time)
{
    char text[32];
    return std::string(text, putMilliseconds(text, time));
}

std::string asLogged(const std::string& text, size_t limit)
{
    std::string out;
    // `limit` counts bytes of the input, not characters written: one byte can become the four of
    // "\x0a".
    size_t n = std::min(text.size(), limit);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        }
    }
    if (text.size() > limit) {
        out += "...";
    }
    return out;
}

std::string formatLogLine(const vb::Transfer& transfer)
{
    std::string line;
    formatLogLine(transfer, line);
    return line;
}

void formatLogLine(const vb::Transfer& transfer, std::string& line)
{
    // At most four characters a byte, after the time and " raw".
    line.resize(32 + 4 * transfer.bytes.size());
    // The characters go into the string's own storage by index, so the size set above must cover
    // the longest line; the last resize cuts it to what was used.
    char* out = &line[0];
    size_t k = putMilliseconds(out, transfer.time);
    if (transfer.raw) {
        for (const char* s = " raw"; *s; s++) {
            out[k++] = *s;
        }
    } else {
        out[k++] = ' ';
    }
    for (unsigned char byte : transfer.bytes) {
        // Byte 0x0a becomes " 0a" in a raw transfer and "\x0a" in a command.
        if (transfer.raw) {
            out[k++] = ' ';
        } else if (byte >= 0x20 && byte <= 0x7E) {
            out[k++] = static_cast<char>(byte);
            continue;
        } else {
            out[k++] = '\\';
            out[k++] = 'x';
        }
        out[k++] = hexDigits[byte >> 4];
        out[k++] = hexDigits[byte & 15];
    }
    out[k++] = '\n';
    line.resize(k);
}
