// The image's line table, from its debug information: which source line
// each stretch of code was compiled from.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace emu {

struct LineRange {
    uint32_t start, end;  // code addresses [start, end)
    std::string file;     // as the build recorded it, without a leading "./"
    uint32_t line;
};

// Every stretch of the image's code with a source line, sorted by address;
// code the linker dropped (left at address 0) is not among them. Throws
// std::runtime_error with the reason (not naming the file) when the file
// has no line table.
std::vector<LineRange> readLineTable(const std::string& elfPath);

}  // namespace emu
