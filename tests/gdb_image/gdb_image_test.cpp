// orvane-sim --gdb with the chip image: Debian's gdb-multiarch in batch mode
// attached to the emulated chip, each case a short GDB script, as a user
// at the bench would type it; and what the option refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "gdb_image/gdb_run.h"
#include "sim/sim_run.h"
#include "window/x_screen.h"

namespace {

TEST(GdbOnTheChip, ThePulseHandlerSeenFromItsBreakpointToWhereItReturns)
{
    std::string pulses = tempFile("one_pulse", "1.5\n");
    // Where the handler returns to is frame 2's PC.
    Debugged d = debugRun("pulse", "--for 3s --pulses " + pulses,
                          "break EXTI0_IRQHandler\n"
                          "continue\n"
                          "printf \"counter before: %u\\n\", *(unsigned *)&counter\n"
                          "bt\n"
                          "frame 2\n"
                          "tbreak *$pc\n"
                          "continue\n"
                          "printf \"counter after: %u\\n\", *(unsigned *)&counter\n"
                          "delete\n"
                          "continue\n");
    unlink(pulses.c_str());
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(frameLine(d.gdb, 0), " EXTI0_IRQHandler () at ./firmware/input/pulse.cpp:"));
    EXPECT_TRUE(has(d.gdb, "\nBreakpoint 1, EXTI0_IRQHandler () at "));
    EXPECT_TRUE(has(d.gdb, "counter before: 0\n"));
    // Beyond the exception frame, the interrupted code and main.
    EXPECT_EQ(frameLine(d.gdb, 1), "#1  <signal handler called>");
    EXPECT_NE(frameLine(d.gdb, 2), "");
    EXPECT_TRUE(has(frameLine(d.gdb, 3) + frameLine(d.gdb, 4) + frameLine(d.gdb, 5), " main () at "));
    EXPECT_TRUE(has(d.gdb, "counter after: 1\n"));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
}

TEST(GdbOnTheChip, AWatchOnSecondStopsInTheTickHandlerThatChangesIt)
{
    Debugged d = debugRun("watch", "--for 3s",
                          "watch *(unsigned short *)&second\n"
                          "continue\n"
                          "bt\n"
                          "delete\n"
                          "rwatch *(unsigned short *)&second\n"
                          "continue\n"
                          "delete\n"
                          "awatch *(unsigned char *)&subsecond\n"
                          "continue\n"
                          "delete\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "Hardware watchpoint 1: *(unsigned short *)&second"));
    EXPECT_TRUE(has(d.gdb, "Old value = 0\nNew value = 1\n"));
    // Stopped at the end of the straight-line code of the store: in the
    // tick handler, or the function it ends with a tail call.
    std::string stopped = frameLine(d.gdb, 0);
    EXPECT_TRUE(has(stopped, " TIM4_IRQHandler () at ") || has(stopped, " TIM_ClearITPendingBit (")) << stopped;
    EXPECT_EQ(frameLine(d.gdb, 1), "#1  <signal handler called>");
    // The main loop reads it; the tick handler counts subsecond.
    EXPECT_TRUE(has(d.gdb, "Hardware read watchpoint 2: *(unsigned short *)&second\n\nValue = 1\n"));
    EXPECT_TRUE(has(d.gdb, "Hardware access (read/write) watchpoint 3: *(unsigned char *)&subsecond\n\n"));
    std::string accessStop = d.gdb.substr(std::min(d.gdb.size(), d.gdb.rfind("watchpoint 3: ")));
    EXPECT_TRUE(has(accessStop, "\nTIM4_IRQHandler () at ./firmware/") ||
                has(accessStop, " in TIM4_IRQHandler () at ./firmware/"));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
}

// With a hardware breakpoint, which the core takes as a software one; after
// the detach the run goes on to its end as without GDB.
TEST(GdbOnTheChip, FinishOutOfDelayStopsInItsCaller)
{
    Debugged d = debugRun("finish", "--for 3s",
                          "hbreak Delay\n"
                          "continue\n"
                          "delete\n"
                          "finish\n"
                          "bt 1\n"
                          "detach\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    SimRun plain = runSimulator(std::string("--image ") + ORVANE_IMAGE + " --for 3s");
    EXPECT_FALSE(d.log.empty());
    EXPECT_TRUE(d.log == plain.out) << "the log differs";
    EXPECT_TRUE(has(d.gdb, "Hardware assisted breakpoint 1 at 0x"));
    EXPECT_TRUE(has(d.gdb, "\nBreakpoint 1, Delay (nCount="));
    EXPECT_TRUE(has(frameLine(d.gdb, 0), " main () at "));
    EXPECT_EQ(d.simStatus, 0);
}

// A step taken while an interrupt falls due enters its handler, as the
// chip does (its interrupts are not masked while stepping): the step ends
// at the handler's first instruction.
TEST(GdbOnTheChip, AStepWhileAPulseFallsDueEntersThePulseHandler)
{
    // The second pulse comes 40 us after the first, when its handler is done.
    std::string pulses = tempFile("two_pulses", "1.5\n1.50004\n");
    Debugged d = debugRun("step", "--for 2s --pulses " + pulses,
                          "break *EXTI0_IRQHandler\n"
                          "continue\n"
                          "delete\n"
                          "monitor time\n"
                          "stepi\n"
                          "set $steps = 1\n"
                          "while $pc != (unsigned)&EXTI0_IRQHandler && $steps < 3000\n"
                          "  stepi\n"
                          "  set $steps = $steps + 1\n"
                          "end\n"
                          "printf \"after %d steps at %x, the handler at %x\\n\", $steps, $pc, (unsigned)&EXTI0_IRQHandler\n"
                          "monitor time\n"
                          "bt 2\n"
                          "detach\n");
    unlink(pulses.c_str());
    SCOPED_TRACE(d.gdb.substr(d.gdb.size() > 3000 ? d.gdb.size() - 3000 : 0) + d.simErr);
    size_t after = d.gdb.find("after ");
    ASSERT_NE(after, std::string::npos);
    int steps = std::stoi(d.gdb.substr(after + 6));
    size_t at = d.gdb.find(" steps at ", after);
    ASSERT_NE(at, std::string::npos);
    std::string pc = d.gdb.substr(at + 10, d.gdb.find(',', at) - at - 10);
    EXPECT_TRUE(has(d.gdb, "steps at " + pc + ", the handler at " + pc + "\n"));
    EXPECT_GT(steps, 10);
    EXPECT_LT(steps, 3000);
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_LT(times[0], 1500.01);
    // Entered at the step during which it fell due.
    EXPECT_GE(times[1], 1500.04);
    EXPECT_LT(times[1], 1500.05);
    EXPECT_TRUE(has(d.gdb, "#1  <signal handler called>"));
    EXPECT_EQ(d.simStatus, 0);
}

// A step over the WFI that puts the device into standby (the power switch
// off) sleeps with it: it ends only when an interrupt wakes the core, and
// Ctrl-C stops it meanwhile. A paced run: standby then lasts until woken.
TEST(GdbOnTheChip, AStepOverAWfiSleepsUntilWokenAndCtrlCStopsIt)
{
    std::string events = tempFile("switch_off.events", "4s switch off\n");
    Debugged d = debugRun("wfi", "--speed 100 --events " + events,
                          // The WFI after waitForInterrupt's DSB.
                          "break *((char *)waitForInterrupt + 4)\n"
                          "continue\n"
                          "x/1i $pc\n"
                          "monitor time\n"
                          "echo stepping\\n\n"
                          "stepi\n"
                          "monitor time\n"
                          "bt\n"
                          "kill\n",
                          interruptAfter("stepping"));
    unlink(events.c_str());
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, ":\twfi"));
    size_t stepping = d.gdb.find("stepping\n");
    ASSERT_NE(stepping, std::string::npos);
    EXPECT_TRUE(has(d.gdb.substr(stepping), "Program received signal SIGINT, Interrupt."));
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 2u);
    // Asleep for a while (at 100 device seconds a wall second), no tick having woken it.
    EXPECT_GT(times[1], times[0] + 1000);
    EXPECT_TRUE(has(frameLine(d.gdb, 0), " in waitForInterrupt () at "));
    EXPECT_EQ(d.simStatus, 1);
}

TEST(GdbOnTheChip, MonitorTimeMovesOnlyWhileTheChipRuns)
{
    Debugged d = debugRun("time", "--for 3s",
                          "monitor time\n"
                          "info registers\n"
                          "x/64xw 0x20000000\n"
                          "shell sleep 0.2\n"
                          "monitor time\n"
                          "break TIM4_IRQHandler\n"
                          "continue\n"
                          "monitor time\n"
                          "x/16xw $sp\n"
                          "monitor time\n"
                          "monitor stats\n"
                          "monitor reset\n"
                          "maintenance flush register-cache\n"
                          "printf \"pc after reset: %x, reset handler: %x\\n\", $pc, (unsigned)&Reset_Handler\n"
                          "monitor time\n"
                          "delete\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[0], 0);
    EXPECT_EQ(times[1], 0);
    EXPECT_GT(times[2], 0);
    EXPECT_EQ(times[3], times[2]);
    EXPECT_TRUE(has(d.gdb, "device time: 0.") && has(d.gdb, "tick handler: 0 runs"));
    // The chip reset, the scenario going on from where it was.
    size_t reset = d.gdb.find("pc after reset: ");
    ASSERT_NE(reset, std::string::npos);
    std::string pc = d.gdb.substr(reset + 16, d.gdb.find(',', reset) - reset - 16);
    EXPECT_TRUE(has(d.gdb, "pc after reset: " + pc + ", reset handler: " + pc + "\n"));
    EXPECT_EQ(times[4], times[2]);
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
}

// Flash and RAM written as they are; a peripheral register read through
// its model, as a debug port reads it; where the chip has no register, GDB
// gets an error and the run no fault.
TEST(GdbOnTheChip, MemoryWrittenAndPeripheralRegistersReadThroughTheirModels)
{
    Debugged d = debugRun("registers", "--for 2s",
                          "break TIM4_IRQHandler\n"
                          "continue\n"
                          "printf \"TIM4 ARR %x, DIER %x\\n\", *(unsigned *)0x4000082c, *(unsigned *)0x4000080c\n"
                          "printf \"AHBENR GPIOB %u\\n\", (*(unsigned *)0x4002381c >> 1) & 1\n"
                          "set var *(unsigned *)0x0801fff0 = 0x12345678\n"
                          "set var *(unsigned *)0x20003000 = 0xcafe\n"
                          "printf \"flash %x, RAM %x\\n\", *(unsigned *)0x0801fff0, *(unsigned *)0x20003000\n"
                          "python\n"
                          "for command in ['x/1xw 0x40005000', 'set var *(unsigned *)0x40005000 = 1']:\n"
                          "    try:\n"
                          "        gdb.execute(command)\n"
                          "    except gdb.error as e:\n"
                          "        print('refused:', e)\n"
                          "end\n"
                          "delete\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, ", DIER 1\n"));
    EXPECT_FALSE(has(d.gdb, "TIM4 ARR 0,"));
    EXPECT_TRUE(has(d.gdb, "AHBENR GPIOB 1\n"));
    EXPECT_TRUE(has(d.gdb, "flash 12345678, RAM cafe\n"));
    EXPECT_TRUE(has(d.gdb, "refused: Cannot access memory at address 0x40005000\nrefused: Cannot access memory at address 0x40005000\n"));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_FALSE(has(d.simErr, "board fault"));
    EXPECT_EQ(d.simStatus, 0);
}

// The core cannot go on (here: sent to fetch where nothing is): it takes
// the fault as the chip does, into its handler with the frame stacked and
// the fault's status in the SCB, and GDB is told there; the run ends at the
// next continue with the fault reported as without the debugger, GDB told
// its exit status.
TEST(GdbOnTheChip, AFaultIsTakenAsOnTheChipAndEndsTheRun)
{
    Debugged d = debugRun("fault", "--for 2s",
                          "set $pc = 0x30000000\n"
                          "continue\n"
                          "bt\n"
                          "printf \"stacked pc %x, ipsr %u, lr %x\\n\", ((unsigned *)$sp)[6], $xpsr & 0x1ff, $lr\n"
                          "printf \"CFSR %08x HFSR %08x\\n\", *(unsigned *)0xE000ED28, *(unsigned *)0xE000ED2C\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "Program received signal SIGSEGV"));
    EXPECT_TRUE(has(frameLine(d.gdb, 0), "Default_Handler ()"));
    EXPECT_EQ(frameLine(d.gdb, 1), "#1  <signal handler called>");
    EXPECT_TRUE(has(frameLine(d.gdb, 2), "0x30000000 in ?? ()"));
    // From the main stack in thread mode, escalated: no fault handler of its own is enabled.
    EXPECT_TRUE(has(d.gdb, "stacked pc 30000000, ipsr 3, lr fffffff9\n"));
    EXPECT_TRUE(has(d.gdb, "CFSR 00000100 HFSR 40000000\n"));
    // Told the run's exit status, not that it exited normally.
    EXPECT_TRUE(has(d.gdb, "exited with code 01]"));
    EXPECT_TRUE(has(d.simErr, "orvane-sim: board fault: HardFault"));
    EXPECT_EQ(d.simStatus, 1);
}

// A read where nothing is, in a function the tick handler calls: `bt`
// goes from the fault handler through the faulting function and the tick
// handler to main, and BFAR holds the address read.
TEST(GdbOnTheChip, ABacktraceFromTheFaultHandlerReachesWhereTheFaultHappened)
{
    Debugged d = debugRun("bus_fault", "--for 2s",
                          "break GPIO_ReadInputData\n"
                          "continue\n"
                          "delete\n"
                          "set $r0 = 0x30000000\n"
                          "continue\n"
                          "bt\n"
                          "printf \"CFSR %08x BFAR %08x\\n\", *(unsigned *)0xE000ED28, *(unsigned *)0xE000ED38\n"
                          "monitor peripheral scb\n"
                          "kill\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "Program received signal SIGSEGV"));
    EXPECT_TRUE(has(frameLine(d.gdb, 0), "Default_Handler ()"));
    EXPECT_EQ(frameLine(d.gdb, 1), "#1  <signal handler called>");
    EXPECT_TRUE(has(frameLine(d.gdb, 2), "GPIO_ReadInputData (port=0x30000000"));
    std::string rest;
    for (int n = 3; n < 8; n++) {
        rest += frameLine(d.gdb, n) + "\n";
    }
    EXPECT_TRUE(has(rest, "TIM4_IRQHandler ()")) << rest;
    EXPECT_TRUE(has(rest, "<signal handler called>")) << rest;
    EXPECT_TRUE(has(rest, " in main () at ")) << rest;
    EXPECT_TRUE(has(d.gdb, "CFSR 00008200 BFAR 30000010\n"));
    // The same, by name and field.
    EXPECT_TRUE(has(d.gdb, "  CFSR     0xe000ed28 = 0x00008200"));
    EXPECT_TRUE(has(d.gdb, "BFARVALID") && has(d.gdb, "PRECISERR"));
    EXPECT_TRUE(has(d.gdb, "  HFSR     0xe000ed2c = 0x40000000"));
}

// The system registers: read as the core has them, written with effect
// (the process stack taken by a handler's entry and return, PRIMASK
// keeping every interrupt out).
TEST(GdbOnTheChip, TheSystemRegistersAreReadAndWrittenWithTheirEffects)
{
    Debugged d = debugRun("system_registers", "--for 1s",
                          "info registers msp psp primask basepri faultmask control\n"
                          "printf \"sp is msp: %d\\n\", $sp == $msp\n"
                          "set $psp = 0x20003800\n"
                          "set $control = 2\n"
                          "printf \"thread on psp: %d\\n\", $sp == 0x20003800\n"
                          "break TIM4_IRQHandler\n"
                          "continue\n"
                          "printf \"handler: lr %x, control %u, on msp %d\\n\", $lr, $control, $sp == $msp\n"
                          "bt\n"
                          "delete\n"
                          "tbreak *((unsigned *)$psp)[6]\n"
                          "continue\n"
                          "printf \"returned: control %u, on psp %d\\n\", $control, $sp == $psp\n"
                          "set $primask = 1\n"
                          "break TIM4_IRQHandler\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "primask        0x0"));
    EXPECT_TRUE(has(d.gdb, "control        0x0"));
    EXPECT_TRUE(has(d.gdb, "sp is msp: 1\n"));
    EXPECT_TRUE(has(d.gdb, "thread on psp: 1\n"));
    EXPECT_TRUE(has(d.gdb, "handler: lr fffffffd, control 0, on msp 1\n"));
    EXPECT_EQ(frameLine(d.gdb, 1), "#1  <signal handler called>");
    EXPECT_TRUE(has(d.gdb, " in main () at "));
    EXPECT_TRUE(has(d.gdb, "returned: control 2, on psp 1\n"));
    // With PRIMASK set no tick comes: the run goes to its end.
    size_t masked = d.gdb.find("Breakpoint 3 at ");
    ASSERT_NE(masked, std::string::npos);
    EXPECT_FALSE(has(d.gdb.substr(masked), "\nBreakpoint 3, "));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
}

// The system space reads as the part's; CYCCNT, once enabled, counts the
// core's cycles of device time; GDB knows the memory map, loads the image
// into its flash and touches nothing outside it.
TEST(GdbOnTheChip, TheSystemSpaceAndTheMemoryMapAreTheParts)
{
    Debugged d = debugRun("system_space", "--for 1s",
                          "info mem\n"
                          "load\n"
                          "break TIM4_IRQHandler\n"
                          "continue\n"
                          "printf \"CPUID %08x IDCODE %08x F_SIZE %u\\n\", *(unsigned *)0xE000ED00, "
                          "*(unsigned *)0xE0042000, *(unsigned short *)0x1FF8004C\n"
                          "printf \"VTOR %08x ICSR active %u SysTick CALIB %u\\n\", *(unsigned *)0xE000ED08, "
                          "*(unsigned *)0xE000ED04 & 0x1ff, *(unsigned *)0xE000E01C\n"
                          "x/3xw 0x1FF80050\n"
                          "set var *(unsigned *)0xE000EDFC = 0x01000000\n"
                          "set var *(unsigned *)0xE0001000 = *(unsigned *)0xE0001000 | 1\n"
                          "set $c0 = *(unsigned *)0xE0001004\n"
                          "monitor time\n"
                          "continue\n"
                          "printf \"cycles %u\\n\", *(unsigned *)0xE0001004 - $c0\n"
                          "monitor time\n"
                          "python\n"
                          "try:\n"
                          "    gdb.execute('x/1xw 0x60000000')\n"
                          "except gdb.error as e:\n"
                          "    print('refused:', e)\n"
                          "end\n"
                          "delete\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    for (const char* region : {"0x00000000 0x00020000 rw", "0x08000000 0x08020000 rw", "0x1ff80000 0x1ff81000 rw",
                               "0x20000000 0x20004000 rw", "0x40000000 0x40030000 rw", "0xe0001000 0xe0002000 rw",
                               "0xe000e000 0xe000f000 rw", "0xe0042000 0xe0043000 rw"}) {
        EXPECT_TRUE(has(d.gdb, region)) << region;
    }
    // `load` writes the image's sections into the flash the map gives.
    EXPECT_TRUE(has(d.gdb, "Loading section .text, size 0x") && has(d.gdb, "Start address 0x"));
    EXPECT_FALSE(has(d.gdb, "Writing to flash memory forbidden"));
    EXPECT_TRUE(has(d.gdb, "CPUID 412fc230 IDCODE 10080416 F_SIZE 128\n"));
    EXPECT_TRUE(has(d.gdb, "VTOR 08000000 ICSR active 46 SysTick CALIB 4000\n"));
    EXPECT_TRUE(has(d.gdb, "0x1ff80050:\t0x"));
    size_t at = d.gdb.find("cycles ");
    ASSERT_NE(at, std::string::npos);
    double cycles = std::stod(d.gdb.substr(at + 7));
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 2u);
    // At 32 MHz, to the microsecond `monitor time` shows.
    EXPECT_NEAR(cycles, (times[1] - times[0]) * 32000, 64);
    EXPECT_GT(cycles, 300000);
    EXPECT_TRUE(has(d.gdb, "refused: Cannot access memory at address 0x60000000\n"));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_FALSE(has(d.simErr, "board fault"));
}

// Every peripheral the firmware uses, by name, from the register tables;
// looked at again and again at breakpoints with no effect on the run: its
// outputs are those of the run without the debugger.
TEST(GdbOnTheChip, MonitorPeripheralShowsEachRegisterAndFieldWithoutAnEffect)
{
    const std::vector<std::string> names = {"RCC",  "FLASH", "PWR",  "GPIOA", "GPIOB",  "GPIOC", "EXTI",
                                            "SYSCFG", "NVIC", "SCB", "TIM4",  "ADC1", "USART3"};
    std::string looks = "monitor peripheral\nmonitor peripheral nosuch\n";
    for (const std::string& n : names) {
        looks += "monitor peripheral " + n + "\n";
    }
    std::string args = "--for 3s --cps 30 --seed 3";
    Debugged d = debugRun("peripheral", args,
                          "break EXTI0_IRQHandler\n"
                          "break TIM4_IRQHandler\n"
                          "break ADC_GetConversionValue\n"
                          "break USART_SendData\n"
                          "continue\n" + looks + "continue\n" + looks + "continue\n" + looks + "continue\n" + looks +
                              "delete\n"
                              "continue\n");
    SCOPED_TRACE(d.gdb.substr(0, 6000) + d.simErr);
    size_t list = d.gdb.find("peripherals (monitor peripheral NAME shows one):");
    ASSERT_NE(list, std::string::npos);
    std::string listed = d.gdb.substr(list, d.gdb.find('\n', list) - list);
    for (const std::string& n : names) {
        EXPECT_TRUE(has(listed + ",", " " + n + ",")) << n;
        EXPECT_TRUE(has(d.gdb, n + " at 0x")) << n;
    }
    EXPECT_TRUE(has(d.gdb, "no peripheral 'nosuch' (there are "));
    // Registers with address, value and reset value; fields with bits, access and value.
    EXPECT_TRUE(has(d.gdb, "  SR       0x40004800 = 0x000000c0 (reset 0x000000c0)") ||
                has(d.gdb, "  SR       0x40004800 = 0x"));
    for (const char* field : {"      TC             [6]     rc_w0  0x", "      UIF            [0]     rc_w0  0x",
                              "      EOC            [1]     ", "      PLLMUL         [21:18] rw     0x4",
                              "      SLEEPDEEP      [2]     rw     0x"}) {
        EXPECT_TRUE(has(d.gdb, field)) << field;
    }
    EXPECT_TRUE(has(d.gdb, "(read as they are, without a read's effects: no flag cleared, nothing started)"));
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
    SimRun plain = runSimulator(std::string("--image ") + ORVANE_IMAGE + " " + args);
    EXPECT_FALSE(d.log.empty());
    EXPECT_TRUE(d.log == plain.out) << "the log differs";
}

// A paced run does not catch up the wall time GDB held it: after a hold of
// 3 s and 0.3 s of running, its device time is nowhere near 3 s.
TEST(GdbOnTheChip, APacedRunGoesOnFromWhereItWasHeldWithoutCatchingUp)
{
    Debugged d = debugRun("paced", "",
                          "shell sleep 3\n"
                          "echo continuing\\n\n"
                          "continue\n"
                          "monitor time\n"
                          "kill\n",
                          interruptAfter("continuing"));
    SCOPED_TRACE(d.gdb + d.simErr);
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_GT(times[0], 0);
    EXPECT_LT(times[0], 2500);
    EXPECT_EQ(d.simStatus, 1);
}

// Held for a while, read all over (registers, RAM, flash, registers of
// peripherals whose read changes nothing), stopped at breakpoints and a
// watchpoint: every output is as without the debugger.
TEST(GdbOnTheChip, ARunHeldReadAndStoppedGivesTheSameOutputsAsWithout)
{
    std::string dir = ::testing::TempDir() + "gdb_same_" + std::to_string(getpid());
    std::string outputs = " --wire " + dir + ".wire --vcd " + dir + ".vcd --screenshot " + dir + ".png --audio " +
                          dir + ".wav";
    std::string args = "--for 4s --cps 20 --seed 7";
    Debugged d = debugRun("same", args + outputs,
                          "info registers\n"
                          "shell sleep 0.3\n"
                          "break EXTI0_IRQHandler\n"
                          "break Delay\n"
                          "continue\n"
                          "continue\n"
                          "x/256xb 0x20000000\n"
                          "x/64xw 0x08000000\n"
                          "delete\n"
                          "watch *(unsigned short *)&second\n"
                          "continue\n"
                          "delete\n"
                          "x/2xw 0x40020410\n"
                          "x/1xw 0x40000824\n"
                          "stepi 20\n"
                          "continue\n");
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "exited normally"));
    EXPECT_EQ(d.simStatus, 0);
    std::vector<std::string> debugged;
    for (const char* ext : {".wire", ".vcd", ".png", ".wav"}) {
        debugged.push_back(readFile(dir + ext));
    }
    SimRun plain = runSimulator(std::string("--image ") + ORVANE_IMAGE + " " + args + outputs);
    EXPECT_EQ(plain.status, 0);
    EXPECT_FALSE(d.log.empty());
    EXPECT_TRUE(d.log == plain.out) << "the log differs";
    int i = 0;
    for (const char* ext : {".wire", ".vcd", ".png", ".wav"}) {
        EXPECT_FALSE(debugged[i].empty()) << ext;
        EXPECT_TRUE(debugged[i] == readFile(dir + ext)) << ext << " differs";
        unlink((dir + ext).c_str());
        i++;
    }
}

// GDB sends 0x03 when it gets SIGINT while it waits in `continue`: the
// chip stops between two slices of the run, here in the main loop's code
// or a handler it runs; then `kill` ends the run with its outputs finished.
TEST(GdbOnTheChip, CtrlCStopsALongRunAndKillEndsIt)
{
    Debugged d = debugRun("ctrlc", "--for 100d",
                          "echo continuing\\n\n"
                          "continue\n"
                          "bt\n"
                          "info symbol $pc\n"
                          "monitor time\n"
                          "kill\n",
                          interruptAfter("continuing"));
    SCOPED_TRACE(d.gdb + d.simErr);
    EXPECT_TRUE(has(d.gdb, "Program received signal SIGINT, Interrupt."));
    EXPECT_TRUE(has(d.gdb, " main () at ./firmware/main.cpp:"));
    std::vector<double> times = deviceTimes(d.gdb);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_GT(times[0], 0);
    EXPECT_EQ(d.simStatus, 1);
    size_t killed = d.simErr.find("orvane-sim: killed from the debugger at ");
    ASSERT_NE(killed, std::string::npos);
    EXPECT_EQ(deviceTimes(d.simErr.substr(killed)).size(), 1u);
    EXPECT_EQ(d.simErr.find('\n', killed), d.simErr.size() - 1);
    // The log ends with a whole line.
    EXPECT_FALSE(d.log.empty());
    EXPECT_EQ(d.log.back(), '\n');
}

// With a window, the chip held shows there at once, the window still
// drawn; let go, it says so no more.
TEST(GdbOnTheChip, TheWindowSaysHaltedWhileTheChipIsHeld)
{
    if (!haveXvfb()) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    std::string folder = ::testing::TempDir() + "gdb_window_" + std::to_string(getpid());
    mkdir(folder.c_str(), 0700);
    XScreen screen("1024x768", folder);
    ASSERT_NE(screen.display(), "") << "Xvfb did not start";
    setenv("DISPLAY", screen.display().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The display libraries keep what they allocate to the end, as the window's own tests allow.
    const char* asan = getenv("ASAN_OPTIONS");
    std::string asanBefore = asan ? asan : "";
    setenv("ASAN_OPTIONS", (asanBefore + ":detect_leaks=0").c_str(), 1);
    Debugged d = debugRun("window", "--for 1s --window --zoom 1",
                          "shell xdotool search --name '^orvane' getwindowname\n"
                          "break TIM4_IRQHandler\n"
                          "continue\n"
                          "shell xdotool search --name '^orvane' getwindowname\n"
                          "detach\n");
    unsetenv("DISPLAY");
    if (asan) {
        setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    SCOPED_TRACE(d.gdb + d.simErr);
    size_t first = d.gdb.find("HALTED by the debugger");
    ASSERT_NE(first, std::string::npos);
    size_t second = d.gdb.find("HALTED by the debugger", first + 1);
    ASSERT_NE(second, std::string::npos);
    // Held before the first instruction the firmware has no state yet; at
    // the tick's breakpoint it has, and its screen is on.
    std::string atStart = d.gdb.substr(first, d.gdb.find('\n', first) - first);
    std::string atTick = d.gdb.substr(second, d.gdb.find('\n', second) - second);
    EXPECT_NE(atStart.find("not started (at the reset vector)"), std::string::npos) << atStart;
    EXPECT_EQ(atStart.find("screen off"), std::string::npos) << atStart;
    EXPECT_EQ(atTick.find("not started"), std::string::npos) << atTick;
    EXPECT_EQ(atTick.find("screen off"), std::string::npos) << atTick;
    EXPECT_EQ(d.simStatus, 0);
    rmdir(folder.c_str());
}

TEST(GdbOption, IsRefusedInOneLineWithoutAnImageOrWithABadAddress)
{
    struct Case {
        std::string args, message;
    };
    for (const Case& c : std::vector<Case>{
             {"--for 1s --gdb 3333", "orvane-sim: --gdb: only with --image (the debugger attaches to the emulated chip)\n"},
             {std::string("--image ") + ORVANE_IMAGE + " --for 1s --gdb 70000",
              "orvane-sim: --gdb: a port is 0 to 65535, not '70000'\n"},
             {std::string("--image ") + ORVANE_IMAGE + " --for 1s --gdb :3333",
              "orvane-sim: --gdb: no host before ':' in ':3333'\n"},
             {std::string("--image ") + ORVANE_IMAGE + " --for 1s --gdb localhost:x", "orvane-sim: --gdb: a port is 0 to 65535, not 'x'\n"},
         }) {
        SimRun r = runSimulator(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

TEST(GdbOption, APortThatCannotBeBoundIsRefusedAndNoOutputIsTouched)
{
    // The port of a listening simulator, asked for by a second one.
    std::string err = ::testing::TempDir() + "gdb_bound_" + std::to_string(getpid()) + ".err";
    pid_t first = spawnShell(std::string("exec ") + ORVANE_SIM + " --image " + ORVANE_IMAGE +
                             " --for 1s --log /dev/null --gdb 0 2>" + err);
    std::string where;
    for (int i = 0; i < 6000 && (where = listeningAt(readFile(err))).empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(where, "");
    std::string log = tempFile("kept.log", "kept\n");
    SimRun r = runSimulator(std::string("--image ") + ORVANE_IMAGE + " --for 1s --log " + log + " --gdb " +
                            where.substr(where.find(':') + 1));
    kill(first, SIGKILL);
    waitFor(first, 10);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("orvane-sim: --gdb: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(readFile(log), "kept\n");
    unlink(log.c_str());
    unlink(err.c_str());
}

}  // namespace
