// The system control block: the core's identity, the interrupt control and
// state, the vector table's place, the system handlers' priorities and
// enables, and the fault status a fault leaves for its handler to read.
#include <stddef.h>

#include "emulated_chip/core_internal.h"

namespace emu {

namespace {

constexpr uint32_t kCpuidValue = 0x412FC230u;  // Cortex-M3 r2p0
constexpr int kIrqs = 45;

Scb& scb() { return state->chip.scb; }

// The configurable faults' enables in SHCSR.
constexpr uint32_t kFaultEnables = 0x7u << 16;
constexpr uint32_t CFSR_MMARVALID = 1u << 7, CFSR_BFARVALID = 1u << 15, HFSR_FORCED = 1u << 30;

// What ICSR reads: the exception running, whether it is the only one, the
// one that would be taken next and whether any interrupt is pending.
uint32_t interruptControl(Where)
{
    uint32_t v = state->activeException & 0x1FF;
    if (core.active.size() == 1) {
        v |= 1u << 11;  // RETTOBASE
    }
    int next = pendingInterrupt();
    if (next >= 0) {
        v |= uint32_t(16 + next) << 12;
    }
    for (int irq = 0; irq < kIrqs; irq++) {
        if (((state->chip.nvic.pending[irq / 32] >> (irq % 32)) & 1u) || sourceAsserted(irq)) {
            v |= 1u << 22;  // ISRPENDING
            break;
        }
    }
    return v;
}

// SHCSR's active bits, from the exceptions running.
uint32_t systemHandlersActive()
{
    uint32_t bits = 0;
    for (const Active& a : core.active) {
        switch (a.exception) {
        case 4:
            bits |= 1u << 0;
            break;
        case 5:
            bits |= 1u << 1;
            break;
        case 6:
            bits |= 1u << 3;
            break;
        case 11:
            bits |= 1u << 7;
            break;
        case 12:
            bits |= 1u << 8;
            break;
        case 14:
            bits |= 1u << 10;
            break;
        case 15:
            bits |= 1u << 11;
            break;
        default:
            break;
        }
    }
    return bits;
}

uint32_t handlerControl(Where)
{
    return (scb().shcsr & kFaultEnables) | systemHandlersActive();
}

// Bits of no field (their writes are faults of their own).
constexpr uint32_t handlerControlReserved = 0x0274u;

void handlerControlWritten(const Write& w)
{
    // The enables are taken; an exception made active or pending by hand
    // is not something the core's model follows.
    if ((w.value ^ systemHandlersActive()) & w.mask & 0xFFFFu & ~handlerControlReserved) {
        fault("SCB SHCSR: making a system handler active or pending by writing SHCSR is not modelled");
    }
    scb().shcsr &= kFaultEnables;
}

void applicationWritten(const Write& w)
{
    if (w.mask != 0xFFFFFFFFu || (w.value >> 16) != 0x05FA) {
        fault("SCB AIRCR written without its key");
        return;
    }
    scb().aircr = w.value & 0x700u;
    if (w.value & 4u) {
        fault("SCB AIRCR: system reset requested");
    }
}

constexpr auto RW = Access::ReadWrite, RO = Access::ReadOnly, WO = Access::WriteOnly, NI = Access::NotImplemented;
constexpr auto W1C = Access::ClearByOne;

constexpr Field kCpuid[] = {{"REVISION", 0, 4, RO}, {"PARTNO", 4, 12, RO}, {"CONSTANT", 16, 4, RO},
                            {"VARIANT", 20, 4, RO}, {"IMPLEMENTER", 24, 8, RO}};
constexpr Field kIcsr[] = {{"VECTACTIVE", 0, 9, RO},  {"RETTOBASE", 11, 1, RO}, {"VECTPENDING", 12, 10, RO},
                           {"ISRPENDING", 22, 1, RO}, {"PENDSTCLR", 25, 1, WO}, {"PENDSTSET", 26, 1, WO},
                           {"PENDSVCLR", 27, 1, WO},  {"PENDSVSET", 28, 1, WO}, {"NMIPENDSET", 31, 1, WO}};
constexpr Field kVtor[] = {{"TBLOFF", 7, 23, RW}};
// VECTKEY on a write (0x05FA), VECTKEYSTAT (0xFA05) on a read.
constexpr Field kAircr[] = {{"VECTRESET", 0, 1, WO},  {"VECTCLRACTIVE", 1, 1, WO}, {"SYSRESETREQ", 2, 1, WO},
                            {"PRIGROUP", 8, 3, RW},   {"ENDIANNESS", 15, 1, RO},   {"VECTKEY", 16, 16, WO}};
constexpr Field kScr[] = {{"SLEEPONEXIT", 1, 1, RW}, {"SLEEPDEEP", 2, 1, RW}, {"SEVONPEND", 4, 1, RW}};
constexpr Field kCcr[] = {{"NONBASETHRDENA", 0, 1, RW}, {"USERSETMPEND", 1, 1, RW}, {"UNALIGN_TRP", 3, 1, RW},
                          {"DIV_0_TRP", 4, 1, RW},      {"BFHFNMIGN", 8, 1, RW},    {"STKALIGN", 9, 1, RW}};
// Four priority bits, the upper half of each byte (the lower half is not there).
constexpr Field kShpr1[] = {{"PRI_4", 4, 4, RW}, {"PRI_5", 12, 4, RW}, {"PRI_6", 20, 4, RW},
                            {"-", 0, 4, NI},     {"-", 8, 4, NI},      {"-", 16, 4, NI}};
constexpr Field kShpr2[] = {{"PRI_11", 28, 4, RW}, {"-", 24, 4, NI}};
constexpr Field kShpr3[] = {{"PRI_12", 4, 4, RW}, {"PRI_14", 20, 4, RW}, {"PRI_15", 28, 4, RW},
                            {"-", 0, 4, NI},      {"-", 16, 4, NI},      {"-", 24, 4, NI}};
constexpr Field kShcsr[] = {{"MEMFAULTACT", 0, 1, RW},     {"BUSFAULTACT", 1, 1, RW},     {"USGFAULTACT", 3, 1, RW},
                            {"SVCALLACT", 7, 1, RW},       {"MONITORACT", 8, 1, RW},      {"PENDSVACT", 10, 1, RW},
                            {"SYSTICKACT", 11, 1, RW},     {"USGFAULTPENDED", 12, 1, RW}, {"MEMFAULTPENDED", 13, 1, RW},
                            {"BUSFAULTPENDED", 14, 1, RW}, {"SVCALLPENDED", 15, 1, RW},   {"MEMFAULTENA", 16, 1, RW},
                            {"BUSFAULTENA", 17, 1, RW},    {"USGFAULTENA", 18, 1, RW}};
// Each flag clears by writing 1; ones written where there is none are
// ignored, so writing all ones clears the lot.
constexpr Field kCfsr[] = {{"IACCVIOL", 0, 1, W1C},   {"DACCVIOL", 1, 1, W1C},   {"MUNSTKERR", 3, 1, W1C},
                           {"MSTKERR", 4, 1, W1C},    {"MMARVALID", 7, 1, W1C},  {"IBUSERR", 8, 1, W1C},
                           {"PRECISERR", 9, 1, W1C},  {"IMPRECISERR", 10, 1, W1C}, {"UNSTKERR", 11, 1, W1C},
                           {"STKERR", 12, 1, W1C},    {"BFARVALID", 15, 1, W1C}, {"UNDEFINSTR", 16, 1, W1C},
                           {"INVSTATE", 17, 1, W1C},  {"INVPC", 18, 1, W1C},     {"NOCP", 19, 1, W1C},
                           {"UNALIGNED", 24, 1, W1C}, {"DIVBYZERO", 25, 1, W1C}, {"-", 2, 1, NI},
                           {"-", 5, 2, NI},           {"-", 13, 2, NI},          {"-", 20, 4, NI},
                           {"-", 26, 6, NI}};
constexpr Field kHfsr[] = {{"VECTTBL", 1, 1, W1C}, {"FORCED", 30, 1, W1C}, {"DEBUGEVT", 31, 1, W1C},
                           {"-", 0, 1, NI},        {"-", 2, 28, NI}};
// Why the debugger holds the core (set by the board at each hold).
constexpr Field kDfsr[] = {{"HALTED", 0, 1, W1C}, {"BKPT", 1, 1, W1C}, {"DWTTRAP", 2, 1, W1C},
                           {"VCATCH", 3, 1, W1C}, {"EXTERNAL", 4, 1, W1C}, {"-", 5, 27, NI}};
constexpr Field kAddress[] = {{"ADDRESS", 0, 32, RW}};
// Auxiliary fault status: nothing on this part.
constexpr Field kAfsr[] = {{"-", 0, 32, NI}};

constexpr Register kScbTable[] = {
    Register("CPUID", 0x00, kCpuidValue, kCpuid).peeks([](Where) { return kCpuidValue; }),
    Register("ICSR", 0x04, 0, kIcsr).peeks(interruptControl).onWrite([](const Write& w) {
        if (w.written() & 0x9E000000u) {
            fault("SCB ICSR: setting or clearing a pending SysTick, PendSV or NMI is not modelled");
        }
    }),
    Register("VTOR", 0x08, 0, kVtor).keptAt(offsetof(Chip, scb.vtor)).onWrite([](const Write&) {
        if (scb().vtor & 0x1FFu) {
            fault("SCB VTOR: the table must be aligned to 0x200 on this part");
        }
    }),
    Register("AIRCR", 0x0C, 0xFA050000u, kAircr)
        .peeks([](Where) { return 0xFA050000u | (scb().aircr & 0x700u); })
        .onWrite(applicationWritten),
    Register("SCR", 0x10, 0, kScr).keptAt(offsetof(Chip, scb.scr)),
    // STKALIGN is set at reset on this core revision.
    Register("CCR", 0x14, 0x200, kCcr).keptAt(offsetof(Chip, scb.ccr)),
    Register("SHPR1", 0x18, 0, kShpr1).keptAt(offsetof(Chip, scb.shpr[0])),
    Register("SHPR2", 0x1C, 0, kShpr2).keptAt(offsetof(Chip, scb.shpr[1])),
    Register("SHPR3", 0x20, 0, kShpr3).keptAt(offsetof(Chip, scb.shpr[2])),
    Register("SHCSR", 0x24, 0, kShcsr)
        .keptAt(offsetof(Chip, scb.shcsr))
        .peeks(handlerControl)
        .onWrite(handlerControlWritten),
    Register("CFSR", 0x28, 0, kCfsr).keptAt(offsetof(Chip, scb.cfsr)),
    Register("HFSR", 0x2C, 0, kHfsr).keptAt(offsetof(Chip, scb.hfsr)),
    Register("DFSR", 0x30, 0, kDfsr).keptAt(offsetof(Chip, scb.dfsr)),
    Register("MMFAR", 0x34, 0, kAddress).keptAt(offsetof(Chip, scb.mmfar)),
    Register("BFAR", 0x38, 0, kAddress).keptAt(offsetof(Chip, scb.bfar)),
    Register("AFSR", 0x3C, 0, kAfsr),
};

// The priority of system handler `exception` (4 to 15), from SHPR1-3.
uint8_t handlerPriority(int exception)
{
    int n = exception - 4;
    return static_cast<uint8_t>((scb().shpr[n / 4] >> (8 * (n % 4))) & 0xF0u);
}

}  // namespace

constexpr RegisterBlock kScbRegisters = RegisterBlock(kScbTable);

int recordFault(int exception, uint32_t cfsrBits, uint32_t faultAddress, int runningPriority)
{
    Scb& s = scb();
    s.cfsr |= cfsrBits;
    if (cfsrBits & CFSR_MMARVALID) {
        s.mmfar = faultAddress;
    }
    if (cfsrBits & CFSR_BFARVALID) {
        s.bfar = faultAddress;
    }
    bool enabled = (s.shcsr >> (16 + (exception - 4))) & 1u;
    if (enabled && handlerPriority(exception) < runningPriority) {
        return exception;
    }
    s.hfsr |= HFSR_FORCED;
    return 3;
}

}  // namespace emu
