// Text from the user inside a one-line message: whatever it holds (a
// newline, a NUL, escape sequences, megabytes), the message stays one short
// line of printable characters.
#pragma once

#include <string>

// The text between single quotes, each byte outside printable ASCII (and the
// backslash) as \xNN, cut with "..." after `limit` bytes of it.
std::string quoted(const std::string& text, size_t limit = 40);
// The same escaping without quotes, for a file name or a whole message.
std::string printable(const std::string& text, size_t limit = 200);
