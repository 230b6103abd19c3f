// Plain memory standing in for the register blocks, so that the chip
// layer's register writes can be inspected on the host.
#pragma once

#include <functional>

#include "registers.h"

namespace fake {

// Every block back to its reset value (as far as the tests rely on it).
void resetRegisters();

// Calls of waitForInterrupt since the last reset, and a hook that runs at
// the call, to see the registers as they were when the core went to sleep.
extern int waitForInterruptCalls;
extern std::function<void()> onWaitForInterrupt;

}  // namespace fake
