// Ports A to C (modes, pulls, output type and speed, latches, set/reset,
// alternate functions; inputs from the board), SYSCFG's EXTI routing and
// EXTI's edge detection.
#include <stddef.h>

#include "emulated_chip/history.h"
#include "emulated_chip/state.h"

namespace emu {

namespace {

// Extracts a pin's two-bit field: for a register of 0x280, pin 4 gives (0x280 >> 8) & 3 = 2.
uint32_t field2(uint32_t reg, int pin)
{
    return (reg >> (2 * pin)) & 3u;
}

// `outside`: what the board drives the pin to, -1 nothing.
bool pinReadsWith(const Port& p, int pin, int8_t outside)
{
    uint32_t mode = field2(p.moder, pin);
    if (mode == 3) {
        return false;  // analog: the input buffer is off
    }
    if (p.driven[pin] >= 0) {
        return p.driven[pin] == 1;
    }
    if (outside >= 0) {
        return outside == 1;
    }
    return field2(p.pupdr, pin) == 1;
}

bool pinReads(const Port& p, int port, int pin)
{
    return pinReadsWith(p, pin, outsideLevel(port, pin));
}

void line0Changed()
{
    Chip& c = state->chip;
    int port = c.syscfg.exticr[0] & 0xF;
    bool level = port < 3 && ((c.ports[port].levels & 1u) != 0);
    Exti& e = c.exti;
    if (level == e.line0Level) {
        return;
    }
    e.line0Level = level;
    bool falling = !level && (e.ftsr & 1u);
    bool rising = level && (e.rtsr & 1u);
    if ((falling || rising) && (e.imr & 1u)) {
        // Edges that come while the line is pending merge into one.
        e.pr |= 1u;
        eventsChanged();
    }
}

}  // namespace

void updatePins(int port)
{
    Port& p = state->chip.ports[port];
    for (int pin = 0; pin < 16; pin++) {
        int8_t level = -1;
        if (!state->chip.inStandby && field2(p.moder, pin) == 1) {
            bool high = (p.odr >> pin) & 1u;
            bool openDrain = (p.otyper >> pin) & 1u;
            level = high ? (openDrain ? -1 : 1) : 0;
        }
        if (level != p.driven[pin]) {
            p.driven[pin] = level;
            if (port == 1 && pin == 3) {
                state->record.beeperChanges++;
            }
            vb::Edge e{toBoardCycles(timeNow()), static_cast<char>('A' + port), static_cast<uint8_t>(pin), level};
            if (state->edgesOn) {
                state->record.edges.push_back(e);
            }
            if (state->record.pinListener && outputIsNew()) {
                state->record.pinListener(e);
            }
        }
    }
    uint16_t levels = 0;
    for (int pin = 0; pin < 16; pin++) {
        levels = static_cast<uint16_t>(levels | (pinReads(p, port, pin) << pin));
    }
    p.levels = levels;
    if (port == 1 && state->record.probeListener) {
        probe(timeNow(), vb::Probe::ChargerStatus, outsideLevel(1, 13) == 1);
        probe(timeNow(), vb::Probe::BatterySense, field2(p.moder, 12) == 3);
    }
    line0Changed();
}

// For changes that come from outside a port's registers, such as standby or a new board level,
// which no register write would pick up.
void updateAllPins()
{
    for (int port = 0; port < 3; port++) {
        updatePins(port);
    }
}

uint32_t inputLevels(int unit)
{
    const Port& p = state->chip.ports[unit];
    const Detector& d = state->world.detector;
    if (unit != 1 || !d.lineLow || d.riseAt > timeNow()) {
        return p.levels;
    }
    // A pulse has ended and is not yet taken (the core's next access takes
    // it): PB0 as the line released leaves it.
    return (p.levels & ~1u) | (pinReadsWith(p, 0, -1) ? 1u : 0u);
}

bool pinIsAnalog(int port, int pin)
{
    return field2(state->chip.ports[port].moder, pin) == 3;
}

namespace {

// ---- the ports

Port& port(int unit) { return state->chip.ports[unit]; }

// A port at reset: its pins follow the registers' reset values.
void resetPort(int unit)
{
    for (int8_t& d : port(unit).driven) {
        d = -1;
    }
    updatePins(unit);
}

constexpr auto RW = Access::ReadWrite, RO = Access::ReadOnly, WO = Access::WriteOnly;

constexpr Field kModer[] = {{"MODER", 0, 2, RW, 16}};
constexpr Field kOtyper[] = {{"OT", 0, 1, RW, 16}};
constexpr Field kOspeedr[] = {{"OSPEEDR", 0, 2, RW, 16}};
constexpr Field kPupdr[] = {{"PUPDR", 0, 2, RW, 16}};
constexpr Field kIdr[] = {{"IDR", 0, 1, RO, 16}};
constexpr Field kOdr[] = {{"ODR", 0, 1, RW, 16}};
constexpr Field kBsrr[] = {{"BS", 0, 1, WO, 16}, {"BR", 16, 1, WO, 16}};
constexpr Field kLckr[] = {{"LCK", 0, 1, RW, 16}, {"LCKK", 16, 1, RW}};
constexpr Field kAfrl[] = {{"AFRL", 0, 4, RW, 8}};
constexpr Field kAfrh[] = {{"AFRH", 0, 4, RW, 8, 8}};

// Ports A, B, C.
constexpr uint32_t kModerReset[3] = {0xA8000000u, 0x00000280u, 0};
constexpr uint32_t kOspeedrReset[3] = {0, 0x000000C0u, 0};
constexpr uint32_t kPupdrReset[3] = {0x64000000u, 0x00000100u, 0};

// This part has no BRR at 0x28: bits are reset through BSRR's upper half.
constexpr Register kPortRegisters[] = {
    Register("MODER", 0x00, 0, kModer).keptAt(offsetof(Chip, ports[0].moder)).resetByUnit(kModerReset),
    Register("OTYPER", 0x04, 0, kOtyper).keptAt(offsetof(Chip, ports[0].otyper)),
    Register("OSPEEDR", 0x08, 0, kOspeedr).keptAt(offsetof(Chip, ports[0].ospeedr)).resetByUnit(kOspeedrReset),
    Register("PUPDR", 0x0C, 0, kPupdr).keptAt(offsetof(Chip, ports[0].pupdr)).resetByUnit(kPupdrReset),
    Register("IDR", 0x10, 0, kIdr)
        .peeks([](Where at) { return inputLevels(at.unit); })
        .reads([](Where at) -> uint32_t { return port(at.unit).levels; }),
    Register("ODR", 0x14, 0, kOdr).keptAt(offsetof(Chip, ports[0].odr)),
    // Only the bits written as 1 act; set wins over reset.
    Register("BSRR", 0x18, 0, kBsrr).onWrite([](const Write& w) {
        Port& p = port(w.at.unit);
        uint32_t v = w.written();
        p.odr = (p.odr & ~(v >> 16)) | (v & 0xFFFFu);
    }),
    Register("LCKR", 0x1C, 0, kLckr).keptAt(offsetof(Chip, ports[0].lckr)),
    Register("AFRL", 0x20, 0, kAfrl).keptAt(offsetof(Chip, ports[0].afr)),
    Register("AFRH", 0x24, 0, kAfrh).keptAt(offsetof(Chip, ports[0].afr) + 4),
};

// ---- SYSCFG's EXTI routing

constexpr Field kMemrmp[] = {{"MEM_MODE", 0, 2, RW}, {"BOOT_MODE", 8, 2, RO}};
constexpr Field kPmc[] = {{"USB_PU", 0, 1, RW}};
constexpr Field kExticr[] = {{"EXTI", 0, 4, RW, 4}};

constexpr Register kSyscfgTable[] = {
    Register("MEMRMP", 0x00, 0, kMemrmp).keptAt(offsetof(Chip, syscfg.memrmp)),
    Register("PMC", 0x04, 0, kPmc).keptAt(offsetof(Chip, syscfg.pmc)),
    Register("EXTICR", 0x08, 0, kExticr)
        .keptAt(offsetof(Chip, syscfg.exticr))
        .repeated(4, 1)
        .onWrite([](const Write&) {
            Chip& c = state->chip;
            int port = c.syscfg.exticr[0] & 0xF;
            c.exti.line0Level = port < 3 && (c.ports[port].levels & 1u);
        }),
};

// ---- EXTI's lines 0..23

constexpr uint32_t kLines = 0x00FFFFFFu;

constexpr Field kImr[] = {{"MR", 0, 1, RW, 24}};
constexpr Field kRtsr[] = {{"TR", 0, 1, RW, 24}};
constexpr Field kSwier[] = {{"SWIER", 0, 1, RW, 24}};
constexpr Field kPr[] = {{"PR", 0, 1, Access::ClearByOne, 24}};

constexpr Register kExtiTable[] = {
    Register("IMR", 0x00, 0, kImr).keptAt(offsetof(Chip, exti.imr)),
    Register("EMR", 0x04, 0, kImr).keptAt(offsetof(Chip, exti.emr)),
    Register("RTSR", 0x08, 0, kRtsr).keptAt(offsetof(Chip, exti.rtsr)),
    Register("FTSR", 0x0C, 0, kRtsr).keptAt(offsetof(Chip, exti.ftsr)),
    // A 1 written where there was 0 makes the line pending, if unmasked.
    Register("SWIER", 0x10, 0, kSwier).keptAt(offsetof(Chip, exti.swier)).onWrite([](const Write& w) {
        Exti& e = state->chip.exti;
        e.pr |= w.written() & kLines & ~w.old & e.imr;
    }),
    // Writing 1 clears the pending bit, and the software trigger with it.
    Register("PR", 0x14, 0, kPr).keptAt(offsetof(Chip, exti.pr)).onWrite([](const Write& w) {
        state->chip.exti.swier &= ~(w.written() & kLines);
    }),
};

}  // namespace

constexpr RegisterBlock kGpioRegisters =
    RegisterBlock(kPortRegisters).perUnit(sizeof(Port)).afterEachWrite(updatePins).resettingModel(resetPort);
constexpr RegisterBlock kSyscfgRegisters = RegisterBlock(kSyscfgTable);
constexpr RegisterBlock kExtiRegisters =
    RegisterBlock(kExtiTable).afterEachWrite([](int) { eventsChanged(); });

}  // namespace emu
