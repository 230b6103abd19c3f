// Register blocks of the STM32L151 peripherals the chip layer drives, and
// the core's NVIC and SCB. Layouts follow the reference offsets; every
// block is reached through one pointer defined in register_map.cpp, which
// the host tests replace with plain memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "board/board.h"

struct TIM_TypeDef {
    volatile uint32_t CR1;    // 0x00
    volatile uint32_t CR2;    // 0x04
    volatile uint32_t SMCR;   // 0x08
    volatile uint32_t DIER;   // 0x0C
    volatile uint32_t SR;     // 0x10
    volatile uint32_t EGR;    // 0x14
    volatile uint32_t CCMR1;  // 0x18
    volatile uint32_t CCMR2;  // 0x1C
    volatile uint32_t CCER;   // 0x20
    volatile uint32_t CNT;    // 0x24
    volatile uint32_t PSC;    // 0x28
    volatile uint32_t ARR;    // 0x2C
};

struct USART_TypeDef {
    volatile uint32_t SR;   // 0x00
    volatile uint32_t DR;   // 0x04
    volatile uint32_t BRR;  // 0x08
    volatile uint32_t CR1;  // 0x0C
    volatile uint32_t CR2;  // 0x10
    volatile uint32_t CR3;  // 0x14
};

struct ADC_TypeDef {
    volatile uint32_t SR;        // 0x00
    volatile uint32_t CR1;       // 0x04
    volatile uint32_t CR2;       // 0x08
    volatile uint32_t SMPR[3];   // 0x0C SMPR1 (channels 20..29), SMPR2 (10..19), SMPR3 (0..9)
    volatile uint32_t JOFR[4];   // 0x18
    volatile uint32_t HTR;       // 0x28
    volatile uint32_t LTR;       // 0x2C
    volatile uint32_t SQR[5];    // 0x30 SQR1 .. SQR5 (SQR5 holds ranks 1..6)
    volatile uint32_t JSQR;      // 0x44
    volatile uint32_t JDR[4];    // 0x48
    volatile uint32_t DR;        // 0x58
};

struct ADC_Common_TypeDef {
    volatile uint32_t CSR;  // 0x00
    volatile uint32_t CCR;  // 0x04
};

struct RCC_TypeDef {
    volatile uint32_t CR;        // 0x00
    volatile uint32_t ICSCR;     // 0x04
    volatile uint32_t CFGR;      // 0x08
    volatile uint32_t CIR;       // 0x0C
    volatile uint32_t AHBRSTR;   // 0x10
    volatile uint32_t APB2RSTR;  // 0x14
    volatile uint32_t APB1RSTR;  // 0x18
    volatile uint32_t AHBENR;    // 0x1C
    volatile uint32_t APB2ENR;   // 0x20
    volatile uint32_t APB1ENR;   // 0x24
};

struct FLASH_TypeDef {
    volatile uint32_t ACR;  // 0x00
};

struct PWR_TypeDef {
    volatile uint32_t CR;   // 0x00
    volatile uint32_t CSR;  // 0x04
};

struct SYSCFG_TypeDef {
    volatile uint32_t MEMRMP;     // 0x00
    volatile uint32_t PMC;        // 0x04
    volatile uint32_t EXTICR[4];  // 0x08
};

struct EXTI_TypeDef {
    volatile uint32_t IMR;    // 0x00
    volatile uint32_t EMR;    // 0x04
    volatile uint32_t RTSR;   // 0x08
    volatile uint32_t FTSR;   // 0x0C
    volatile uint32_t SWIER;  // 0x10
    volatile uint32_t PR;     // 0x14
};

struct NVIC_TypeDef {
    volatile uint32_t ISER[8];  // 0x000
    uint32_t reserved0[24];
    volatile uint32_t ICER[8];  // 0x080
    uint32_t reserved1[24];
    volatile uint32_t ISPR[8];  // 0x100
    uint32_t reserved2[24];
    volatile uint32_t ICPR[8];  // 0x180
    uint32_t reserved3[24];
    volatile uint32_t IABR[8];  // 0x200
    uint32_t reserved4[56];
    volatile uint8_t IP[240];   // 0x300, one priority byte per IRQ
};

struct SCB_TypeDef {
    volatile uint32_t CPUID;  // 0x00
    volatile uint32_t ICSR;   // 0x04
    volatile uint32_t VTOR;   // 0x08
    volatile uint32_t AIRCR;  // 0x0C
    volatile uint32_t SCR;    // 0x10
};

static_assert(offsetof(TIM_TypeDef, ARR) == 0x2C, "TIM layout");
static_assert(offsetof(USART_TypeDef, CR3) == 0x14, "USART layout");
static_assert(offsetof(ADC_TypeDef, SQR) == 0x30 && offsetof(ADC_TypeDef, DR) == 0x58, "ADC layout");
static_assert(offsetof(RCC_TypeDef, APB1ENR) == 0x24, "RCC layout");
static_assert(offsetof(SYSCFG_TypeDef, EXTICR) == 0x08, "SYSCFG layout");
static_assert(offsetof(EXTI_TypeDef, PR) == 0x14, "EXTI layout");
static_assert(offsetof(NVIC_TypeDef, ICER) == 0x80 && offsetof(NVIC_TypeDef, IP) == 0x300, "NVIC layout");
static_assert(offsetof(SCB_TypeDef, SCR) == 0x10, "SCB layout");
static_assert(offsetof(GPIO_TypeDef, BSRRL) == 0x18 && offsetof(GPIO_TypeDef, AFR) == 0x20, "GPIO layout");

extern RCC_TypeDef* const RCC;
extern FLASH_TypeDef* const FLASH;
extern PWR_TypeDef* const PWR;
extern SYSCFG_TypeDef* const SYSCFG;
extern EXTI_TypeDef* const EXTI;
extern ADC_Common_TypeDef* const ADC_COMMON;
extern NVIC_TypeDef* const NVIC;
extern SCB_TypeDef* const SCB;

// Start of flash: where the vector table lives.
constexpr uint32_t kFlashBase = 0x08000000;
