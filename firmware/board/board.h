// Board support interface: every hardware operation the firmware uses.
//
// The firmware calls nothing else. Two implementations exist and one is
// chosen at link time: the register-level chip layer (chip/) for the
// STM32L151, and the virtual board (virtual_board/) for the host.
// Names and init records follow the usual peripheral-library style so that
// the firmware reads like any STM32L1 project.
#pragma once

#include <stdint.h>

// ---------------------------------------------------------------- common
enum FunctionalState : uint8_t { DISABLE = 0, ENABLE = 1 };
enum FlagStatus : uint8_t { RESET = 0, SET = 1 };
typedef FlagStatus ITStatus;
enum BitAction : uint8_t { Bit_RESET = 0, Bit_SET = 1 };

// ---------------------------------------------------------------- GPIO
// The port register block is visible because the pulse handler reaches the
// output data register directly (a 16-bit read-modify-write of ODR).
struct GPIO_TypeDef {
    volatile uint32_t MODER;
    volatile uint16_t OTYPER;
    uint16_t reserved0;
    volatile uint32_t OSPEEDR;
    volatile uint32_t PUPDR;
    volatile uint16_t IDR;
    uint16_t reserved1;
    volatile uint16_t ODR;
    uint16_t reserved2;
    volatile uint16_t BSRRL;  // set half of BSRR
    volatile uint16_t BSRRH;  // reset half of BSRR
    volatile uint32_t LCKR;
    volatile uint32_t AFR[2];
};

extern GPIO_TypeDef* const GPIOA;
extern GPIO_TypeDef* const GPIOB;
extern GPIO_TypeDef* const GPIOC;

constexpr uint16_t GPIO_Pin_0 = 0x0001;
constexpr uint16_t GPIO_Pin_1 = 0x0002;
constexpr uint16_t GPIO_Pin_2 = 0x0004;
constexpr uint16_t GPIO_Pin_3 = 0x0008;
constexpr uint16_t GPIO_Pin_4 = 0x0010;
constexpr uint16_t GPIO_Pin_5 = 0x0020;
constexpr uint16_t GPIO_Pin_6 = 0x0040;
constexpr uint16_t GPIO_Pin_7 = 0x0080;
constexpr uint16_t GPIO_Pin_8 = 0x0100;
constexpr uint16_t GPIO_Pin_9 = 0x0200;
constexpr uint16_t GPIO_Pin_10 = 0x0400;
constexpr uint16_t GPIO_Pin_11 = 0x0800;
constexpr uint16_t GPIO_Pin_12 = 0x1000;
constexpr uint16_t GPIO_Pin_13 = 0x2000;
constexpr uint16_t GPIO_Pin_14 = 0x4000;
constexpr uint16_t GPIO_Pin_15 = 0x8000;

constexpr uint8_t GPIO_PinSource10 = 10;
constexpr uint8_t GPIO_PinSource11 = 11;
constexpr uint8_t GPIO_AF_USART3 = 7;

// Values are the register field encodings.
enum GPIOMode_TypeDef : uint8_t { GPIO_Mode_IN = 0, GPIO_Mode_OUT = 1, GPIO_Mode_AF = 2, GPIO_Mode_AN = 3 };
enum GPIOOType_TypeDef : uint8_t { GPIO_OType_PP = 0, GPIO_OType_OD = 1 };
enum GPIOSpeed_TypeDef : uint8_t {
    GPIO_Speed_400KHz = 0,
    GPIO_Speed_2MHz = 1,
    GPIO_Speed_10MHz = 2,
    GPIO_Speed_40MHz = 3
};
enum GPIOPuPd_TypeDef : uint8_t { GPIO_PuPd_NOPULL = 0, GPIO_PuPd_UP = 1, GPIO_PuPd_DOWN = 2 };

struct GPIO_InitTypeDef {
    uint16_t GPIO_Pin;  // mask of the pins to configure
    GPIOMode_TypeDef GPIO_Mode;
    GPIOSpeed_TypeDef GPIO_Speed;
    GPIOOType_TypeDef GPIO_OType;
    GPIOPuPd_TypeDef GPIO_PuPd;
};

// Mode and pull apply to every pin of the mask; speed and output type only
// to output and alternate-function pins.
void GPIO_Init(GPIO_TypeDef* port, const GPIO_InitTypeDef* init);
// One write to the set/reset register; never a read-modify-write.
void GPIO_SetBits(GPIO_TypeDef* port, uint16_t pins);
void GPIO_ResetBits(GPIO_TypeDef* port, uint16_t pins);
// Bit_SET when the pin is high, else Bit_RESET.
uint8_t GPIO_ReadInputDataBit(GPIO_TypeDef* port, uint16_t pin);
// The 16 input levels, bit n = pin n.
uint16_t GPIO_ReadInputData(GPIO_TypeDef* port);
void GPIO_PinAFConfig(GPIO_TypeDef* port, uint8_t pinSource, uint8_t alternateFunction);

// ---------------------------------------------------------------- RCC
constexpr uint32_t RCC_AHBPeriph_GPIOA = 0x00000001;
constexpr uint32_t RCC_AHBPeriph_GPIOB = 0x00000002;
constexpr uint32_t RCC_AHBPeriph_GPIOC = 0x00000004;
constexpr uint32_t RCC_APB1Periph_TIM4 = 0x00000004;
constexpr uint32_t RCC_APB1Periph_USART3 = 0x00040000;
constexpr uint32_t RCC_APB1Periph_PWR = 0x10000000;
constexpr uint32_t RCC_APB2Periph_SYSCFG = 0x00000001;
constexpr uint32_t RCC_APB2Periph_ADC1 = 0x00000200;
// Flag code: register 1 (CR), bit 1.
constexpr uint8_t RCC_FLAG_HSIRDY = 0x21;

void RCC_AHBPeriphClockCmd(uint32_t peripherals, FunctionalState state);
void RCC_APB1PeriphClockCmd(uint32_t peripherals, FunctionalState state);
void RCC_APB2PeriphClockCmd(uint32_t peripherals, FunctionalState state);
void RCC_HSICmd(FunctionalState state);
FlagStatus RCC_GetFlagStatus(uint8_t flag);

struct RCC_ClocksTypeDef {
    uint32_t SYSCLK_Frequency;
    uint32_t HCLK_Frequency;
    uint32_t PCLK1_Frequency;
    uint32_t PCLK2_Frequency;
};
// The frequencies of the clocks actually running, read back from RCC: on the
// 32 MHz PLL when the crystal started, else on the reset oscillator.
void RCC_GetClocksFreq(RCC_ClocksTypeDef* clocks);

// ---------------------------------------------------------------- TIM
struct TIM_TypeDef;  // register block, defined by each implementation
extern TIM_TypeDef* const TIM4;

constexpr uint16_t TIM_CounterMode_Up = 0x0000;
constexpr uint16_t TIM_CKD_DIV1 = 0x0000;
constexpr uint16_t TIM_IT_Update = 0x0001;

struct TIM_TimeBaseInitTypeDef {
    uint16_t TIM_Prescaler;
    uint16_t TIM_CounterMode;
    uint32_t TIM_Period;
    uint16_t TIM_ClockDivision;
};

// Defaults: prescaler 0, counting up, period 0xFFFF, no clock division.
void TIM_TimeBaseStructInit(TIM_TimeBaseInitTypeDef* init);
// Ends with an update event: the prescaler is loaded and the update flag set.
void TIM_TimeBaseInit(TIM_TypeDef* timer, const TIM_TimeBaseInitTypeDef* init);
void TIM_ITConfig(TIM_TypeDef* timer, uint16_t interrupts, FunctionalState state);
void TIM_Cmd(TIM_TypeDef* timer, FunctionalState state);
// SET only when the flag and its enable are both set.
ITStatus TIM_GetITStatus(TIM_TypeDef* timer, uint16_t interrupt);
// Clears that flag alone.
void TIM_ClearITPendingBit(TIM_TypeDef* timer, uint16_t interrupt);

// ---------------------------------------------------------------- SYSCFG, EXTI
constexpr uint8_t EXTI_PortSourceGPIOB = 0x01;
constexpr uint8_t EXTI_PinSource0 = 0x00;
constexpr uint32_t EXTI_Line0 = 0x00000001;

enum EXTIMode_TypeDef : uint8_t { EXTI_Mode_Interrupt = 0, EXTI_Mode_Event = 1 };
enum EXTITrigger_TypeDef : uint8_t {
    EXTI_Trigger_Rising = 0,
    EXTI_Trigger_Falling = 1,
    EXTI_Trigger_Rising_Falling = 2
};

struct EXTI_InitTypeDef {
    uint32_t EXTI_Line;
    EXTIMode_TypeDef EXTI_Mode;
    EXTITrigger_TypeDef EXTI_Trigger;
    FunctionalState EXTI_LineCmd;
};

void SYSCFG_EXTILineConfig(uint8_t portSource, uint8_t pinSource);
void EXTI_Init(const EXTI_InitTypeDef* init);
// The pending bit of the line.
ITStatus EXTI_GetITStatus(uint32_t line);
// Writes 1 to the pending bit.
void EXTI_ClearITPendingBit(uint32_t line);

// ---------------------------------------------------------------- NVIC
constexpr uint8_t EXTI0_IRQn = 6;
constexpr uint8_t TIM4_IRQn = 30;

struct NVIC_InitTypeDef {
    uint8_t NVIC_IRQChannel;
    uint8_t NVIC_IRQChannelPreemptionPriority;
    uint8_t NVIC_IRQChannelSubPriority;
    FunctionalState NVIC_IRQChannelCmd;
};

// Sets the priority and enables the channel; the grouping stays at reset.
void NVIC_Init(const NVIC_InitTypeDef* init);

// ---------------------------------------------------------------- USART
struct USART_TypeDef;
extern USART_TypeDef* const USART3;

constexpr uint16_t USART_WordLength_8b = 0x0000;
constexpr uint16_t USART_StopBits_1 = 0x0000;
constexpr uint16_t USART_Parity_No = 0x0000;
constexpr uint16_t USART_Mode_Rx = 0x0004;
constexpr uint16_t USART_Mode_Tx = 0x0008;
constexpr uint16_t USART_HardwareFlowControl_None = 0x0000;
constexpr uint16_t USART_FLAG_TC = 0x0040;

struct USART_InitTypeDef {
    uint32_t USART_BaudRate;
    uint16_t USART_WordLength;
    uint16_t USART_StopBits;
    uint16_t USART_Parity;
    uint16_t USART_Mode;
    uint16_t USART_HardwareFlowControl;
};

// The baud divisor is computed from the clock actually running.
void USART_Init(USART_TypeDef* usart, const USART_InitTypeDef* init);
void USART_Cmd(USART_TypeDef* usart, FunctionalState state);
void USART_SendData(USART_TypeDef* usart, uint16_t data);
FlagStatus USART_GetFlagStatus(USART_TypeDef* usart, uint16_t flag);

// ---------------------------------------------------------------- ADC
struct ADC_TypeDef;
extern ADC_TypeDef* const ADC1;

constexpr uint32_t ADC_Prescaler_Div4 = 0x00020000;
constexpr uint32_t ADC_Resolution_12b = 0x00000000;
constexpr uint32_t ADC_ExternalTrigConvEdge_None = 0x00000000;
constexpr uint32_t ADC_ExternalTrigConv_None = 0x00000000;
constexpr uint32_t ADC_DataAlign_Right = 0x00000000;
constexpr uint8_t ADC_Channel_18 = 18;
constexpr uint8_t ADC_SampleTime_96Cycles = 5;
constexpr uint16_t ADC_FLAG_EOC = 0x0002;
constexpr uint16_t ADC_FLAG_ADONS = 0x0040;

struct ADC_CommonInitTypeDef {
    uint32_t ADC_Prescaler;
};

struct ADC_InitTypeDef {
    uint32_t ADC_Resolution;
    FunctionalState ADC_ScanConvMode;
    FunctionalState ADC_ContinuousConvMode;
    uint32_t ADC_ExternalTrigConvEdge;
    uint32_t ADC_ExternalTrigConv;
    uint32_t ADC_DataAlign;
    uint8_t ADC_NbrOfConversion;
};

void ADC_CommonInit(const ADC_CommonInitTypeDef* init);
void ADC_Init(ADC_TypeDef* adc, const ADC_InitTypeDef* init);
void ADC_RegularChannelConfig(ADC_TypeDef* adc, uint8_t channel, uint8_t rank, uint8_t sampleTime);
void ADC_Cmd(ADC_TypeDef* adc, FunctionalState state);
// ADONS: the converter is on; EOC: a conversion has finished.
FlagStatus ADC_GetFlagStatus(ADC_TypeDef* adc, uint16_t flag);
void ADC_SoftwareStartConv(ADC_TypeDef* adc);
// The last result; reading it clears EOC.
uint16_t ADC_GetConversionValue(ADC_TypeDef* adc);

// ---------------------------------------------------------------- PWR
constexpr uint32_t PWR_WakeUpPin_1 = 0x00000100;

void PWR_WakeUpPinCmd(uint32_t wakeUpPin, FunctionalState state);
// Clears the wake-up flag, selects Standby for deep sleep, sets SLEEPDEEP and
// waits for an interrupt. Waking is a reset; it returns only when an
// interrupt was already pending at the wait.
void PWR_EnterSTANDBYMode(void);

// ---------------------------------------------------------------- waiting
// The one busy-wait: nCount iterations of a subtract and a branch.
void Delay(volatile uint32_t nCount);
// Called on every pass of a loop that only waits for an interrupt handler to
// change memory. Nothing on the chip; on the virtual board time moves on to
// the next event there, so that the interrupt can come.
void spinPoint(void);

// ---------------------------------------------------------------- handlers
// Implemented by the firmware, entered from the vector table (chip) or from
// the virtual board's interrupt delivery (host).
extern "C" void TIM4_IRQHandler(void);
extern "C" void EXTI0_IRQHandler(void);
