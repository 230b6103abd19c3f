// Hex text as the remote protocol writes numbers and bytes.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gdb {

// The value of one hex digit, or -1.
int hexDigit(char c);
// A whole field of hex digits (at most eight), or nothing when it is empty,
// too long or holds anything else.
std::optional<uint32_t> parseHex32(std::string_view text);
// Pairs of hex digits as bytes, or nothing for an odd length or a non-digit.
std::optional<std::vector<uint8_t>> parseHexBytes(std::string_view text);
std::string hexBytes(const uint8_t* data, size_t size);
std::string hexBytes(std::string_view text);
// A register's value as the target holds it: little-endian, eight digits.
std::string hexLittleEndian32(uint32_t value);
std::optional<uint32_t> parseLittleEndian32(std::string_view eightDigits);

}  // namespace gdb
