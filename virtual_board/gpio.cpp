// Ports A, B and C: modes, pulls and latches as the firmware sets them;
// inputs as the outside world drives them; output changes recorded.
#include <stdexcept>

#include "virtual_board/board_state.h"

namespace vb::detail {

static const char* const portNames[3] = {"GPIOA", "GPIOB", "GPIOC"};

Port& portOf(const GPIO_TypeDef* regs)
{
    for (Port& p : chip.ports) {
        if (&p.regs == regs) {
            return p;
        }
    }
    throw std::logic_error("not a port of this board");
}

static uint32_t field2(uint32_t reg, int pin)
{
    return (reg >> (2 * pin)) & 3u;
}

// What the world outside the chip drives onto a pin: 0, 1, or -1 (nothing).
static int8_t outsideLevel(char port, int pin)
{
    if (port == 'B') {
        if (pin == 0) {
            return world.detector.lineLow ? 0 : -1;
        }
        if (pin == 1) {
            return world.switchOn ? 1 : 0;
        }
        if (pin >= 5 && pin <= 9) {
            return world.keysDown[pin - 5] ? 0 : -1;
        }
        if (pin == 13) {
            // The status line, read against its bias pin PB14.
            switch (world.charger) {
            case Charger::NotCharging:
                return 0;
            case Charger::Finished:
                return 1;
            case Charger::Charging:
                return chip.ports[1].driven[14] == 0 ? 0 : 1;
            }
        }
    }
    return -1;
}

static bool pinReads(const Port& port, int pin)
{
    uint32_t mode = field2(port.regs.MODER, pin);
    if (mode == GPIO_Mode_AN) {
        return false;  // the input buffer is off in analog mode
    }
    if (port.driven[pin] >= 0) {
        return port.driven[pin] == 1;
    }
    int8_t outside = outsideLevel(port.name, pin);
    if (outside >= 0) {
        return outside == 1;
    }
    return field2(port.regs.PUPDR, pin) == GPIO_PuPd_UP;
}

bool readPin(const Port& port, int pin)
{
    return (port.levels >> pin) & 1u;
}

void updatePins(Port& port)
{
    port.seenOdr = port.regs.ODR;
    for (int pin = 0; pin < 16; pin++) {
        int8_t level = -1;
        if (!chip.inStandby && field2(port.regs.MODER, pin) == GPIO_Mode_OUT) {
            bool high = (port.regs.ODR >> pin) & 1u;
            bool openDrain = (port.regs.OTYPER >> pin) & 1u;
            level = high ? (openDrain ? -1 : 1) : 0;
        }
        if (level != port.driven[pin]) {
            port.driven[pin] = level;
            if (port.name == 'B' && pin == 3) {
                record.beeperChanges++;
            }
            Edge edge{now, port.name, static_cast<uint8_t>(pin), level};
            if (record.pinListener) {
                record.pinListener(edge);
            }
            if (record.edgesOn) {
                record.edges.push_back(edge);
            }
        }
    }
    uint16_t levels = 0;
    for (int pin = 0; pin < 16; pin++) {
        levels = static_cast<uint16_t>(levels | (pinReads(port, pin) << pin));
    }
    port.levels = levels;
    line0Changed();
}

void syncPorts()
{
    for (Port& p : chip.ports) {
        if (p.regs.ODR != p.seenOdr) {
            updatePins(p);
        }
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
        for (int8_t& d : p.driven) {
            d = -1;
        }
        updatePins(p);
    }
}

static bool portClockOn(const Port& port, const char* what)
{
    int index = port.name - 'A';
    if (chip.ahbenr & (1u << index)) {
        return true;
    }
    fault(std::string(what) + " on " + portNames[index] + " with its clock off");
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
        updatePins(port);
    }
}

void GPIO_ResetBits(GPIO_TypeDef* regs, uint16_t pins)
{
    boardOp();
    Port& port = portOf(regs);
    if (portClockOn(port, "GPIO_ResetBits")) {
        regs->ODR = static_cast<uint16_t>(regs->ODR & ~pins);
        updatePins(port);
    }
}

uint16_t GPIO_ReadInputData(GPIO_TypeDef* regs)
{
    boardOp();
    Port& port = portOf(regs);
    if (!portClockOn(port, "GPIO_ReadInputData")) {
        return 0;
    }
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
    return readPin(chip.ports[port - 'A'], pin);
}

vb::PortConfig vb::portConfig(char port)
{
    const GPIO_TypeDef& r = chip.ports[port - 'A'].regs;
    return {r.MODER, r.OTYPER, r.OSPEEDR, r.PUPDR, r.ODR, {r.AFR[0], r.AFR[1]}};
}
