// The converter as strict as the chip: it measures the battery on PB12 only
// while that pin is in analog mode.
#include <string>

#include "board/board.h"
#include "board/pin_map.h"
#include "power/battery.h"
#include "support/board_fixture.h"

namespace {

using Converter = BoardTest;

TEST_F(Converter, MeasuresPB12OnlyInAnalogMode)
{
    const struct {
        GPIOMode_TypeDef mode;
        const char* named;  // in the fault; nullptr: no fault
    } rows[] = {
        {GPIO_Mode_AN, nullptr},
        {GPIO_Mode_IN, "PB12 in input mode"},
        {GPIO_Mode_OUT, "PB12 in output mode"},
        {GPIO_Mode_AF, "PB12 in alternate function mode"},
    };
    initADC();
    vb::setBatteryMillivolts(3900);
    for (const auto& r : rows) {
        GPIO_InitTypeDef pin{batteryPin, r.mode, GPIO_Speed_400KHz, GPIO_OType_PP, GPIO_PuPd_NOPULL};
        GPIO_Init(GPIOB, &pin);
        uint16_t mv = batVoltage();
        std::vector<std::string> faults = vb::takeFaults();
        if (r.named == nullptr) {
            EXPECT_TRUE(faults.empty()) << faults.front();
            EXPECT_EQ(mv, 3899);
            continue;
        }
        ASSERT_EQ(faults.size(), 16u) << r.named << ": one fault for each conversion";
        EXPECT_NE(faults[0].find(r.named), std::string::npos) << faults[0];
        EXPECT_NE(mv, 3899) << r.named << ": measured as if analog";
    }
}

}  // namespace
