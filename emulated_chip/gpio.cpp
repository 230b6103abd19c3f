// Ports A to C (modes, pulls, output type and speed, latches, set/reset,
// alternate functions; inputs from the board), SYSCFG's EXTI routing and
// EXTI's edge detection.
#include "emulated_chip/state.h"

namespace emu {

namespace {

const char* const kPortNames[3] = {"GPIOA", "GPIOB", "GPIOC"};

// Extracts a pin's two-bit field: for a register of 0x280, pin 4 gives (0x280 >> 8) & 3 = 2.
uint32_t field2(uint32_t reg, int pin)
{
    return (reg >> (2 * pin)) & 3u;
}

// Sources are tried in order of strength: the pin's own output, then the level the board applies,
// then the pull-up. A pin with none of these reads low.
bool pinReads(const Port& p, int port, int pin)
{
    uint32_t mode = field2(p.moder, pin);
    if (mode == 3) {
        return false;  // analog: the input buffer is off
    }
    if (p.driven[pin] >= 0) {
        return p.driven[pin] == 1;
    }
    int8_t outside = outsideLevel(port, pin);
    if (outside >= 0) {
        return outside == 1;
    }
    return field2(p.pupdr, pin) == 1;
}

// Must run after the port's `levels` are refreshed, since it compares them with the level
// remembered from the last call.
void line0Changed()
{
    Chip& c = state->chip;
    int port = c.exticr[0] & 0xF;
    // A routing value of 3 or more has no port modelled here, so the line counts as low.
    bool level = port < 3 && ((c.ports[port].levels & 1u) != 0);
    Exti& e = c.exti;
    if (level == e.line0Level) {
        return;
    }
    // Remembered even when no trigger is selected or the line is masked: such an edge is dropped,
    // and unmasking later does not bring it back.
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
        // Only mode 1, general output, drives a pin, and in standby none does.
        if (!state->chip.inStandby && field2(p.moder, pin) == 1) {
            bool high = (p.odr >> pin) & 1u;
            bool openDrain = (p.otyper >> pin) & 1u;
            // An open-drain output set high lets go of the pin, so -1 leaves its reading to the
            // board or the pull-up.
            level = high ? (openDrain ? -1 : 1) : 0;
        }
        // Only real changes are recorded, so rewriting a register with the same value adds no
        // edge.
        if (level != p.driven[pin]) {
            p.driven[pin] = level;
            if (port == 1 && pin == 3) {
                state->record.beeperChanges++;
            }
            vb::Edge e{toBoardCycles(timeNow()), static_cast<char>('A' + port), static_cast<uint8_t>(pin), level};
            if (state->edgesOn) {
                state->record.edges.push_back(e);
            }
            if (state->record.pinListener) {
                state->record.pinListener(e);
            }
        }
    }
    // Computed after the loop above because pinReads looks at `driven` first. Listeners called in
    // that loop therefore still see the previous `levels`.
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

bool pinIsAnalog(int port, int pin)
{
    return field2(state->chip.ports[port].moder, pin) == 3;
}

void resetPorts()
{
    // After reset A13 to A15 and B3 and B4 are in alternate mode (field value 2), so no pin is a
    // general output. The pulls are up on A13, A15 and B4 and down on A14.
    const uint32_t moder[3] = {0xA8000000u, 0x00000280u, 0};
    const uint32_t ospeedr[3] = {0, 0x000000C0u, 0};
    const uint32_t pupdr[3] = {0x64000000u, 0x00000100u, 0};
    for (int i = 0; i < 3; i++) {
        Port& p = state->chip.ports[i];
        p = Port{};
        p.moder = moder[i];
        p.ospeedr = ospeedr[i];
        p.pupdr = pupdr[i];
        // Port{} zeroes the array, and 0 means driven low; without -1 here updatePins would report
        // a release on all pins.
        for (int8_t& d : p.driven) {
            d = -1;
        }
    }
    // A separate loop, so that all ports hold their reset values before line0Changed looks at
    // whichever one is routed.
    for (int i = 0; i < 3; i++) {
        updatePins(i);
    }
    state->chip.exti.line0Level = (state->chip.ports[0].levels & 1u) != 0;
}

uint32_t gpioRead(int port, uint32_t offset)
{
    Port& p = state->chip.ports[port];
    switch (offset) {
    case 0x00:
        return p.moder;
    case 0x04:
        return p.otyper;
    case 0x08:
        return p.ospeedr;
    case 0x0C:
        return p.pupdr;
    case 0x10:
        return p.levels;
    case 0x14:
        return p.odr;
    case 0x18:
        return 0;  // BSRR: write-only, reads as 0
    case 0x1C:
        return p.lckr;
    case 0x20:
        return p.afr[0];
    case 0x24:
        return p.afr[1];
    default:
        noRegister(kPortNames[port], offset, false);
        return 0;
    }
}

// `mask` selects the byte lanes being written; the rest of the register keeps its value. Read-only
// and unknown offsets return early, without recomputing the pins.
void gpioWrite(int port, uint32_t offset, uint32_t value, uint32_t mask)
{
    Port& p = state->chip.ports[port];
    switch (offset) {
    case 0x00:
        p.moder = merge(p.moder, value, mask);
        break;
    case 0x04:
        p.otyper = merge(p.otyper, value, mask) & 0xFFFFu;
        break;
    case 0x08:
        p.ospeedr = merge(p.ospeedr, value, mask);
        break;
    case 0x0C:
        p.pupdr = merge(p.pupdr, value, mask);
        break;
    case 0x10:
        readOnlyWrite(kPortNames[port], "IDR");
        return;
    case 0x14:
        p.odr = merge(p.odr, value, mask) & 0xFFFFu;
        break;
    case 0x18: {
        // Only the bits written as 1 act; set wins over reset.
        uint32_t v = value & mask;
        // A value of 0x00010001 asks for both on pin 0: the AND clears the bit, then the OR sets
        // it, leaving it high.
        p.odr = (p.odr & ~(v >> 16)) | (v & 0xFFFFu);
        break;
    }
    case 0x1C:
        p.lckr = merge(p.lckr, value, mask);
        break;
    case 0x20:
        p.afr[0] = merge(p.afr[0], value, mask);
        break;
    case 0x24:
        p.afr[1] = merge(p.afr[1], value, mask);
        break;
    default:
        noRegister(kPortNames[port], offset, true);
        return;
    }
    updatePins(port);
}

uint32_t syscfgRead(uint32_t offset)
{
    Chip& c = state->chip;
    switch (offset) {
    case 0x00:
        return c.syscfgMemrmp;
    case 0x04:
        return c.syscfgPmc;
    case 0x08:
    case 0x0C:
    case 0x10:
    case 0x14:
        // Four registers in a row: offset 0x10 gives index 2.
        return c.exticr[(offset - 0x08) / 4];
    default:
        noRegister("SYSCFG", offset, false);
        return 0;
    }
}

void syscfgWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Chip& c = state->chip;
    switch (offset) {
    case 0x00:
        c.syscfgMemrmp = merge(c.syscfgMemrmp, value, mask);
        break;
    case 0x04:
        c.syscfgPmc = merge(c.syscfgPmc, value, mask);
        break;
    case 0x08:
    case 0x0C:
    case 0x10:
    case 0x14: {
        uint32_t& reg = c.exticr[(offset - 0x08) / 4];
        reg = merge(reg, value, mask) & 0xFFFFu;
        int port = c.exticr[0] & 0xF;
        c.exti.line0Level = port < 3 && (c.ports[port].levels & 1u);
        break;
    }
    default:
        noRegister("SYSCFG", offset, true);
    }
}

uint32_t extiRead(uint32_t offset)
{
    Exti& e = state->chip.exti;
    switch (offset) {
    case 0x00:
        return e.imr;
    case 0x04:
        return e.emr;
    case 0x08:
        return e.rtsr;
    case 0x0C:
        return e.ftsr;
    case 0x10:
        return e.swier;
    case 0x14:
        return e.pr;
    default:
        noRegister("EXTI", offset, false);
        return 0;
    }
}

void extiWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Exti& e = state->chip.exti;
    constexpr uint32_t lines = 0x00FFFFFFu;
    switch (offset) {
    case 0x00:
        e.imr = merge(e.imr, value, mask) & lines;
        break;
    case 0x04:
        e.emr = merge(e.emr, value, mask) & lines;
        break;
    case 0x08:
        e.rtsr = merge(e.rtsr, value, mask) & lines;
        break;
    case 0x0C:
        e.ftsr = merge(e.ftsr, value, mask) & lines;
        break;
    case 0x10: {
        // Only a bit going from 0 to 1 triggers, so writing 1 to a bit already set does nothing.
        // It must be computed before `swier` is updated.
        uint32_t raised = value & mask & lines & ~e.swier;
        e.swier = merge(e.swier, value, mask) & lines;
        e.pr |= raised & e.imr;
        break;
    }
    case 0x14: {
        // Writing 1 clears a pending bit. The software trigger bit goes with it, which lets a
        // later write of 1 raise the line again.
        uint32_t cleared = value & mask & lines;
        e.pr &= ~cleared;
        e.swier &= ~cleared;
        break;
    }
    default:
        noRegister("EXTI", offset, true);
        return;
    }
    // A new mask or pending bit can change which interrupt is due, so the core is told after each
    // accepted write.
    eventsChanged();
}

}  // namespace emu
