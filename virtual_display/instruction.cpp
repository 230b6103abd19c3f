/*
 * Turns the text of one instruction into a form with its parts, and reads single parameters. The
 * place of the first equals sign against the first space decides between assignment and command;
 * only commands go through the quote-aware split. Parameters keep their quotes and backslashes
 * there, so unquote() and numberValue() are applied afterwards to each one according to the type
 * the command expects.
 */
#include "virtual_display/instruction.h"

#include <stdlib.h>

namespace vd {

namespace {

// Commas outside quotes separate the parameters; false when a quote is left open.
bool splitParams(const std::string& text, std::vector<std::string>& out)
{
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        // An escaped character is copied with its backslash and never examined, so \" neither
        // opens nor closes a text and unquote() can still resolve it.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
        }
        if (c == ',' && !quoted) {
            out.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last parameter has no comma after it. Empty ones are kept, so "1,,2" gives three and
    // positions do not shift.
    out.push_back(current);
    return !quoted;
}

}  // namespace

Instruction parseInstruction(const std::string& text)
{
    Instruction in;
    if (text.empty()) {
        return in;
    }
    size_t space = text.find(' ');
    size_t equals = text.find('=');
    // An equals sign after the first space belongs to a parameter, such as a text containing
    // "a=b", and leaves the instruction a command.
    if (equals != std::string::npos && (space == std::string::npos || equals < space)) {
        in.form = Instruction::Form::Assignment;
        in.variable = text.substr(0, equals);
        in.value = text.substr(equals + 1);
        // The last dot splits off the attribute: "main.time.txt=x" gives attribute "txt", then
        // object "time" and word "main". Without a dot, as in "dim=50", the attribute stays empty.
        size_t dot = in.variable.rfind('.');
        if (dot != std::string::npos) {
            in.attribute = in.variable.substr(dot + 1);
            in.object = in.variable.substr(0, dot);
            // "page.object.attribute" names an object of that page.
            size_t pageDot = in.object.find('.');
            if (pageDot != std::string::npos) {
                in.word = in.object.substr(0, pageDot);  // the page name
                in.object = in.object.substr(pageDot + 1);
            }
        } else {
            in.object = in.variable;
        }
        return in;
    }
    in.form = Instruction::Form::Command;
    in.word = text.substr(0, space);
    if (space != std::string::npos) {
        if (!splitParams(text.substr(space + 1), in.params)) {
            in.form = Instruction::Form::Malformed;
        }
    }
    return in;
}

std::optional<std::string> unquote(const std::string& param)
{
    if (param.size() < 2 || param.front() != '"' || param.back() != '"') {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 1; i + 1 < param.size(); i++) {
        char c = param[i];
        if (c == '\\' && i + 2 < param.size()) {
            char e = param[++i];
            out += e == '"' ? '"' : e == '\\' ? '\\' : e == 'r' ? '\r' : ' ';
            continue;
        }
        if (c == '"') {
            return std::nullopt;  // a second text after the first
        }
        out += c;
    }
    return out;
}

std::optional<long> numberValue(const std::string& param)
{
    static const struct {
        const char* name;
        long value;
    } names[] = {{"BLACK", 0},     {"BLUE", 31},  {"GREEN", 2016},  {"GRAY", 33840},
                 {"BROWN", 48192}, {"RED", 63488}, {"YELLOW", 65504}, {"WHITE", 65535}};
    for (const auto& n : names) {
        if (param == n.name) {
            return n.value;
        }
    }
    // Eleven characters are just enough for -2147483648; longer input is refused even if it is
    // only leading zeros.
    if (param.empty() || param.size() > 11) {
        return std::nullopt;
    }
    size_t i = param[0] == '-' ? 1 : 0;
    if (i == param.size()) {
        return std::nullopt;
    }
    for (size_t k = i; k < param.size(); k++) {
        if (param[k] < '0' || param[k] > '9') {
            return std::nullopt;
        }
    }
    long v = strtol(param.c_str(), nullptr, 10);
    if (v > INT32_MAX || v < INT32_MIN) {
        return std::nullopt;
    }
    return v;
}

}  // namespace vd
