/*
 * Converts between hexadecimal text and the bytes and 32-bit words of the debugger's packets.
 * Parsers accept both letter cases and return no value for the whole input when one character is
 * wrong; writers produce lower case. The little-endian pair goes through the byte functions, with
 * the lowest byte first in the text.
 */
#include "gdb_server/hex.h"

namespace gdb {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<uint32_t> parseHex32(std::string_view text)
{
    // GDB may pad with leading zeros: skip them before counting digits.
    size_t first = 0;
    // The last character stays even when it is a zero, so "000" gives 0 while empty text is
    // refused below.
    while (first + 1 < text.size() && text[first] == '0') {
        ++first;
    }
    text.remove_prefix(first);
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (char c : text) {
        int d = hexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        // At most eight digits remain, so no bit is shifted out of the value.
        value = value << 4 | uint32_t(d);
    }
    return value;
}

std::optional<std::vector<uint8_t>> parseHexBytes(std::string_view text)
{
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigit(text[i]);
        // The even length checked above keeps i + 1 inside the text.
        int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(uint8_t(high << 4 | low));
    }
    return bytes;
}

std::string hexBytes(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

std::string hexBytes(std::string_view text)
{
    return hexBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string hexLittleEndian32(uint32_t value)
{
    // Lowest byte first: 0x20000040 becomes "40000020".
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return hexBytes(bytes, 4);
}

std::optional<uint32_t> parseLittleEndian32(std::string_view eightDigits)
{
    // Exactly eight digits make four bytes, so b[0] to b[3] exist below.
    if (eightDigits.size() != 8) {
        return std::nullopt;
    }
    auto bytes = parseHexBytes(eightDigits);
    if (!bytes) {
        return std::nullopt;
    }
    const std::vector<uint8_t>& b = *bytes;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

}  // namespace gdb
