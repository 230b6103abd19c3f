// The STM32L151's memories as the emulated chip maps them (medium density:
// 128 KB flash, 16 KB RAM, as the image's linker script has them).
#pragma once

#include <stdint.h>

namespace emu {

constexpr uint32_t kFlashBase = 0x08000000, kFlashSize = 128 * 1024;
constexpr uint32_t kRamBase = 0x20000000, kRamSize = 16 * 1024;
// The factory's flash size and unique ID, the DWT, the MCU's debug block.
constexpr uint32_t kDeviceIdBase = 0x1FF8004C;
constexpr uint32_t kDwtBase = 0xE0001000;
constexpr uint32_t kDbgmcuBase = 0xE0042000;

}  // namespace emu
