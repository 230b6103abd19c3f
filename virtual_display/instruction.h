// One instruction as the display reads it: the text before its terminator,
// split into a command word and parameters, or an assignment.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace vd {

struct Instruction {
    enum class Form { Empty, Command, Assignment, Malformed } form = Form::Empty;
    std::string word;                 // command word, e.g. "xstr"
    std::vector<std::string> params;  // as written, quotes included
    std::string variable;             // assignment: "page.object.attribute" as written
    std::string object, attribute, value;
};

Instruction parseInstruction(const std::string& text);

// A quoted text parameter with its escapes resolved (\" \\ \r; any other
// escape becomes a space); nothing when the parameter is not one quoted text.
std::optional<std::string> unquote(const std::string& param);

// A number parameter: a decimal integer (optionally negative) or one of the
// colour names; nothing otherwise.
std::optional<long> numberValue(const std::string& param);

}  // namespace vd
