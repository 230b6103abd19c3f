// The battery gauge (voltage from the converter, percentage, meter colour)
// and the charger's current select and three-state status line.
#include <ostream>

#include "board/board.h"
#include "board/busy_waits.h"
#include "keys_power/key_script.h"
#include "power/battery.h"
#include "power/charger.h"
#include "power/rails.h"
#include "virtual_board/costs.h"

namespace {

// ------------------------------------------------------------ batPercent

TEST(BatPercent, ThreeThousandThreeHundredIsEmptySevenMillivoltsAPercent)
{
    const struct {
        uint16_t mv;
        uint8_t percent;
    } rows[] = {
        {0, 0},    {3299, 0},  {3300, 0},  {3306, 0},    {3307, 1},   {3313, 1},   {3314, 2},
        {3650, 50}, {3999, 99}, {4000, 100}, {4006, 100}, {4199, 100}, {65535, 100},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(batPercent(r.mv), r.percent) << r.mv << " mV";
    }
}

// ------------------------------------------------------------ batVoltage

struct VoltageRow {
    uint16_t batteryMv;  // what the board's battery gives
    uint16_t counts;     // the average the converter then delivers
    uint16_t measuredMv;
    uint8_t percent;
};

std::ostream& operator<<(std::ostream& os, const VoltageRow& r)
{
    return os << r.batteryMv << " mV";
}

// The board turns mV into round(mV / 1.14) counts; each row names the
// average it gives. 1.14 as a double lies just below 1.14, so 100 counts
// read 113 mV.
const VoltageRow voltageRows[] = {
    {0, 0, 0, 0},
    {114, 100, 113, 0},
    {3300, 2895, 3300, 0},
    {3301, 2896, 3301, 0},
    {3307, 2901, 3307, 1},
    {3999, 3508, 3999, 99},
    {4000, 3509, 4000, 100},
    {4200, 3684, 4199, 100},
    {4668, 4095, 4668, 100},
    {5000, 4095, 4668, 100},  // beyond full scale
};

class BatVoltage : public BoardTest, public ::testing::WithParamInterface<VoltageRow> {};

TEST_P(BatVoltage, SixteenConversionsTimesOnePointOneFour)
{
    const VoltageRow& r = GetParam();
    initADC();
    vb::setBatteryMillivolts(r.batteryMv);
    uint16_t mv = batVoltage();
    EXPECT_EQ(mv, r.measuredMv) << "average " << r.counts;
    EXPECT_EQ(batPercent(mv), r.percent);
}

INSTANTIATE_TEST_SUITE_P(Averages, BatVoltage, ::testing::ValuesIn(voltageRows),
                         [](const ::testing::TestParamInfo<VoltageRow>& info) {
                             return "Battery" + std::to_string(info.param.batteryMv) + "mV";
                         });

TEST_F(BatVoltage, WaitsForEachOfTheSixteenConversionsAndNoLonger)
{
    initADC();
    vb::Cycles start = vb::now();
    batVoltage();
    // 96 sampling and 12 conversion clocks at 4 MHz, sixteen times; besides
    // them only the start, the polls and the read of each conversion. The
    // next longer sample time (192 clocks) or a slower converter clock would
    // take far more than that.
    const vb::Cycles conversion = (96 + 12) * 8;
    vb::Cycles took = vb::now() - start;
    EXPECT_GE(took, 16 * conversion);
    EXPECT_LE(took, 16 * (conversion + 4 * vb::kBoardOpCycles));
}

// The gauge step of every cycle, the menu open or not, follows the battery.
using Gauge = KeyScript;

TEST_F(Gauge, EveryCycleSendsTheLevelThenTheColour)
{
    uint32_t n = 0;
    for (const VoltageRow& r : voltageRows) {
        uint16_t mv = r.batteryMv;
        if (n == 0) {
            vb::setBatteryMillivolts(mv);
        } else {
            afterCycle(n, [mv] { vb::setBatteryMillivolts(mv); });
        }
        n++;
    }
    afterCycle(3, tap(vb::Key::Menu));
    runCycles(n);

    std::vector<std::vector<std::string>> cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), n);
    for (uint32_t k = 0; k < n; k++) {
        std::vector<std::string> own;  // without the menu's commands before it
        for (const std::string& c : cycles[k]) {
            if (!isKeyCommand(c)) {
                own.push_back(c);
            }
        }
        ASSERT_GE(own.size(), 2u);
        EXPECT_EQ(own[0], "batmeter.val=" + std::to_string(voltageRows[k].percent)) << "cycle " << k + 1;
        EXPECT_EQ(own[1], "batmeter.bco=65535") << "cycle " << k + 1;
    }
}

// ------------------------------------------------------------ charger

class Charger : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        initPowerCtl();  // port clocks, PB13 as an input
    }

    static uint32_t modeOf(char port, int pin) { return (vb::portConfig(port).moder >> (2 * pin)) & 3u; }

    // PB14 as getChargeState leaves it: a push-pull output at low level.
    static void expectBiasPinLow()
    {
        vb::PortConfig b = vb::portConfig('B');
        EXPECT_EQ((b.moder >> 28) & 3u, uint32_t(GPIO_Mode_OUT));
        EXPECT_EQ((b.otyper >> 14) & 1u, 0u) << "push-pull";
        EXPECT_EQ((b.pupdr >> 28) & 3u, uint32_t(GPIO_PuPd_NOPULL));
        EXPECT_EQ((b.ospeedr >> 28) & 3u, uint32_t(GPIO_Speed_400KHz));
        EXPECT_EQ((b.odr >> 14) & 1u, 0u);
        EXPECT_EQ(edgesOf('B', 14).back().level, 0);
    }
};

TEST_F(Charger, StatusLineReadFreeAndPulledGivesTheState)
{
    const struct {
        vb::Charger line;
        tChgState state;
    } rows[] = {
        {vb::Charger::NotCharging, NOCHG},  // low either way
        {vb::Charger::Charging, CHG},       // high only while left free
        {vb::Charger::Finished, CHGEND},    // high against the pull
        {vb::Charger::Charging, CHG},       // a second call first releases PB14
        {vb::Charger::NotCharging, NOCHG},
    };
    for (const auto& r : rows) {
        vb::setCharger(r.line);
        EXPECT_EQ(getChargeState(), r.state) << int(r.line);
        expectBiasPinLow();
    }
}

// Low while free, high once pulled: the line changes between the two reads
// (the charge ends just then). Such a reading also counts as finished.
TEST_F(Charger, LowFreeHighPulledCountsAsFinished)
{
    vb::setCharger(vb::Charger::NotCharging);
    // The free read ends two operations and the settle wait into the call;
    // the change falls inside the reconfiguration of PB14 that follows.
    vb::Cycles freeRead = vb::now() + 2 * vb::kBoardOpCycles + chargerSettleWait * vb::kDelayIterationCycles;
    vb::at(freeRead + vb::kBoardOpCycles / 2, [] { vb::setCharger(vb::Charger::Finished); });
    EXPECT_EQ(getChargeState(), CHGEND);
    expectBiasPinLow();
}

TEST_F(Charger, ChargeCurrentSelect)
{
    const struct {
        tSwitch current;
        uint32_t mode;
        int level;  // what PC13 drives: 0, 1, -1 for nothing
    } steps[] = {
        {HI, GPIO_Mode_OUT, 0},
        {LO, GPIO_Mode_AN, -1},  // stops driving and floats
        {ON, GPIO_Mode_AN, -1},  // ON changes nothing
        {OFF, GPIO_Mode_OUT, 1},
        {ON, GPIO_Mode_OUT, 1},
        {static_cast<tSwitch>(7), GPIO_Mode_OUT, 1},
        {HI, GPIO_Mode_OUT, 0},
    };
    for (const auto& s : steps) {
        chgCtl(s.current);
        EXPECT_EQ(modeOf('C', 13), s.mode) << "after " << int(s.current);
        std::vector<vb::Edge> pc13 = edgesOf('C', 13);
        int level = pc13.empty() ? -1 : pc13.back().level;
        EXPECT_EQ(level, s.level) << "after " << int(s.current);
        if (s.mode == GPIO_Mode_OUT) {
            vb::PortConfig c = vb::portConfig('C');
            EXPECT_EQ((c.otyper >> 13) & 1u, 0u);
            EXPECT_EQ((c.ospeedr >> 26) & 3u, uint32_t(GPIO_Speed_400KHz));
            EXPECT_EQ((c.pupdr >> 26) & 3u, uint32_t(GPIO_PuPd_NOPULL));
        }
    }
}

// Only charging colours the meter orange; the start-up chose the high current.
using ChargerRun = KeyScript;

TEST_F(ChargerRun, MeterColourFollowsTheChargeState)
{
    vb::setCharger(vb::Charger::Charging);
    afterCycle(1, [] { vb::setCharger(vb::Charger::Finished); });
    afterCycle(2, [] { vb::setCharger(vb::Charger::NotCharging); });
    afterCycle(3, [] { vb::setCharger(vb::Charger::Charging); });
    runCycles(4);

    const char* expected[] = {"batmeter.bco=64520", "batmeter.bco=65535", "batmeter.bco=65535", "batmeter.bco=64520"};
    std::vector<std::vector<std::string>> cycles = transfersByCycle();
    ASSERT_EQ(cycles.size(), 4u);
    for (size_t k = 0; k < 4; k++) {
        ASSERT_GE(cycles[k].size(), 2u);
        EXPECT_EQ(cycles[k][1], expected[k]) << "cycle " << k + 1;
    }
    EXPECT_EQ((vb::portConfig('C').moder >> 26) & 3u, uint32_t(GPIO_Mode_OUT));
    EXPECT_EQ(edgesOf('C', 13).back().level, 0) << "high current: PC13 driven low";
    EXPECT_EQ((vb::portConfig('B').moder >> 28) & 3u, uint32_t(GPIO_Mode_OUT));
    EXPECT_EQ(edgesOf('B', 14).back().level, 0);
}

}  // namespace
