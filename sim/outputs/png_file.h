// The display's screen as a PNG file (libpng), 8 bits per colour.
#pragma once

#include <stdio.h>

#include <string>

#include "virtual_display/framebuffer.h"

// Into a file already open for writing, which it always closes; `path` for
// messages. Throws std::runtime_error, one line naming the file, when a
// byte of it could not be written.
void writePng(FILE* file, const std::string& path, const vd::Framebuffer& screen);
// Into `path`, opened here.
void writePng(const std::string& path, const vd::Framebuffer& screen);
// As a new file that takes the place of `path` once it is whole: whatever
// was there (a file, or a link to one) is replaced, never written into, and
// `path` never holds half a picture.
void replaceWithPng(const std::string& path, const vd::Framebuffer& screen);
