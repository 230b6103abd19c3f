// The one place where the peripheral base addresses are named. The host
// tests link a replacement that points each block at plain memory.
#include "registers.h"

#define ORVANE_BLOCK(type, address) reinterpret_cast<type*>(static_cast<uintptr_t>(address))

GPIO_TypeDef* const GPIOA = ORVANE_BLOCK(GPIO_TypeDef, 0x40020000);
GPIO_TypeDef* const GPIOB = ORVANE_BLOCK(GPIO_TypeDef, 0x40020400);
GPIO_TypeDef* const GPIOC = ORVANE_BLOCK(GPIO_TypeDef, 0x40020800);
TIM_TypeDef* const TIM4 = ORVANE_BLOCK(TIM_TypeDef, 0x40000800);
USART_TypeDef* const USART3 = ORVANE_BLOCK(USART_TypeDef, 0x40004800);
ADC_TypeDef* const ADC1 = ORVANE_BLOCK(ADC_TypeDef, 0x40012400);
ADC_Common_TypeDef* const ADC_COMMON = ORVANE_BLOCK(ADC_Common_TypeDef, 0x40012700);
RCC_TypeDef* const RCC = ORVANE_BLOCK(RCC_TypeDef, 0x40023800);
FLASH_TypeDef* const FLASH = ORVANE_BLOCK(FLASH_TypeDef, 0x40023C00);
PWR_TypeDef* const PWR = ORVANE_BLOCK(PWR_TypeDef, 0x40007000);
SYSCFG_TypeDef* const SYSCFG = ORVANE_BLOCK(SYSCFG_TypeDef, 0x40010000);
EXTI_TypeDef* const EXTI = ORVANE_BLOCK(EXTI_TypeDef, 0x40010400);
NVIC_TypeDef* const NVIC = ORVANE_BLOCK(NVIC_TypeDef, 0xE000E100);
SCB_TypeDef* const SCB = ORVANE_BLOCK(SCB_TypeDef, 0xE000ED00);
