// Screenshots as a user gets them: decoded, and checked where the display
// project puts each thing.
#include <gtest/gtest.h>

#include <algorithm>

#include "front_end/run_sim.h"
#include "virtual_display/framebuffer.h"
#include "virtual_display/project.h"

namespace {

using Pixel = Image::Pixel;

// The display's colours as a PNG holds them: each RGB565 field widened to
// 8 bits by repeating its top bits, worked out by hand here rather than by
// the code under test.
constexpr Pixel kRed{255, 0, 0};          // 63488, 0xF800
constexpr Pixel kDarkGreen{0, 130, 0};    // 1024, 0x0400: green 32 of 63
constexpr Pixel kMidGrey{132, 130, 132};  // 33808, 0x8410: 16, 32, 16
constexpr Pixel kBlue{0, 0, 255};         // 31, 0x001F
constexpr Pixel kBlack{0, 0, 0};
constexpr Pixel kGreen{0, 255, 0};        // 2016, 0x07E0
constexpr Pixel kWhite{255, 255, 255};    // 65535
constexpr Pixel kOrange{255, 130, 66};    // 64520, 0xFC08: 31, 32, 8

vd::Box boxOf(const std::string& object)
{
    const vd::ObjectDesign* o = vd::orvaneProject().pages[0].find(object);
    EXPECT_NE(o, nullptr) << object;
    return o ? o->box : vd::Box{0, 0, 0, 0};
}

int countIn(const Image& image, vd::Box box, Pixel colour)
{
    int n = 0;
    for (int y = box.y; y < box.bottom(); y++) {
        for (int x = box.x; x < box.right(); x++) {
            n += image.at(x, y) == colour;
        }
    }
    return n;
}

// The topmost row of `column` of the graph in the trace colour, or -1.
int traceTop(const Image& image, int column)
{
    vd::Box g = boxOf("graph");
    for (int y = g.y; y < g.bottom(); y++) {
        if (image.at(g.x + column, y) == kBlue) {
            return y;
        }
    }
    return -1;
}

TEST(Screenshot, AMinuteInAlarmShowsTheMainPageWhereTheProjectPutsIt)
{
    std::string dir = scratchFolder("alarm");
    // Ended after a whole cycle: the alarm box as its last check drew it.
    ASSERT_EQ(runSim("--cycles 60 --dose-rate 2 --log /dev/null --screenshot " + dir + "/alarm.png"), 0);
    Image image = readPng(dir + "/alarm.png");
    ASSERT_EQ(image.width, vd::orvaneProject().width);
    ASSERT_EQ(image.height, vd::orvaneProject().height);

    // The four drawn boxes: the red "Alarm", the dose and its unit, the scale label.
    EXPECT_GT(countIn(image, {230, 32, 100, 30}, kRed), 100);
    EXPECT_GT(countIn(image, {220, 133, 95, 30}, kDarkGreen), 50);
    EXPECT_GT(countIn(image, {220, 162, 95, 30}, kMidGrey), 50);
    EXPECT_GT(countIn(image, {6, 195, 100, 30}, kBlue), 30);
    // The numbers in black, each with its unit in grey beside it.
    for (const char* number : {"cpsVal", "mainVal", "avgVal"}) {
        EXPECT_GT(countIn(image, boxOf(number), kBlack), 100) << number;
    }
    for (const char* unit : {"cpsUnit", "mainUnit", "avgUnit"}) {
        EXPECT_GT(countIn(image, boxOf(unit), kMidGrey), 50) << unit;
    }
    // 3900 mV is 85 %: the bar filled 85 % from the left, the rest white.
    vd::Box bar = boxOf("batmeter");
    int filled = bar.w * 85 / 100;
    EXPECT_EQ(countIn(image, {bar.x, bar.y, filled, bar.h}, kGreen), filled * bar.h);
    EXPECT_EQ(countIn(image, {bar.x + filled, bar.y, bar.w - filled, bar.h}, kWhite),
              (bar.w - filled) * bar.h);
    // One column per cycle from the first; a settled one stands at the
    // reading: 2 uSv/h is 800 units, 160 rows at the scale x5.
    int first = traceTop(image, 0), later = traceTop(image, 40);
    ASSERT_GE(first, 0);
    ASSERT_GE(later, 0);
    EXPECT_NEAR(boxOf("graph").bottom() - later, 160, 16) << "the trace stands at the reading";
    EXPECT_EQ(traceTop(image, 70), -1) << "no points beyond the minute";
}

TEST(Screenshot, EveryIntervalGivesTheScreenAsItWasThen)
{
    std::string dir = scratchFolder("every");
    ASSERT_EQ(runSim("--for 4s --log /dev/null --screenshots " + dir + " --every 2s"), 0);
    ASSERT_EQ(runSim("--for 2s --log /dev/null --screenshot " + dir + "/at.png"), 0);
    Image atTime = readPng(dir + "/at.png");
    Image fromSeries = readPng(dir + "/000002.000s.png");
    EXPECT_EQ(fromSeries.rgb, atTime.rgb) << "the series' screen at 2 s is the screen of a run that ends there";
    Image end = readPng(dir + "/000004.000s.png");
    EXPECT_EQ(end.width, atTime.width);
    EXPECT_NE(end.rgb, atTime.rgb) << "the first cycle came between";
}

TEST(Screenshot, TheSameArgumentsGiveTheSamePicture)
{
    std::string dir = scratchFolder("same");
    for (const char* name : {"/one.png", "/two.png"}) {
        ASSERT_EQ(runSim("--for 20s --dose-rate 0.5 --seed 7 --log /dev/null --screenshot " + dir + name), 0);
    }
    EXPECT_EQ(readText(dir + "/one.png"), readText(dir + "/two.png"));
}

TEST(Screenshot, TheMenuKeyShowsMenuPageOneWithItsFirstItemHighlighted)
{
    std::string dir = scratchFolder("menu");
    {
        FILE* f = fopen((dir + "/menu.events").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("3s press menu 200ms\n", f);
        fclose(f);
    }
    ASSERT_EQ(runSim("--for 5s --log /dev/null --events " + dir + "/menu.events --screenshot " + dir + "/menu.png"), 0);
    Image image = readPng(dir + "/menu.png");
    const vd::PageDesign& page = vd::orvaneProject().pages[1];
    vd::Box item0 = page.find("item0")->box, item1 = page.find("item1")->box;
    EXPECT_GT(countIn(image, item0, kOrange), item0.w * item0.h / 2);
    EXPECT_EQ(countIn(image, item1, kOrange), 0);
}

}  // namespace
