#pragma once
// How the display splits the bytes on its link into what it acts on:
// commands ended by 0xFF 0xFF 0xFF, and the N raw bytes that follow
// "addt ID,CH,N". The virtual board and the emulated chip both hand every
// byte they send to it, so the two report the same transfers.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace vb {

enum class LinkPiece : uint8_t { none, command, raw };

struct LinkFraming {
    std::string bytes;          // the transfer so far; a finished command without its terminator
    uint64_t start = 0;         // when its first byte started, in the sender's unit of time
    uint32_t rawRemaining = 0;  // bytes still to come of an announced raw block
    int terminatorBytes = 0;    // 0xFF bytes in a row at the end so far
};

inline bool startsWith(const std::string& bytes, const char* prefix)
{
    size_t n = strlen(prefix);
    return bytes.size() >= n && memcmp(bytes.data(), prefix, n) == 0;
}

// The graph's newest point: the last command of every measurement cycle.
inline bool isGraphPoint(const std::string& command)
{
    return startsWith(command, "add 2,0,");
}

// Takes one byte that started at `start`. When it finishes a command or a
// raw block, says which: `bytes` then holds it for the caller to hand on
// and empty again before the next byte.
inline LinkPiece takeLinkByte(LinkFraming& f, uint8_t byte, uint64_t start)
{
    if (f.bytes.empty()) {
        f.start = start;
    }
    f.bytes.push_back(static_cast<char>(byte));
    if (f.rawRemaining > 0) {
        return --f.rawRemaining == 0 ? LinkPiece::raw : LinkPiece::none;
    }
    f.terminatorBytes = byte == 0xFF ? f.terminatorBytes + 1 : 0;
    if (f.terminatorBytes < 3) {
        return LinkPiece::none;
    }
    f.terminatorBytes = 0;
    f.bytes.resize(f.bytes.size() - 3);
    if (startsWith(f.bytes, "addt ")) {
        // Whatever follows the last comma; a count that is no number
        // announces nothing.
        const char* count = strrchr(f.bytes.c_str(), ',');
        f.rawRemaining = count ? static_cast<uint32_t>(strtoul(count + 1, nullptr, 10)) : 0;
    }
    return LinkPiece::command;
}

}  // namespace vb
