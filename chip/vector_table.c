// Exception vectors, placed at the start of flash by the linker script.
// Only the pulse input (EXTI line 0) and the tick (TIM4) are ever enabled;
// everything else, faults included, ends in Default_Handler.
#include <stdint.h>

typedef void (*Vector)(void);

extern uint32_t _estack[];  // end of the stack block, from the linker script

void Reset_Handler(void);
void EXTI0_IRQHandler(void);
void TIM4_IRQHandler(void);

// A fault or an unexpected interrupt stops here until the next reset.
void Default_Handler(void) {
    for (;;) {
    }
}

#define D Default_Handler

__attribute__((section(".isr_vector"), used)) const Vector g_pfnVectors[16 + 45] = {
    (Vector)_estack,  // initial stack pointer
    Reset_Handler,
    D,  // NMI
    D,  // hard fault
    D,  // memory-management fault
    D,  // bus fault
    D,  // usage fault
    0, 0, 0, 0,  // reserved
    D,  // SVC
    D,  // debug monitor
    0,  // reserved
    D,  // PendSV
    D,  // SysTick
    // Peripheral interrupts 0..44, five to a row.
    D, D, D, D, D,  // 0..4
    D, EXTI0_IRQHandler, D, D, D,  // 5..9
    D, D, D, D, D,  // 10..14
    D, D, D, D, D,  // 15..19
    D, D, D, D, D,  // 20..24
    D, D, D, D, D,  // 25..29
    TIM4_IRQHandler, D, D, D, D,  // 30..34
    D, D, D, D, D,  // 35..39
    D, D, D, D, D,  // 40..44
};
