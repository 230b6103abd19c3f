// Reset entry: give the C and C++ code its memory image, set the clock up,
// run the firmware.
#include <stdint.h>

// Bounds placed by the linker script.
extern uint32_t _sidata[];  // initial values of .data, in flash
extern uint32_t _sdata[];
extern uint32_t _edata[];
extern uint32_t _sbss[];
extern uint32_t _ebss[];

void SystemInit(void);
int main(void);

void Reset_Handler(void) {
    // The bounds of each pair belong to one region, which the linker lays out.
    const uint32_t* from = _sidata;
    // cppcheck-suppress comparePointers
    for (uint32_t* to = _sdata; to < _edata;) *to++ = *from++;
    // cppcheck-suppress comparePointers
    for (uint32_t* to = _sbss; to < _ebss;) *to++ = 0;
    SystemInit();
    main();
    // main never returns; should it, park here rather than run off the end.
    for (;;) {
    }
}
