// Ports A, B and C: modes, pulls and latches as the firmware sets them;
// inputs as the outside world drives them; output changes recorded.
#include <stddef.h>

#include <stdexcept>

#include "virtual_board/board_state.h"

namespace vb::detail {

static const char* const portNames[3] = {"GPIOA", "GPIOB", "GPIOC"};

[[noreturn]] __attribute__((noinline, cold)) static void notAPort()
{
    throw std::logic_error("not a port of this board");
}

Port& portOf(const GPIO_TypeDef* regs)
{
    // Port B first: the pulse handler's port.
    if (regs == &chip.ports[1].regs) {
        return chip.ports[1];
    }
    if (regs == &chip.ports[0].regs) {
        return chip.ports[0];
    }
    if (regs != &chip.ports[2].regs) {
        notAPort();
    }
    return chip.ports[2];
}

// By address, not by name: where the port is known, as in the unrolled look
// at every port, the test then costs nothing.
static inline bool isPortB(const Port& port)
{
    return &port == &chip.ports[1];
}

// One bit a pin: the pins whose 2-bit field in `reg` equals `value`.
static uint16_t pinsWithField(uint32_t reg, uint32_t value)
{
    uint32_t lo = value & 1u ? reg : ~reg;
    uint32_t hi = value & 2u ? reg >> 1 : ~(reg >> 1);
    uint32_t x = lo & hi & 0x55555555u;
    x = (x | (x >> 1)) & 0x33333333u;
    x = (x | (x >> 2)) & 0x0F0F0F0Fu;
    x = (x | (x >> 4)) & 0x00FF00FFu;
    x = (x | (x >> 8)) & 0x0000FFFFu;
    return static_cast<uint16_t>(x);
}

// What the world outside the chip drives onto the port's pins: `driven` has
// a bit for each pin it drives, `high` for each it drives high.
struct Outside {
    uint16_t driven;
    uint16_t high;
};

static Outside outsideLevels(const Port& port)
{
    if (port.name != 'B') {
        return {0, 0};
    }
    Outside o{0, 0};
    if (world.detector.lineLow) {
        o.driven |= 1u << 0;
    }
    o.driven |= 1u << 1;
    if (world.switchOn) {
        o.high |= 1u << 1;
    }
    for (int key = 0; key < 5; key++) {
        if (world.keysDown[key]) {
            o.driven = static_cast<uint16_t>(o.driven | (1u << (5 + key)));
        }
    }
    // The status line, read against its bias pin PB14.
    o.driven |= 1u << 13;
    bool statusHigh = world.charger == Charger::Finished ||
                      (world.charger == Charger::Charging && drivenLevel(port, 14) != 0);
    if (statusHigh) {
        o.high |= 1u << 13;
    }
    return o;
}

bool readPin(const Port& port, int pin)
{
    return (port.levels >> pin) & 1u;
}

__attribute__((noinline)) static void reportEdges(const Port& port, uint16_t changed)
{
    for (; changed != 0; changed = static_cast<uint16_t>(changed & (changed - 1))) {
        int pin = __builtin_ctz(changed);
        Edge edge{now, port.name, static_cast<uint8_t>(pin), drivenLevel(port, pin)};
        if (record.pinListener) {
            record.pinListener(edge);
        }
        if (record.edgesOn) {
            record.edges.push_back(edge);
        }
    }
}

// Records the change of what each pin in `changed` drives, lowest first.
static inline void drivenChanged(const Port& port, uint16_t changed)
{
    if (isPortB(port) && (changed & (1u << 3))) {
        record.beeperChanges++;
    }
    if (changed != 0 && (record.pinListener || record.edgesOn)) {
        reportEdges(port, changed);
    }
}

void updatePins(Port& port)
{
    catchUpPulseLine();
    port.seenOdr = port.regs.ODR;
    uint16_t outputs = chip.inStandby ? 0 : pinsWithField(port.regs.MODER, GPIO_Mode_OUT);
    uint16_t odr = port.regs.ODR;
    // A high open-drain output drives nothing.
    uint16_t drivenHigh = static_cast<uint16_t>(outputs & odr & ~port.regs.OTYPER);
    uint16_t driven = static_cast<uint16_t>(drivenHigh | (outputs & ~odr));
    uint16_t changed = static_cast<uint16_t>((driven ^ port.drivenPins) | (drivenHigh ^ port.drivenHighPins));
    port.drivenPins = driven;
    port.drivenHighPins = drivenHigh;
    port.pushPullOutputs = static_cast<uint16_t>(outputs & ~port.regs.OTYPER);
    drivenChanged(port, changed);
    // A pin reads what the chip drives, else what the outside drives, else
    // its pull; in analog mode its input buffer is off and it reads 0.
    Outside outside = outsideLevels(port);
    if (record.probeListener && isPortB(port)) {
        probe(now, Probe::ChargerStatus, (outside.high >> 13) & 1u);
        probe(now, Probe::BatterySense, (pinsWithField(port.regs.MODER, GPIO_Mode_AN) >> 12) & 1u);
    }
    uint16_t pulledUp = pinsWithField(port.regs.PUPDR, GPIO_PuPd_UP);
    uint32_t levels = (driven & drivenHigh) | (~driven & outside.driven & outside.high) |
                      (~driven & ~outside.driven & pulledUp);
    levels &= ~uint32_t(pinsWithField(port.regs.MODER, GPIO_Mode_AN));
    port.levels = static_cast<uint16_t>(levels);
    line0Changed();
}

// Each write of the output register (a click on every counted pulse) and
// each change of the pulse line, without the whole port's look: only the
// pins that can follow. Anything else takes updatePins.
void outputsWritten(Port& port)
{
    uint16_t changed = static_cast<uint16_t>(port.regs.ODR ^ port.seenOdr);
    // Pin 0 feeds EXTI line 0; PB14 biases the charger's status line on PB13.
    uint16_t others = isPortB(port) ? uint16_t(1u | (1u << 14)) : uint16_t(1u);
    if ((changed & ~port.pushPullOutputs) || (changed & others)) {
        updatePins(port);
        return;
    }
    // A push-pull output reads what it drives, and drives its latch.
    port.seenOdr = port.regs.ODR;
    port.drivenHighPins ^= changed;
    port.levels ^= changed;
    drivenChanged(port, changed);
}

void syncPortsWritten()
{
    for (Port& p : chip.ports) {
        if (p.regs.ODR != p.seenOdr) {
            outputsWritten(p);
        }
    }
}

void pulseLineChanged()
{
    Port& b = chip.ports[1];
    if (b.regs.ODR != b.seenOdr || chip.inStandby) {
        updatePins(b);
        return;
    }
    uint16_t level;
    if (b.drivenPins & 1u) {
        level = b.drivenHighPins & 1u;
    } else if ((b.regs.MODER & 3u) == GPIO_Mode_AN || world.detector.lineLow) {
        level = 0;
    } else {
        level = (b.regs.PUPDR & 3u) == GPIO_PuPd_UP;
    }
    b.levels = static_cast<uint16_t>((b.levels & ~1u) | level);
    if (chip.extiPortOfLine0 == 1) {
        line0Reads(level != 0);
    } else {
        line0Changed();
    }
}

void resetPorts()
{
    const uint32_t moder[3] = {0xA8000000u, 0x00000280u, 0};
    const uint32_t ospeedr[3] = {0, 0x000000C0u, 0};
    const uint32_t pupdr[3] = {0x64000000u, 0x00000100u, 0};
    for (int i = 0; i < 3; i++) {
        Port& p = chip.ports[i];
        p.regs = GPIO_TypeDef{};
        p.regs.MODER = moder[i];
        p.regs.OSPEEDR = ospeedr[i];
        p.regs.PUPDR = pupdr[i];
        p.name = static_cast<char>('A' + i);
        p.seenOdr = 0;
        p.drivenPins = 0;
        p.drivenHighPins = 0;
        p.pushPullOutputs = 0;
        updatePins(p);
    }
}

__attribute__((noinline, cold)) static void portClockOff(int index, const char* what)
{
    fault(std::string(what) + " on " + portNames[index] + " with its clock off");
}

static bool portClockOn(const Port& port, const char* what)
{
    int index = port.name - 'A';
    if (chip.ahbenr & (1u << index)) {
        return true;
    }
    portClockOff(index, what);
    return false;
}

}  // namespace vb::detail

using namespace vb::detail;

GPIO_TypeDef* const GPIOA = &chip.ports[0].regs;
GPIO_TypeDef* const GPIOB = &chip.ports[1].regs;
GPIO_TypeDef* const GPIOC = &chip.ports[2].regs;

void GPIO_Init(GPIO_TypeDef* regs, const GPIO_InitTypeDef* init)
{
    boardOp();
    Port& port = portOf(regs);
    if (!portClockOn(port, "GPIO_Init")) {
        return;
    }
    for (int pin = 0; pin < 16; pin++) {
        if (!((init->GPIO_Pin >> pin) & 1u)) {
            continue;
        }
        uint32_t shift = 2 * pin;
        regs->MODER = (regs->MODER & ~(3u << shift)) | (uint32_t(init->GPIO_Mode) << shift);
        regs->PUPDR = (regs->PUPDR & ~(3u << shift)) | (uint32_t(init->GPIO_PuPd) << shift);
        if (init->GPIO_Mode == GPIO_Mode_OUT || init->GPIO_Mode == GPIO_Mode_AF) {
            regs->OSPEEDR = (regs->OSPEEDR & ~(3u << shift)) | (uint32_t(init->GPIO_Speed) << shift);
            regs->OTYPER = static_cast<uint16_t>((regs->OTYPER & ~(1u << pin)) | (uint32_t(init->GPIO_OType) << pin));
        }
    }
    updatePins(port);
}

void GPIO_SetBits(GPIO_TypeDef* regs, uint16_t pins)
{
    boardOp();
    Port& port = portOf(regs);
    if (portClockOn(port, "GPIO_SetBits")) {
        regs->ODR = static_cast<uint16_t>(regs->ODR | pins);
        outputsWritten(port);
    }
}

void GPIO_ResetBits(GPIO_TypeDef* regs, uint16_t pins)
{
    boardOp();
    Port& port = portOf(regs);
    if (portClockOn(port, "GPIO_ResetBits")) {
        regs->ODR = static_cast<uint16_t>(regs->ODR & ~pins);
        outputsWritten(port);
    }
}

uint16_t GPIO_ReadInputData(GPIO_TypeDef* regs)
{
    boardOp();
    Port& port = portOf(regs);
    if (!portClockOn(port, "GPIO_ReadInputData")) {
        return 0;
    }
    catchUpPulseLine();
    regs->IDR = port.levels;
    return port.levels;
}

uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* regs, uint16_t pin)
{
    boardOp();
    Port& port = portOf(regs);
    if (!portClockOn(port, "GPIO_ReadInputDataBit")) {
        return Bit_RESET;
    }
    if (pin == 0 || (pin & (pin - 1)) != 0) {
        fault("GPIO_ReadInputDataBit with a mask of several pins");
        return Bit_RESET;
    }
    catchUpPulseLine();
    return (port.levels & pin) ? Bit_SET : Bit_RESET;
}

void GPIO_PinAFConfig(GPIO_TypeDef* regs, uint8_t pinSource, uint8_t alternateFunction)
{
    boardOp();
    Port& port = portOf(regs);
    if (!portClockOn(port, "GPIO_PinAFConfig")) {
        return;
    }
    uint32_t shift = (pinSource & 7u) * 4;
    volatile uint32_t& afr = regs->AFR[pinSource >> 3];
    afr = (afr & ~(0xFu << shift)) | (uint32_t(alternateFunction & 0xF) << shift);
}

bool vb::pinLevel(char port, uint8_t pin)
{
    catchUpPulseLine();
    return readPin(chip.ports[port - 'A'], pin);
}

vb::PortConfig vb::portConfig(char port)
{
    const GPIO_TypeDef& r = chip.ports[port - 'A'].regs;
    return {r.MODER, r.OTYPER, r.OSPEEDR, r.PUPDR, r.ODR, {r.AFR[0], r.AFR[1]}};
}
