// The peripheral models on their own, for tests: no core and no image. A
// test reads and writes registers through the bus as the core would, lets
// device time pass as a sleeping core sees it (each model's events taken at
// their times), and looks at the flags, the NVIC's choice and the outputs.
// The board around the chip is emu::'s (keys, detector, battery, crystal;
// the wire, pin edges and faults recorded), and there is one per process:
// the same one emu::load would run an image on.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "emulated_chip/device_time.h"

namespace emu::bench {

// A fresh chip at reset and a fresh board (as emu::reset()), at time 0. A
// fault is named at no instruction.
void reset();
// A read or write of `size` bytes (1, 2 or 4) at the address, as an
// instruction of the core makes it at the present time.
uint32_t read(uint32_t address, unsigned size = 4);
void write(uint32_t address, uint32_t value, unsigned size = 4);
// Device time passes to `t` (never back) while the core runs without
// touching a register: the events that stop it are taken at their times
// (TIM4's update, a detector edge), a change that shows only in what a
// register reads waits for the next access, which sees it as of its time.
void runTo(Time t);
// The same with the core asleep: every event that has something to do is
// taken at its time (a byte leaving the line, a pulse ending).
void sleepTo(Time t);
void run(Time units);
void sleep(Time units);
Time now();
// The interrupt the NVIC would take now (enabled, pending or asserted, the
// most urgent), or -1.
int pendingInterrupt();
// The faults recorded since the last call, taken out of the record.
std::vector<std::string> takeFaults();

}  // namespace emu::bench
