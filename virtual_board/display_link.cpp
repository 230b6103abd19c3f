// Splits the bytes on the display link into what the display acts on:
// commands ended by 0xFF 0xFF 0xFF, and the N raw bytes after "addt ...,N".
#include <stdlib.h>
#include <string.h>

#include "virtual_board/board_state.h"

namespace vb::detail {

static bool displayPowered()
{
    return drivenLevel(chip.ports[0], 8) == 1;
}

static bool startsWith(const std::string& bytes, const char* prefix)
{
    size_t n = strlen(prefix);
    return bytes.size() >= n && memcmp(bytes.data(), prefix, n) == 0;
}

static void emit(bool raw, Cycles end)
{
    LinkDecoder& d = record.decoder;
    // The transfer borrows the decoder's buffer, and gives it back unless the
    // transfer is kept: the next command then needs no new room.
    Transfer t{d.start, raw, std::string(), displayPowered()};
    t.bytes.swap(d.bytes);
    if (!raw && startsWith(t.bytes, "add 2,0,")) {
        // The graph point is the last command of every measurement cycle.
        record.completedCycles++;
        if (world.stopAfterCycles != 0 && record.completedCycles == world.stopAfterCycles) {
            world.stopTime = end;
            eventsChanged();
        }
    }
    if (!raw && startsWith(t.bytes, "addt ")) {
        const char* count = strrchr(t.bytes.c_str(), ',');
        d.rawRemaining = count ? static_cast<uint32_t>(strtoul(count + 1, nullptr, 10)) : 0;
    }
    if (record.transferListener) {
        record.transferListener(t);
    }
    if (record.transfersOn) {
        record.transfers.push_back(std::move(t));
    } else {
        d.bytes.swap(t.bytes);
    }
    d.bytes.clear();
}

void decodeLinkByte(uint8_t byte, Cycles start, Cycles end)
{
    LinkDecoder& d = record.decoder;
    if (d.bytes.empty()) {
        d.start = start;
    }
    d.bytes.push_back(static_cast<char>(byte));
    if (d.rawRemaining > 0) {
        if (--d.rawRemaining == 0) {
            emit(true, end);
        }
        return;
    }
    d.terminatorBytes = byte == 0xFF ? d.terminatorBytes + 1 : 0;
    if (d.terminatorBytes == 3) {
        d.terminatorBytes = 0;
        d.bytes.resize(d.bytes.size() - 3);
        emit(false, end);
    }
}

}  // namespace vb::detail
