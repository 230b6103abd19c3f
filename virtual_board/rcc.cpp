// Clock enables of the peripherals and the internal 16 MHz oscillator.
#include "virtual_board/board_state.h"
#include "virtual_board/costs.h"

namespace vb::detail {

// Kept out of line and marked cold, so building the message stays out of the callers' usual path.
__attribute__((noinline, cold)) void clockOff(const char* what)
{
    fault(std::string(what) + " with its clock off");
}

// The oscillator's ready time counts as an event only while it is on and that time still lies
// ahead; from the ready cycle itself onwards the answer is kNever.
Cycles rccNextEvent()
{
    return chip.hsiOn && chip.hsiReadyAt > now ? chip.hsiReadyAt : kNever;
}

}  // namespace vb::detail

using namespace vb::detail;

static void setBits(uint32_t& enr, uint32_t bits, FunctionalState state)
{
    enr = state == ENABLE ? (enr | bits) : (enr & ~bits);
}

void RCC_AHBPeriphClockCmd(uint32_t peripherals, FunctionalState state)
{
    boardOp();
    setBits(chip.ahbenr, peripherals, state);
}

void RCC_APB1PeriphClockCmd(uint32_t peripherals, FunctionalState state)
{
    boardOp();
    setBits(chip.apb1enr, peripherals, state);
}

void RCC_APB2PeriphClockCmd(uint32_t peripherals, FunctionalState state)
{
    boardOp();
    setBits(chip.apb2enr, peripherals, state);
}

void RCC_HSICmd(FunctionalState state)
{
    boardOp();
    // Enabling an oscillator that is already on must not restart its start-up, so the earlier
    // ready time stands.
    if (state == ENABLE && !chip.hsiOn) {
        chip.hsiOn = true;
        chip.hsiReadyAt = now + vb::kHsiStartupCycles;
        eventsChanged();
    } else if (state == DISABLE) {
        // hsiReadyAt keeps its old value; its readers test hsiOn first.
        chip.hsiOn = false;
        eventsChanged();
    }
}

FlagStatus RCC_GetFlagStatus(uint8_t flag)
{
    boardOp();
    if (flag != RCC_FLAG_HSIRDY) {
        fault("RCC_GetFlagStatus with a flag this board does not model");
        return RESET;
    }
    if (chip.hsiOn && now >= chip.hsiReadyAt) {
        return SET;
    }
    // A firmware loop polling this flag moves from event to event. This call still answers RESET
    // even if the ready time has now come; the next poll sees it.
    advanceToNextEvent();
    return RESET;
}

void RCC_GetClocksFreq(RCC_ClocksTypeDef* clocks)
{
    boardOp();
    // The start-up leaves AHB, APB1 and APB2 undivided.
    clocks->SYSCLK_Frequency = chip.coreHz;
    clocks->HCLK_Frequency = chip.coreHz;
    clocks->PCLK1_Frequency = chip.coreHz;
    clocks->PCLK2_Frequency = chip.coreHz;
}
