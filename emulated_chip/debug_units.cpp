// The debug units a debugger (or the firmware) may read: the DWT with its
// cycle counter, the debug control block's DEMCR that powers it, the MCU's
// debug block with the part's identity, and the factory's device ID area.
#include <stddef.h>

#include "emulated_chip/core_internal.h"

namespace emu {

namespace {

// Both accessors go through state at each call, because the pointer is null until the board has
// been set up and no reference could be bound before that.
Dwt& dwt() { return state->chip.dwt; }
DebugControl& debugControl() { return state->chip.debug; }

constexpr uint32_t DWT_CYCCNTENA = 1u << 0, DEMCR_TRCENA = 1u << 24;
constexpr uint32_t kDwtCtrlReset = 4u << 28;  // NUMCOMP: four comparators
// Trace, PC sampling and the event counters: no trace port or packets here.
constexpr uint32_t kDwtCtrlNotModelled = 0x007F1000u;

// DBGMCU IDCODE: DEV_ID 0x416 (medium density), REV_ID 0x1008 (revision Y).
constexpr uint32_t kIdcode = 0x10080416u;
// Flash size in Kbytes, and a unique ID: fixed, so that runs are the same.
constexpr uint32_t kFlashSizeKb = 128;
constexpr uint32_t kUniqueId[3] = {0x19473A51u, 0x33383534u, 0x00410029u};

// Counting needs both bits. The two register values come as arguments, so that a write hook can
// ask about the time before the write by passing the old value of the register that changed.
bool cyclesCounted(uint32_t ctrl, uint32_t demcr)
{
    return (ctrl & DWT_CYCCNTENA) && (demcr & DEMCR_TRCENA);
}

// Nothing is incremented as the core runs: the count is worked out when asked for, as the base
// plus the core clock cycles since startCycles. With a base of 100, a start at 5000 and the core
// clock at 5250 it is 350. While stopped it is the base alone, and startCycles has no meaning.
uint32_t cycleCount(uint32_t ctrl, uint32_t demcr)
{
    const Dwt& d = dwt();
    if (!cyclesCounted(ctrl, demcr)) {
        return d.cyccntBase;
    }
    // The difference is cut to 32 bits, so the sum wraps as the hardware counter does: 0xFFFFFFF0
    // plus 0x20 cycles reads 0x10.
    return d.cyccntBase + static_cast<uint32_t>(coreClockCycles() - d.startCycles);
}

// The count goes on from `value`, now.
void countFrom(uint32_t value)
{
    // The base and its start move together. Changing the base alone would count the cycles since
    // the old start a second time.
    dwt().cyccntBase = value;
    dwt().startCycles = coreClockCycles();
}

// Settles the count under the CTRL value that held until this write, then restarts it from there.
// If it was counting, the elapsed cycles go into the base; if it was stopped, the base stands and
// the stopped time is dropped because startCycles moves to now.
void controlWritten(const Write& w)
{
    countFrom(cycleCount(w.old, debugControl().demcr));
    if (dwt().ctrl & kDwtCtrlNotModelled) {
        fault("DWT CTRL: trace, PC sampling and the profiling counters are not modelled (CYCCNT is)");
    }
}

// The same settling when DEMCR changes. CTRL is untouched by this write, so its present value is
// paired with the old DEMCR.
void exceptionMonitorWritten(const Write& w)
{
    countFrom(cycleCount(dwt().ctrl, w.old));
    if (debugControl().demcr & ~DEMCR_TRCENA) {
        fault("DCB DEMCR: vector catch and the debug monitor are not modelled (TRCENA is)");
    }
}

// Only the low four bits, FUNCTION itself, turn a comparator on, so firmware may write 0 there to
// clear it. The other fields are accepted as written, and w.at.index supplies the comparator's
// number for the message.
void comparatorFunctionWritten(const Write& w)
{
    if (w.written() & 0xFu) {
        fault("DWT FUNCTION" + std::to_string(w.at.index) +
              ": the comparators are not modelled (a debugger's watchpoints are its own)");
    }
}

constexpr auto RW = Access::ReadWrite, RO = Access::ReadOnly, NI = Access::NotImplemented;

// A field is its name, its lowest bit, its width and its access: POSTPRESET at bit 1 with a width
// of 4 takes bits 1 to 4. Fields that fault when set are still listed as writable; the fault comes
// from the write hook.
constexpr Field kDwtCtrl[] = {{"CYCCNTENA", 0, 1, RW},   {"POSTPRESET", 1, 4, RW},  {"POSTINIT", 5, 4, RW},
                              {"CYCTAP", 9, 1, RW},      {"SYNCTAP", 10, 2, RW},    {"PCSAMPLENA", 12, 1, RW},
                              {"EXCTRCENA", 16, 1, RW},  {"CPIEVTENA", 17, 1, RW},  {"EXCEVTENA", 18, 1, RW},
                              {"SLEEPEVTENA", 19, 1, RW}, {"LSUEVTENA", 20, 1, RW}, {"FOLDEVTENA", 21, 1, RW},
                              {"CYCEVTENA", 22, 1, RW},  {"NOPRFCNT", 24, 1, RO},   {"NOCYCCNT", 25, 1, RO},
                              {"NOEXTTRIG", 26, 1, RO},  {"NOTRCPKT", 27, 1, RO},   {"NUMCOMP", 28, 4, RO}};
constexpr Field kCount32[] = {{"CYCCNT", 0, 32, RW}};
constexpr Field kCount8[] = {{"COUNT", 0, 8, RW}};
constexpr Field kPcsr[] = {{"EIASAMPLE", 0, 32, RO}};
constexpr Field kComp[] = {{"COMP", 0, 32, RW}};
constexpr Field kMask[] = {{"MASK", 0, 5, RW}};
constexpr Field kFunction[] = {{"FUNCTION", 0, 4, RW},   {"EMITRANGE", 5, 1, RW},  {"CYCMATCH", 7, 1, RW},
                               {"DATAVMATCH", 8, 1, RW}, {"LNK1ENA", 9, 1, RO},    {"DATAVSIZE", 10, 2, RW},
                               {"DATAVADDR0", 12, 4, RW}, {"DATAVADDR1", 16, 4, RW}, {"MATCHED", 24, 1, RO}};

// A comparator register resets to 0 and lives in Chip at byte offset `kept`. The four comparators
// lie 0x10 apart in the register block, while their values sit in arrays by kind.
constexpr Register comparator(const char* name, uint16_t offset, Fields fields, size_t kept)
{
    return Register(name, offset, 0, fields).keptAt(kept);
}

// Registers with keptAt have their storage inside Chip, so replacing the Chip resets them too;
// those with peeks are computed at each read. A write to CYCCNT may cover part of the word: the
// bits outside the mask come from the running count. With the count at 0x12345678, a mask of 0xFF
// and 0x10 written, it goes on from 0x12345610.
constexpr Register kDwtTable[] = {
    Register("CTRL", 0x00, kDwtCtrlReset, kDwtCtrl).keptAt(offsetof(Chip, dwt.ctrl)).onWrite(controlWritten),
    Register("CYCCNT", 0x04, 0, kCount32)
        .peeks([](Where) { return cycleCount(dwt().ctrl, debugControl().demcr); })
        .onWrite([](const Write& w) { countFrom((cycleCount(dwt().ctrl, debugControl().demcr) & ~w.mask) | w.written()); }),
    // The event counters stay at 0: enabling them is a fault (see CTRL).
    Register("CPICNT", 0x08, 0, kCount8).peeks([](Where) { return 0u; }),
    Register("EXCCNT", 0x0C, 0, kCount8).peeks([](Where) { return 0u; }),
    Register("SLEEPCNT", 0x10, 0, kCount8).peeks([](Where) { return 0u; }),
    Register("LSUCNT", 0x14, 0, kCount8).peeks([](Where) { return 0u; }),
    Register("FOLDCNT", 0x18, 0, kCount8).peeks([](Where) { return 0u; }),
    // A sample of the PC: where the core is.
    Register("PCSR", 0x1C, 0, kPcsr).peeks([](Where) { return core.uc ? currentPc() : 0u; }),
    comparator("COMP0", 0x20, kComp, offsetof(Chip, dwt.comp[0])),
    comparator("MASK0", 0x24, kMask, offsetof(Chip, dwt.mask[0])),
    comparator("FUNCTION0", 0x28, kFunction, offsetof(Chip, dwt.function[0])).onWrite(comparatorFunctionWritten),
    comparator("COMP1", 0x30, kComp, offsetof(Chip, dwt.comp[1])),
    comparator("MASK1", 0x34, kMask, offsetof(Chip, dwt.mask[1])),
    comparator("FUNCTION1", 0x38, kFunction, offsetof(Chip, dwt.function[1])).onWrite([](const Write& w) {
        // Each FUNCTION register is a table row of its own, so the comparator's number is put into
        // the Write by hand before the shared hook sees it. A copied row that keeps the old number
        // would name the wrong comparator in the fault.
        comparatorFunctionWritten(Write{{w.at.unit, 1}, w.old, w.value, w.mask});
    }),
    comparator("COMP2", 0x40, kComp, offsetof(Chip, dwt.comp[2])),
    comparator("MASK2", 0x44, kMask, offsetof(Chip, dwt.mask[2])),
    comparator("FUNCTION2", 0x48, kFunction, offsetof(Chip, dwt.function[2])).onWrite([](const Write& w) {
        comparatorFunctionWritten(Write{{w.at.unit, 2}, w.old, w.value, w.mask});
    }),
    comparator("COMP3", 0x50, kComp, offsetof(Chip, dwt.comp[3])),
    comparator("MASK3", 0x54, kMask, offsetof(Chip, dwt.mask[3])),
    comparator("FUNCTION3", 0x58, kFunction, offsetof(Chip, dwt.function[3])).onWrite([](const Write& w) {
        comparatorFunctionWritten(Write{{w.at.unit, 3}, w.old, w.value, w.mask});
    }),
};

// The vector catch and monitor bits are described so that the register has its full layout, but
// setting one of them is a fault in the write hook; TRCENA is the one bit with an effect here.
constexpr Field kDemcr[] = {{"VC_CORERESET", 0, 1, RW}, {"VC_MMERR", 4, 1, RW},   {"VC_NOCPERR", 5, 1, RW},
                            {"VC_CHKERR", 6, 1, RW},    {"VC_STATERR", 7, 1, RW}, {"VC_BUSERR", 8, 1, RW},
                            {"VC_INTERR", 9, 1, RW},    {"VC_HARDERR", 10, 1, RW}, {"MON_EN", 16, 1, RW},
                            {"MON_PEND", 17, 1, RW},    {"MON_STEP", 18, 1, RW},  {"MON_REQ", 19, 1, RW},
                            {"TRCENA", 24, 1, RW}};

constexpr Register kDebugControlTable[] = {
    Register("DEMCR", 0x0C, 0, kDemcr).keptAt(offsetof(Chip, debug.demcr)).onWrite(exceptionMonitorWritten),
};

constexpr Field kIdcodeFields[] = {{"DEV_ID", 0, 12, RO}, {"REV_ID", 16, 16, RO}};
// The core's debug connection in low-power modes, and the counters that
// stop while the core is held: here every clock stops then, whatever they say.
constexpr Field kDbgmcuCr[] = {{"DBG_SLEEP", 0, 1, RW},  {"DBG_STOP", 1, 1, RW}, {"DBG_STANDBY", 2, 1, RW},
                               {"TRACE_IOEN", 5, 1, RW}, {"TRACE_MODE", 6, 2, RW}};
// These freeze bits and those of APB2 have storage but no write hook: they read back as written
// and change nothing else.
constexpr Field kApb1Freeze[] = {{"DBG_TIM2_STOP", 0, 1, RW}, {"DBG_TIM3_STOP", 1, 1, RW},
                                 {"DBG_TIM4_STOP", 2, 1, RW}, {"DBG_TIM6_STOP", 4, 1, RW},
                                 {"DBG_TIM7_STOP", 5, 1, RW}, {"DBG_RTC_STOP", 10, 1, RW},
                                 {"DBG_WWDG_STOP", 11, 1, RW}, {"DBG_IWDG_STOP", 12, 1, RW},
                                 {"DBG_I2C1_SMBUS_TIMEOUT", 21, 1, RW}, {"DBG_I2C2_SMBUS_TIMEOUT", 22, 1, RW}};
constexpr Field kApb2Freeze[] = {{"DBG_TIM9_STOP", 2, 1, RW}, {"DBG_TIM10_STOP", 3, 1, RW},
                                 {"DBG_TIM11_STOP", 4, 1, RW}};

constexpr Register kDbgmcuTable[] = {
    Register("IDCODE", 0x00, kIdcode, kIdcodeFields).peeks([](Where) { return kIdcode; }),
    Register("CR", 0x04, 0, kDbgmcuCr).keptAt(offsetof(Chip, debug.dbgmcuCr)).onWrite([](const Write&) {
        // Bits 5 to 7, which are TRACE_IOEN and both bits of TRACE_MODE. A write of 0x07, the
        // three low-power bits, passes; 0x27 faults.
        if (debugControl().dbgmcuCr & 0xE0u) {
            fault("DBGMCU CR: the trace port is not modelled");
        }
    }),
    Register("APB1_FZ", 0x08, 0, kApb1Freeze).keptAt(offsetof(Chip, debug.apb1Freeze)),
    Register("APB2_FZ", 0x0C, 0, kApb2Freeze).keptAt(offsetof(Chip, debug.apb2Freeze)),
};

// Within this unnamed namespace the name means this field table, not the flash size in bytes that
// other files use under the same name. The size register fills the low half of its word only.
constexpr Field kFlashSize[] = {{"F_SIZE", 0, 16, RO}, {"-", 16, 16, NI}};
constexpr Field kUid[] = {{"U_ID", 0, 32, RO}};
constexpr Field kUnknown[] = {{"-", 0, 32, NI}};

// The unique ID is not contiguous: its third word is at 0x18, after the 12 bytes from 0x0C that
// the FACTORY words fill.
constexpr Register kDeviceIdTable[] = {
    Register("F_SIZE", 0x00, kFlashSizeKb, kFlashSize).peeks([](Where) { return kFlashSizeKb; }),
    Register("U_ID0", 0x04, kUniqueId[0], kUid).peeks([](Where) { return kUniqueId[0]; }),
    Register("U_ID1", 0x08, kUniqueId[1], kUid).peeks([](Where) { return kUniqueId[1]; }),
    // Factory data of no published meaning: read as 0.
    Register("FACTORY", 0x0C, 0, kUnknown).repeated(3, 0),
    Register("U_ID2", 0x18, kUniqueId[2], kUid).peeks([](Where) { return kUniqueId[2]; }),
};

}  // namespace

// These four stand outside the unnamed namespace. A constexpr object is still local to its file
// unless an earlier declaration makes it extern, so such a declaration has to be seen before this
// point.
constexpr RegisterBlock kDwtRegisters = RegisterBlock(kDwtTable);
constexpr RegisterBlock kDebugControlRegisters = RegisterBlock(kDebugControlTable);
constexpr RegisterBlock kDbgmcuRegisters = RegisterBlock(kDbgmcuTable);
constexpr RegisterBlock kDeviceIdRegisters = RegisterBlock(kDeviceIdTable);

}  // namespace emu
