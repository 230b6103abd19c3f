/*
 * Turns text into numbers and core cycles, throwing a ParseError that names the input when the
 * text is malformed or out of range. Both time parsers meet in timeIn, which checks the form,
 * bounds the whole part through parseUnsigned and does the rest in integers. Plain decimals go
 * through strtod instead, once isDecimal has passed their characters. Signs, exponents and spaces
 * are refused throughout.
 */
#include "sim/scenario/durations.h"

#include <errno.h>
#include <stdlib.h>

#include "sim/scenario/input_ranges.h"
#include "sim/scenario/parse_error.h"
#include "sim/scenario/printable.h"

static const char kDecimalForm[] = "digits with at most one decimal point, such as 0.12";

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
    return digit;
}

static std::string formatLimit(double max)
{
    char text[32];
    snprintf(text, sizeof text, "%.15g", max);
    return text;
}

double parseNumber(const std::string& text, double max, const std::string& unit, const std::string& what)
{
    if (!isDecimal(text)) {
        throw ParseError(what + ": " + quoted(text) + " is not a number (" + kDecimalForm + ")");
    }
    double value = strtod(text.c_str(), nullptr);
    // A run of digits too long for a double becomes infinity, which fails this test like any other
    // value above max.
    if (!(value <= max)) {
        throw ParseError(what + ": " + quoted(text) + " is above " + formatLimit(max) + " " + unit);
    }
    return value;
}

uint64_t parseUnsigned(const std::string& text, uint64_t max, const std::string& what)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        throw ParseError(what + ": " + quoted(text) + " is not a whole number");
    }
    // Leading zeros don't count towards the length: 007 has one digit that matters. For all zeros
    // first is npos and the value is 0.
    size_t first = text.find_first_not_of('0');
    // strtoull sets errno on overflow but never clears it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    unsigned long long value = strtoull(text.c_str(), nullptr, 10);
    if ((first != std::string::npos && text.size() - first > 20) || errno != 0 || value > max) {
        throw ParseError(what + ": " + quoted(text) + " is above " + std::to_string(max));
    }
    return value;
}

namespace {

struct Unit {
    const char* name;
    // Exactly one of the two: seconds per unit, or units per second.
    uint64_t seconds;
    uint64_t perSecond;
};

constexpr Unit kUnits[] = {
    {"us", 0, 1000000}, {"ms", 0, 1000}, {"s", 1, 0}, {"m", 60, 0}, {"h", 3600, 0}, {"d", 86400, 0},
};

// The most whole units that fit kMaxDays.
uint64_t maxWhole(const Unit& u)
{
    // For h this is 1000000 * 86400 / 3600 = 24000000; for us it is 86400000000000000, which still
    // fits 64 bits.
    return u.seconds ? kMaxDays * 86400 / u.seconds : kMaxDays * 86400 * u.perSecond;
}

// Integer arithmetic, so that a time means the same cycle on every machine:
// the fraction to the nanosecond of a second, then scaled by the unit.
vb::Cycles timeIn(const Unit& u, const std::string& number, const std::string& text, const std::string& what,
                  const char* expected, const std::string& units)
{
    size_t point = number.find('.');
    std::string whole = number.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    if (!isDecimal(number) || fraction.size() > 9) {
        throw ParseError(what + ": " + quoted(text) + " is not " + expected + units + ")");
    }
    uint64_t limit = maxWhole(u);
    auto tooLong = [&] {
        std::string message = what + ": " + quoted(text) + " is above " + std::to_string(limit) + u.name;
        if (u.perSecond) {
            message += " (" + std::to_string(kMaxDays) + " days)";
        }
        return ParseError(message);
    };
    uint64_t wholePart = 0;
    if (!whole.empty()) {
        try {
            wholePart = parseUnsigned(whole, limit, what);
        } catch (const ParseError&) {
            // The digits were checked above, so the only failure left is a whole part over the
            // limit, reported here with its unit.
            throw tooLong();
        }
    }
    // Padding to nine digits makes the fraction a count of billionths: 5 becomes 500000000, and an
    // empty fraction becomes 0.
    fraction.resize(9, '0');
    uint64_t nanos = strtoull(fraction.c_str(), nullptr, 10);
    // The limit itself is allowed but nothing past it: 1000000d passes, 1000000.5d does not.
    if (wholePart == limit && nanos != 0) {
        throw tooLong();
    }
    vb::Cycles fractionCycles = nanos * (vb::kCoreHz / 1000000) / 1000;
    if (u.seconds) {
        // 1.5m is one second's cycles plus half a second's, times 60: 90 seconds.
        return (wholePart * vb::kCoreHz + fractionCycles) * u.seconds;
    }
    return wholePart * (vb::kCoreHz / u.perSecond) + fractionCycles / u.perSecond;
}

}  // namespace

vb::Cycles parseSeconds(const std::string& text, const std::string& what)
{
    // Index 2 must stay the s row of kUnits.
    return timeIn(kUnits[2], text, text, what, "a time in seconds (up to nine decimals", "");
}

vb::Cycles parseDuration(const std::string& text, const std::string& units, const std::string& what)
{
    size_t split = text.find_first_not_of("0123456789.");
    std::string number = text.substr(0, split);
    std::string unit = split == std::string::npos ? "" : text.substr(split);
    // Commas on both sides make the unit match a whole entry, so s isn't found inside ms.
    std::string allowed = "," + units + ",";
    const char* expected = "a duration (a number with up to nine decimals and unit ";
    if (number.empty() || unit.empty() || allowed.find("," + unit + ",") == std::string::npos) {
        throw ParseError(what + ": " + quoted(text) + " is not " + expected + units + ")");
    }
    for (const Unit& u : kUnits) {
        if (unit == u.name) {
            return timeIn(u, number, text, what, expected, units);
        }
    }
    // Reached by a unit that matches the list's text but no row of kUnits: 5ms,s with the list
    // ms,s,m,h.
    throw ParseError(what + ": " + quoted(text) + " has an unknown unit");
}
