// A bad argument or input line: reported as one line, exit status 2.
#pragma once

#include <stdexcept>
#include <string>

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
