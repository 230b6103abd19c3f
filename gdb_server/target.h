// What the server needs of a Cortex-M core. The server knows nothing of
// peripherals; an adapter puts the emulated chip (or a test's fake) behind
// this interface.
//
// Device time stands still while the debugger holds the chip: the server
// calls step() and resume() only for GDB's c, s and vCont, and nothing else
// here may advance the target.
#pragma once

#include <stdint.h>

#include <string>

namespace gdb {

// Register numbers as the target description gives them and as g, G, p and
// P use them: r0-r12 are 0-12, then sp, lr, pc, and xpsr as 16; then the
// M-profile system registers: the two stack pointers and the masks.
constexpr int kSp = 13;
constexpr int kLr = 14;
constexpr int kPc = 15;
constexpr int kXpsr = 16;
constexpr int kMsp = 17;
constexpr int kPsp = 18;
constexpr int kPrimask = 19;
constexpr int kBasepri = 20;
constexpr int kFaultmask = 21;
constexpr int kControl = 22;
constexpr int kRegisterCount = 23;

enum class BreakpointKind { Software, Hardware };
enum class WatchKind { Write, Read, Access };

// Why the target stopped, as the stop reply tells GDB.
struct StopReason {
    enum class Kind {
        Trap,                // a step done, or held before the first instruction
        SoftwareBreakpoint,  // at a breakpoint's address, before its instruction
        HardwareBreakpoint,
        Watchpoint,          // after the access that hit it
        Interrupted,         // GDB asked (0x03)
        Fault,               // the core cannot go on as it is (signal given)
        Exited,              // the run is over, with its exit status; nothing more to debug
        Terminated,          // the run was ended by a signal (given)
        HistoryStart,        // going back, the earliest point the target can return to came first
        Refused,             // it cannot go back in this run (`refusal` says why); nothing moved
    };
    Kind kind = Kind::Trap;
    WatchKind watchKind = WatchKind::Write;  // for Watchpoint
    uint32_t watchAddress = 0;               // for Watchpoint: the address hit
    int signal = 11;                         // for Fault (SIGSEGV by default) and Terminated
    int exitCode = 0;                        // for Exited: the exit status
    std::string refusal;                     // for Refused: one line GDB shows
};

// Asked by a running target between its slices: true when it must stop
// (it then returns Interrupted at the next instruction boundary). One call
// costs a zero-timeout poll of the debugger's socket: the target picks the
// cadence by its own measure (slices, instructions), never the wall clock,
// so what a run produces does not depend on when it is asked.
class StopCheck {
public:
    virtual bool stopRequested() = 0;

protected:
    ~StopCheck() = default;
};

class DebugTarget {
public:
    virtual ~DebugTarget() = default;

    virtual uint32_t readRegister(int number) = 0;  // 0 to kRegisterCount - 1
    virtual void writeRegister(int number, uint32_t value) = 0;
    // The whole range or nothing: false when any byte of it is not memory
    // the debugger may read or write (and then nothing is written).
    virtual bool readMemory(uint32_t address, uint8_t* out, uint32_t length) = 0;
    virtual bool writeMemory(uint32_t address, const uint8_t* data, uint32_t length) = 0;

    // One instruction (Trap), or whatever stopped it first. A step that
    // waits (a WFI) asks `check` between its slices as a run does.
    virtual StopReason step(StopCheck& check) = 0;
    // Runs until a breakpoint, a watchpoint, a fault, the end of the run, or
    // until `check` asks it to stop.
    virtual StopReason resume(StopCheck& check) = 0;

    // Execution in reverse, offered to GDB only by a target that says it
    // goes back. Back over one instruction (Trap), or back to the last
    // breakpoint or watchpoint that would have hit (or until `check` asks
    // it to stop); HistoryStart, held there, when the earliest point it
    // can return to comes first. Forward from any point reached so, the
    // target runs as it would have the first time.
    virtual bool goesBack() { return false; }
    virtual StopReason reverseStep(StopCheck& check)
    {
        (void)check;
        return cannotGoBack();
    }
    virtual StopReason reverseResume(StopCheck& check)
    {
        (void)check;
        return cannotGoBack();
    }
    // Empty when the target may be changed now (registers, memory, a
    // reset); else one line saying why not (held in its past, after going
    // back), and GDB is told so instead.
    virtual std::string changeRefused() { return {}; }
    // `monitor history`: what the target keeps for going back.
    virtual std::string history() { return "this target keeps no history\n"; }

    // Each address is inserted once and removed only if inserted: the
    // server keeps the set. False: the target cannot (GDB is told E01).
    virtual bool insertBreakpoint(BreakpointKind kind, uint32_t address) = 0;
    virtual void removeBreakpoint(BreakpointKind kind, uint32_t address) = 0;
    virtual bool insertWatchpoint(WatchKind kind, uint32_t address, uint32_t length) = 0;
    virtual void removeWatchpoint(WatchKind kind, uint32_t address, uint32_t length) = 0;

    // Monitor commands. Each text is shown to the user as it is.
    virtual std::string deviceTime() = 0;  // `monitor time`
    virtual void reset() = 0;              // `monitor reset`: the chip, the scenario going on
    virtual std::string statistics() = 0;  // `monitor stats`: what --stats prints so far
    // `monitor peripheral NAME`: its registers and fields as they read, with
    // no effect on the target; an empty name lists the peripherals. A
    // target without any says so.
    virtual std::string peripheral(const std::string& name)
    {
        (void)name;
        return "this target has no peripherals to show\n";
    }

    // The memory map GDB reads through qXfer:memory-map:read (GDB's
    // memory-map XML); empty when the target gives none, and GDB then
    // touches any address.
    virtual std::string memoryMapXml() { return {}; }

protected:
    static StopReason cannotGoBack(const std::string& why = "this target cannot execute in reverse")
    {
        StopReason r;
        r.kind = StopReason::Kind::Refused;
        r.refusal = why;
        return r;
    }
};

}  // namespace gdb
