// The display link as strict as the chip: bytes reach the display only
// while PB10 is routed to the USART (alternate function 7); each one sent
// otherwise is a fault.
#include <string>

#include "board/board.h"
#include "board/pin_map.h"
#include "display/commands.h"
#include "display/link.h"
#include "support/board_fixture.h"

namespace {

using LinkPin = BoardTest;

TEST_F(LinkPin, BytesLeaveOnlyThroughPB10OnAlternateFunction7)
{
    const struct {
        GPIOMode_TypeDef mode;
        uint8_t function;
        bool reaches;
    } rows[] = {
        {GPIO_Mode_AF, GPIO_AF_USART3, true},
        {GPIO_Mode_AF, 0, false},
        {GPIO_Mode_OUT, GPIO_AF_USART3, false},
        {GPIO_Mode_IN, GPIO_AF_USART3, false},
        {GPIO_Mode_AN, GPIO_AF_USART3, false},
    };
    SetupUSART();
    char scratch[commandBufferSize];
    for (const auto& r : rows) {
        GPIO_PinAFConfig(GPIOB, GPIO_PinSource10, r.function);
        GPIO_InitTypeDef pin{displayTxPin, r.mode, GPIO_Speed_40MHz, GPIO_OType_PP, GPIO_PuPd_NOPULL};
        GPIO_Init(GPIOB, &pin);
        sendWhole(scratch, cmdRest, 7);
        std::vector<std::string> faults = vb::takeFaults();
        if (r.reaches) {
            EXPECT_TRUE(faults.empty()) << faults.front();
            continue;
        }
        ASSERT_EQ(faults.size(), 7u) << "one for each byte; mode " << int(r.mode) << ", function " << int(r.function);
        EXPECT_NE(faults[0].find("PB10 not on alternate function 7"), std::string::npos) << faults[0];
    }
}

}  // namespace
