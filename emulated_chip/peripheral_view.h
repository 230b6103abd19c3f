// A debugger's view of the emulated chip's peripherals, by name, from their
// register tables: each register and field as it reads now, with none of
// the effects a read by the core has (a look at USART3 SR starts no clearing
// of TC, one at ADC1 DR leaves EOC set, one at RCC CR is no poll of the
// crystal). For a chip that exists: once emu::load or the peripheral bench
// made one.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace emu {

struct FieldView {
    std::string name;
    unsigned firstBit, width;
    std::string access;  // rw, r, w, rc_w0 (a flag cleared by writing 0), rc_w1, rs (set by writing 1), absent
    uint32_t value;
};

struct RegisterView {
    std::string name;
    uint32_t address;
    uint32_t resetValue;
    uint32_t value;
    std::vector<FieldView> fields;  // lowest bit first; bits of none are reserved
};

struct PeripheralView {
    std::string name;
    uint32_t base;
    bool clockOn;  // off, the core's accesses are faults (the view still reads the model)
    std::vector<RegisterView> registers;
};

// Every peripheral modelled, in address order.
std::vector<std::string> peripheralNames();
// Names match ignoring case, and "_" for a space ("adc_common"). An unknown
// one throws std::invalid_argument naming what there is.
PeripheralView viewPeripheral(const std::string& peripheral);
uint32_t peekRegister(const std::string& peripheral, const std::string& reg);
// One line per register (name, address, value, reset value), one per field below it.
std::string formatPeripheral(const PeripheralView& view);

}  // namespace emu
