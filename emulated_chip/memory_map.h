// The STM32L151's memories as the emulated chip maps them (medium density:
// 128 KB flash, 16 KB RAM, as the image's linker script has them).
#pragma once

#include <stdint.h>

namespace emu {

constexpr uint32_t kFlashBase = 0x08000000, kFlashSize = 128 * 1024;
constexpr uint32_t kRamBase = 0x20000000, kRamSize = 16 * 1024;

}  // namespace emu
