/*
 * Gives every register-block pointer real memory to point at, so code that writes through GPIOB or
 * RCC runs on the host and leaves values a test can read. A test calls resetRegisters first, since
 * the blocks, the call counter and the hook are shared by all tests in the program.
 */
#include "fake_registers.h"

#include <cstring>

#include "core_instructions.h"

namespace {
GPIO_TypeDef gpioA, gpioB, gpioC;
TIM_TypeDef tim4;
USART_TypeDef usart3;
ADC_TypeDef adc1;
ADC_Common_TypeDef adcCommon;
RCC_TypeDef rcc;
FLASH_TypeDef flashInterface;
PWR_TypeDef pwr;
SYSCFG_TypeDef syscfg;
EXTI_TypeDef exti;
NVIC_TypeDef nvic;
SCB_TypeDef scb;

template <typename Block>
void clear(Block& block) {
    // Casts volatile away because memset takes a plain void pointer.
    std::memset(const_cast<void*>(static_cast<volatile void*>(&block)), 0, sizeof block);
}
}  // namespace

GPIO_TypeDef* const GPIOA = &gpioA;
GPIO_TypeDef* const GPIOB = &gpioB;
GPIO_TypeDef* const GPIOC = &gpioC;
TIM_TypeDef* const TIM4 = &tim4;
USART_TypeDef* const USART3 = &usart3;
ADC_TypeDef* const ADC1 = &adc1;
ADC_Common_TypeDef* const ADC_COMMON = &adcCommon;
RCC_TypeDef* const RCC = &rcc;
FLASH_TypeDef* const FLASH = &flashInterface;
PWR_TypeDef* const PWR = &pwr;
SYSCFG_TypeDef* const SYSCFG = &syscfg;
EXTI_TypeDef* const EXTI = &exti;
NVIC_TypeDef* const NVIC = &nvic;
SCB_TypeDef* const SCB = &scb;

namespace fake {

int waitForInterruptCalls = 0;
std::function<void()> onWaitForInterrupt;

void resetRegisters() {
    clear(gpioA), clear(gpioB), clear(gpioC), clear(tim4), clear(usart3), clear(adc1);
    clear(adcCommon), clear(rcc), clear(flashInterface), clear(pwr), clear(syscfg);
    clear(exti), clear(nvic), clear(scb);
    // The non-zero reset values must come after the clears, which would wipe them.
    gpioA.MODER = 0xA8000000;
    gpioA.PUPDR = 0x64000000;
    gpioB.MODER = 0x00000280;
    gpioB.OSPEEDR = 0x000000C0;
    gpioB.PUPDR = 0x00000100;
    rcc.CR = 0x00000300;
    rcc.ICSCR = 0x0000B000;
    rcc.AHBENR = 0x00008000;
    pwr.CR = 0x00001000;
    pwr.CSR = 0x00000008;
    scb.AIRCR = 0xFA050000;  // reads back the vector key's complement; PRIGROUP 0
    waitForInterruptCalls = 0;
    // A hook may hold references to a finished test's locals, so it must not outlive the reset.
    onWaitForInterrupt = nullptr;
}

}  // namespace fake

void waitForInterrupt() {
    ++fake::waitForInterruptCalls;
    // Calling an empty std::function throws, hence the check.
    if (fake::onWaitForInterrupt) fake::onWaitForInterrupt();
}
