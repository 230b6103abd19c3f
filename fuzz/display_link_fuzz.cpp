// The display-link decoder: whatever bytes come down the line, the
// transfers it makes, each command with its terminator put back, followed
// by the bytes still pending, are the bytes sent; and no command holds a
// terminator.
#include <stdint.h>

#include <string>

#include "virtual_board/board_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vb::reset();
    for (size_t i = 0; i < size; i++) {
        vb::detail::decodeLinkByte(data[i], i * 10, i * 10 + 10);
    }
    const std::string terminator = "\xFF\xFF\xFF";
    std::string again;
    for (const vb::Transfer& t : vb::transfers()) {
        if (!t.raw && t.bytes.find(terminator) != std::string::npos) {
            __builtin_trap();
        }
        again += t.raw ? t.bytes : t.bytes + terminator;
    }
    again += vb::detail::record.decoder.bytes;
    if (again != std::string(reinterpret_cast<const char*>(data), size)) {
        __builtin_trap();
    }
    return 0;
}
