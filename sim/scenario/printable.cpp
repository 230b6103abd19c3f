/*
 * Makes text fit for a one-line message by escaping it byte by byte.
 */
#include "sim/scenario/printable.h"

#include <stdio.h>

std::string printable(const std::string& text, size_t limit)
{
    std::string out;
    size_t n = std::min(text.size(), limit);
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Escaping the backslash too keeps the result unambiguous: a newline becomes \x0a, while
        // those four characters typed out become \x5cx0a.
        if (c >= 0x20 && c <= 0x7E && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (text.size() > limit) {
        out += "...";
    }
    return out;
}

std::string quoted(const std::string& text, size_t limit)
{
    return "'" + printable(text, limit) + "'";
}
