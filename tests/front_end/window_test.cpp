// The live window on a virtual X display: a key pressed from outside reaches
// the firmware and the screen shows its page; Esc ends the run cleanly.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "front_end/run_sim.h"

namespace {

TEST(Window, AKeyPressOpensTheMenuAndEscapeClosesTheWindow)
{
    std::string dir = scratchFolder("window");
    std::string command = "xvfb-run -a -s '-screen 0 1920x1200x24' " + std::string(ORVANE_TEST_SOURCE) +
                          "/window_session.sh " + ORVANE_SIM + " " + dir + " >" + dir + "/session.txt 2>&1";
    int status = system(command.c_str());
    std::string session = readText(dir + "/session.txt");
    ASSERT_EQ(status, 0) << session;
    EXPECT_NE(session.find("exit status 0"), std::string::npos) << session;
    // The title shows device time going on.
    EXPECT_NE(session.find("title: orvane  0:00:0"), std::string::npos) << session;
    // The menu key reached the firmware.
    std::string log = readText(dir + "/log.txt");
    ASSERT_NE(log.find("page 1"), std::string::npos) << log;
    // The screen at the end is menu page 1: its first item highlighted.
    Image image = readPng(dir + "/end.png");
    ASSERT_GT(image.width, 0);
    Image::Pixel orange{255, 130, 66};
    EXPECT_TRUE(image.at(60, 80) == orange);
    // Escape ended the run before its 60 s.
    EXPECT_EQ(log.find("01:00"), std::string::npos);
}

}  // namespace
