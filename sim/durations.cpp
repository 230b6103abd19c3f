/*
 * Turns text into numbers and core cycles, and throws ParseError, opening with the caller's
 * `what`, on input it does not take. parseDuration splits off the unit and checks it against the
 * caller's list, then hands the number to parseSeconds, which works in integers with the help of
 * parseUnsigned. Floating point serves parseNumber and the length check in parseDuration, not the
 * cycle count that is returned.
 */
#include "sim/durations.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include "sim/parse_error.h"

static bool isDecimal(const std::string& s)
{
    // Digits with at most one point, and at least one digit.
    bool digit = false;
    bool point = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // Turns down "" and ".", while "5." and ".5" pass.
    return digit;
}

double parseNumber(const std::string& text, const std::string& what)
{
    // Checked before strtod, which would also take signs, exponents, hex, "inf" and "nan".
    if (!isDecimal(text)) {
        throw ParseError(what + ": '" + text + "' is not a non-negative number");
    }
    double value = strtod(text.c_str(), nullptr);
    // A few hundred digits pass the check above but overflow to infinity.
    if (!isfinite(value)) {
        throw ParseError(what + ": '" + text + "' is out of range");
    }
    return value;
}

uint64_t parseUnsigned(const std::string& text, uint64_t max, const std::string& what)
{
    // The digit check keeps out "-1", which strtoull would wrap to a huge value. Twenty digits is
    // the length of the largest 64-bit number, 18446744073709551615.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw ParseError(what + ": '" + text + "' is not a whole number");
    }
    // strtoull sets errno on overflow but does not clear it, so an old error would otherwise look
    // like a new one. Twenty nines get this far and fail that way.
    errno = 0;
    unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value > max) {
        throw ParseError(what + ": '" + text + "' is above " + std::to_string(max));
    }
    return value;
}

vb::Cycles parseSeconds(const std::string& text, const std::string& what)
{
    // Integer arithmetic, so that a time in a file means the same cycle on
    // every machine.
    size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Testing the whole text also catches a second point: "1.2.3" would split into "1" and "2.3".
    if (!isDecimal(text) || fraction.size() > 9) {
        throw ParseError(what + ": '" + text + "' is not a time in seconds (up to nine decimals)");
    }
    uint64_t secondsPart = whole.empty() ? 0 : parseUnsigned(whole, 500000000, what);
    // Padding on the right turns the decimals into nanoseconds: "5" becomes 500000000, and an
    // empty fraction becomes 0.
    fraction.resize(9, '0');
    uint64_t nanos = parseUnsigned(fraction, 999999999, what);
    // Multiplies before dividing so that fractions of a microsecond survive. At 32 MHz, "1.5"
    // gives 32000000 + 500000000 * 32 / 1000 = 48000000 cycles. A remainder below one cycle is
    // dropped.
    return secondsPart * vb::kCoreHz + nanos * (vb::kCoreHz / 1000000) / 1000;
}

vb::Cycles parseDuration(const std::string& text, const std::string& units, const std::string& what)
{
    size_t split = text.find_first_not_of("0123456789.");
    std::string number = text.substr(0, split);
    std::string unit = split == std::string::npos ? "" : text.substr(split);
    // With commas around both sides a unit matches a full entry, so "s" is not found inside "ms".
    std::string allowed = "," + units + ",";
    if (number.empty() || unit.empty() || allowed.find("," + unit + ",") == std::string::npos) {
        throw ParseError(what + ": '" + text + "' is not a duration (a number with unit " + units + ")");
    }
    static const struct {
        const char* unit;
        uint64_t seconds;
    } scale[] = {{"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}};
    if (unit == "ms") {
        // The number is read as seconds and scaled down afterwards: "250ms" is 250 seconds' worth
        // of cycles divided by 1000, which is 8000000 at 32 MHz.
        return parseSeconds(number, what) / 1000;
    }
    if (unit == "us") {
        return parseSeconds(number, what) / 1000000;
    }
    for (const auto& s : scale) {
        if (unit == s.unit) {
            // The double is for the limit of a million days, which keeps the product below within
            // 64 bits. The result itself comes from integers: "1.5m" is 48000000 * 60 = 2880000000
            // cycles.
            double value = parseNumber(number, what) * double(s.seconds);
            if (value > 1e6 * 86400) {
                throw ParseError(what + ": '" + text + "' is too long");
            }
            return parseSeconds(number, what) * s.seconds;
        }
    }
    // Reached when the caller's list holds a unit that the code above does not know, or when the
    // text runs two entries together, such as "5ms,s" with "ms,s" allowed.
    throw ParseError(what + ": '" + text + "' has an unknown unit");
}
