/*
 * Compares a command's text with a table of patterns and reports which form it has, the value of
 * its first field, or what is wrong with it. matchCommand refuses unprintable bytes, then runs
 * tryPattern on the table entries in order. A literal mismatch moves on to the next entry, while a
 * malformed field ends the search with a specific message. No state is kept between calls.
 */
#include "longrun/command_forms.h"

#include <stdio.h>

namespace {

// A pattern is literal text with fields: {i:LO-HI} a decimal integer without
// leading zeros in [LO, HI]; {n} a five-character number text; {t} HH:MM.
struct Pattern {
    Form form;
    const char* text;
};

// A form may have several entries, one for each literal variant. Entries that can reach the same
// field must agree on its kind and range, because a bad field in the earlier one stops the search
// before the later one is tried.
const Pattern kForms[] = {
    {Form::Rest, "rest"},
    {Form::Page, "page {i:0-3}"},
    {Form::ItemColour, "item{i:0-7}.bco=65535"},
    {Form::ItemColour, "item{i:0-7}.bco=64520"},
    {Form::TimeText, "time.txt=\"{t}\""},
    {Form::BatteryValue, "batmeter.val={i:0-100}"},
    {Form::BatteryColour, "batmeter.bco=64520"},
    {Form::BatteryColour, "batmeter.bco=65535"},
    {Form::CountsText, "cpsVal.txt=\"{i:0-99999}\""},
    {Form::MainText, "mainVal.txt=\"{n}\""},
    {Form::AverageText, "avgVal.txt=\"{n}\""},
    {Form::AlarmBox, "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\""},
    {Form::AlarmBox, "xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\""},
    {Form::DoseText, "xstr 220,133,95,30,1,1024,WHITE,1,1,1,\"{n}\""},
    {Form::UnitText, "xstr 220,162,95,30,5,33808,WHITE,1,1,1,\"uSv\""},
    {Form::ScaleText, "xstr 6,195,100,30,5,BLUE,WHITE,0,1,1,\"x{i:1-255}\""},
    {Form::GraphPoint, "add 2,0,{i:0-255}"},
    {Form::GraphTransfer, "addt 2,0,{i:0-278}"},
    {Form::GraphClear, "cle 2,0"},
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The shapes the number renderer gives: d.ddd, dd.dd, ddd.d, dddd. with no
// leading zero before a point in place 2 to 4.
bool isNumberText(const std::string& s)
{
    // "0.123" and "12.34" pass, and so does "1234." with its point last. "01.23" fails for its
    // leading zero and ".1234" for having no digit before the point.
    if (s.size() != 5) {
        return false;
    }
    size_t point = s.find('.');
    if (point == std::string::npos || point == 0 || s.find('.', point + 1) != std::string::npos) {
        return false;
    }
    for (size_t i = 0; i < 5; i++) {
        if (i != point && !isDigit(s[i])) {
            return false;
        }
    }
    return point == 1 || s[0] != '0';
}

// The field's text runs up to the pattern's next literal character.
std::string fieldText(const std::string& text, size_t at, char stop)
{
    // A stop of '\0' means that the field ends the pattern, so it takes the rest of the text. A
    // stop character that is absent gives the rest as well, and the field checks or the next
    // literal then refuse it.
    size_t end = stop ? text.find(stop, at) : text.size();
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Tries one pattern; on success fills `value`, on a literal mismatch returns
// false with an empty problem, on a bad field returns false with the problem.
bool tryPattern(const char* pattern, const std::string& text, long& value, std::string& problem)
{
    // t is the position in the text and p the one in the pattern. t moves only over characters
    // that exist, so it never passes the end of the text.
    size_t t = 0;
    bool firstField = true;
    for (const char* p = pattern; *p;) {
        if (*p != '{') {
            if (t >= text.size() || text[t] != *p) {
                return false;
            }
            p++, t++;
            continue;
        }
        const char* close = p;
        while (*close != '}') close++;
        std::string kind(p + 1, close);  // n, t or i:LO-HI
        std::string field = fieldText(text, t, close[1]);
        // Stays -1 for an {n} field, whose text is checked but not converted.
        long number = -1;
        if (kind == "n") {
            if (field.size() > 5) {
                problem = "number text longer than five characters: '" + field + "'";
                return false;
            }
            if (!isNumberText(field)) {
                problem = "not a number text of five characters: '" + field + "'";
                return false;
            }
        } else if (kind == "t") {
            if (field.size() != 5 || !isDigit(field[0]) || !isDigit(field[1]) || field[2] != ':' ||
                !isDigit(field[3]) || !isDigit(field[4])) {
                problem = "not a time HH:MM: '" + field + "'";
                return false;
            }
            int hours = (field[0] - '0') * 10 + (field[1] - '0');
            int minutes = (field[3] - '0') * 10 + (field[4] - '0');
            if (hours > 23 || minutes > 59) {
                problem = "time out of range: '" + field + "'";
                return false;
            }
            // Minutes since midnight: "12:34" gives 12 * 60 + 34 = 754.
            number = hours * 60 + minutes;
        } else {
            long lo = 0, hi = 0;
            sscanf(kind.c_str(), "i:%ld-%ld", &lo, &hi);
            // Nine digits fit in a long even where it has 32 bits, so std::stol below cannot
            // overflow.
            bool digits = !field.empty() && field.size() <= 9;
            for (char c : field) digits = digits && isDigit(c);
            if (!digits || (field.size() > 1 && field[0] == '0')) {
                problem = "not a whole number: '" + field + "'";
                return false;
            }
            number = std::stol(field);
            if (number < lo || number > hi) {
                problem = "number out of range " + std::to_string(lo) + " to " + std::to_string(hi) + ": '" +
                          field + "'";
                return false;
            }
        }
        // Later fields are still checked, but only the first one sets value.
        if (firstField) {
            value = number;
            firstField = false;
        }
        t += field.size();
        p = close + 1;
    }
    // Text left over after the pattern is a mismatch without a problem, so "rest " ends up as "not
    // a known command".
    return t == text.size();
}

}  // namespace

FormMatch matchCommand(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7e) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            return {false, Form::Rest, std::string("unprintable byte ") + hex, 0};
        }
    }
    std::string problem;
    for (const Pattern& p : kForms) {
        // Set afresh for each pattern, since one that fails on a later literal may already have
        // stored its field: "item3.bco=64520" fills in 3 from the 65535 entry before the 64520
        // entry matches.
        long value = -1;
        if (tryPattern(p.text, text, value, problem)) {
            return {true, p.form, "", value};
        }
        // The literals before the field matched, so the command is taken to be this form with a
        // bad field, and its message says more than the general one below.
        if (!problem.empty()) {
            return {false, p.form, problem, 0};
        }
    }
    return {false, Form::Rest, "not a known command", 0};
}
