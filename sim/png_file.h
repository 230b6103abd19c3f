// The display's screen as a PNG file (libpng), 8 bits per colour.
#pragma once

#include <stdio.h>

#include <string>

#include "virtual_display/framebuffer.h"

namespace frontend {

// Throws std::runtime_error naming the file when it cannot be written.
void writePng(const std::string& path, const vd::Framebuffer& screen);
// Into a file already open for writing, which it closes; `path` for messages.
void writePng(FILE* file, const std::string& path, const vd::Framebuffer& screen);

}  // namespace frontend
