// The one core instruction the chip layer needs beyond loads and stores.
// The host tests link their own version that records the call.
#pragma once

// Completes every pending store, then waits for an interrupt (WFI).
void waitForInterrupt();
