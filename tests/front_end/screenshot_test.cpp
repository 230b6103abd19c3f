// Screenshots as a user gets them: decoded, and checked where the display
// project puts each thing.
#include <gtest/gtest.h>

#include <algorithm>

#include "front_end/run_sim.h"
#include "virtual_display/framebuffer.h"
#include "virtual_display/project.h"

namespace {

using Pixel = Image::Pixel;

Pixel rgbOf(uint16_t colour)
{
    vd::Rgb c = vd::toRgb(colour);
    return {c.r, c.g, c.b};
}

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
        if (image.at(g.x + column, y) == rgbOf(vd::colour::kBlue)) {
            return y;
        }
    }
    return -1;
}

TEST(Screenshot, AMinuteInAlarmShowsTheMainPageWhereTheProjectPutsIt)
{
    std::string dir = scratchFolder("alarm");
    ASSERT_EQ(runSim("--for 60s --dose-rate 2 --log /dev/null --screenshot " + dir + "/alarm.png"), 0);
    Image image = readPng(dir + "/alarm.png");
    ASSERT_EQ(image.width, vd::orvaneProject().width);
    ASSERT_EQ(image.height, vd::orvaneProject().height);

    // The four drawn boxes: the red "Alarm", the dose and its unit, the scale label.
    EXPECT_GT(countIn(image, {230, 32, 100, 30}, rgbOf(vd::colour::kRed)), 100);
    EXPECT_GT(countIn(image, {220, 133, 95, 30}, rgbOf(vd::colour::kDarkGreen)), 50);
    EXPECT_GT(countIn(image, {220, 162, 95, 30}, rgbOf(vd::colour::kMidGrey)), 50);
    EXPECT_GT(countIn(image, {6, 195, 100, 30}, rgbOf(vd::colour::kBlue)), 30);
    // The numbers in black, each with its unit in grey beside it.
    for (const char* number : {"cpsVal", "mainVal", "avgVal"}) {
        EXPECT_GT(countIn(image, boxOf(number), rgbOf(vd::colour::kBlack)), 100) << number;
    }
    for (const char* unit : {"cpsUnit", "mainUnit", "avgUnit"}) {
        EXPECT_GT(countIn(image, boxOf(unit), rgbOf(vd::colour::kMidGrey)), 50) << unit;
    }
    // 3900 mV is 85 %: the bar filled 85 % from the left, the rest white.
    vd::Box bar = boxOf("batmeter");
    int filled = bar.w * 85 / 100;
    EXPECT_EQ(countIn(image, {bar.x, bar.y, filled, bar.h}, rgbOf(vd::colour::kGreen)), filled * bar.h);
    EXPECT_EQ(countIn(image, {bar.x + filled, bar.y, bar.w - filled, bar.h}, rgbOf(vd::colour::kWhite)),
              (bar.w - filled) * bar.h);
    // The graph rises from its first points and holds one column per cycle.
    int first = traceTop(image, 0), later = traceTop(image, 40);
    ASSERT_GE(first, 0);
    ASSERT_GE(later, 0);
    EXPECT_LT(later, first - 50) << "the trace has risen";
    EXPECT_EQ(traceTop(image, 70), -1) << "no points beyond about a minute";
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
    EXPECT_GT(countIn(image, item0, rgbOf(vd::colour::kOrange)), item0.w * item0.h / 2);
    EXPECT_EQ(countIn(image, item1, rgbOf(vd::colour::kOrange)), 0);
}

}  // namespace
