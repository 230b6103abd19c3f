// The chip image as `orvane-sim --image` reads it: any bytes are loaded as
// an image with every segment in the part's flash, or refused in one line.
#include <stddef.h>
#include <stdint.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "emulated_chip/elf_image.h"
#include "emulated_chip/memory_map.h"

namespace {

bool oneLine(const std::string& text)
{
    for (char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        emu::ElfImage image("image.elf", std::vector<uint8_t>(data, data + size));
        if (image.segments().empty()) {
            __builtin_trap();
        }
        for (const emu::Segment& s : image.segments()) {
            uint64_t end = uint64_t(s.address) + s.bytes.size();
            if (s.address < emu::kFlashBase || end > uint64_t(emu::kFlashBase) + emu::kFlashSize) {
                __builtin_trap();
            }
        }
        // How a fault names an address: one line, whatever the symbols are.
        for (uint32_t address : {0u, emu::kFlashBase, emu::kFlashBase + 0x100u, emu::kRamBase, 0xFFFFFFFFu}) {
            if (!oneLine(image.describe(address))) {
                __builtin_trap();
            }
        }
        if (image.has("Reset_Handler")) {
            image.size("Reset_Handler");
        }
    } catch (const std::runtime_error& e) {
        std::string what = e.what();
        if (what.rfind("image.elf: ", 0) != 0 || !oneLine(what)) {
            __builtin_trap();
        }
    }
    return 0;
}
