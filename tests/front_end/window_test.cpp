// The live window on a virtual X display: a key pressed from outside reaches
// the firmware and the screen shows its page; Esc ends the run cleanly; a
// slow run still serves the window every frame; no sound device costs one
// line on standard error.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>

#include <sstream>
#include <string>
#include <vector>

#include "front_end/run_sim.h"

namespace {

// Pixels of a 32-bit XWD dump (what Xvfb keeps in its -fbdir) that have
// this colour, give or take `tolerance` in each field.
int countInXwd(const std::string& dump, uint8_t r, uint8_t g, uint8_t b, int tolerance)
{
    auto field = [&dump](size_t i) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(dump.data()) + 4 * i;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    if (dump.size() < 100) {
        return -1;
    }
    uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    size_t start = headerSize + size_t(colours) * 12;
    if (bitsPerPixel != 32 || start + size_t(bytesPerLine) * height > dump.size()) {
        return -1;
    }
    int n = 0;
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(dump.data()) + start +
                                     size_t(y) * bytesPerLine + 4 * x;
            int pr = byteOrder == 0 ? p[2] : p[1], pg = byteOrder == 0 ? p[1] : p[2], pb = byteOrder == 0 ? p[0] : p[3];
            n += std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
        }
    }
    return n;
}

TEST(Window, KeysReachTheFirmwareAndTheWindowShowsWhatItDoes)
{
    std::string dir = scratchFolder("window");
    std::string command = "xvfb-run -a -s '-screen 0 1920x1200x24 -fbdir " + dir + "' " +
                          std::string(ORVANE_TEST_SOURCE) + "/window_session.sh " + ORVANE_SIM + " " + dir + " >" +
                          dir + "/session.txt 2>&1";
    int status = system(command.c_str());
    std::string session = readText(dir + "/session.txt");
    ASSERT_EQ(status, 0) << session;
    EXPECT_NE(session.find("exit status 0"), std::string::npos) << "Esc ended the run cleanly: " << session;
    // The title shows device time going on.
    EXPECT_NE(session.find("title: orvane  0:00:0"), std::string::npos) << session;
    std::string log = readText(dir + "/log.txt");

    // M: the menu key reached the firmware, and the window showed menu page
    // 1 with its first item highlighted (480 x 48 screen pixels at zoom 2).
    size_t menu = log.find("page 1");
    ASSERT_NE(menu, std::string::npos) << log;
    EXPECT_GT(countInXwd(readText(dir + "/menu.xwd"), 255, 130, 66, 2), 480 * 48 * 4 * 3 / 4)
        << "orange pixels on the X screen";

    // P held: out of the menu, then standby, the window's screen dark (only
    // the white of the status lines' text is left, no white page).
    size_t leave = log.find("page 0", menu);
    ASSERT_NE(leave, std::string::npos) << log;
    EXPECT_LT(countInXwd(readText(dir + "/standby.xwd"), 255, 255, 255, 0), 20000) << "the page is dark";

    // W: a restart, the display reset twice again.
    size_t rests = 0;
    for (size_t at = log.find("rest"); at != std::string::npos; at = log.find("rest", at + 1)) {
        rests++;
    }
    EXPECT_EQ(rests, 4u) << "two resets at the first start, two after the wake-up";
    Image image = readPng(dir + "/end.png");
    ASSERT_GT(image.width, 0);
    Image::Pixel white{255, 255, 255};
    EXPECT_TRUE(image.at(5, 100) == white) << "the main page again at the end";
}

// orvane-sim ARGS with a window on a virtual X display of its own, with
// ENV before it; its standard error, one string a line.
std::vector<std::string> windowRunErrors(const std::string& name, const std::string& env, const std::string& args)
{
    std::string dir = scratchFolder(name);
    // Under the sanitizers, the libraries SDL loads keep a few allocations
    // to the end (see window_session.sh).
    std::string command = env + " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" xvfb-run -a " + ORVANE_SIM +
                          " --window " + args + " 2>" + dir + "/stderr.txt";
    EXPECT_EQ(system(command.c_str()), 0) << command << "\n" << readText(dir + "/stderr.txt");
    std::istringstream text(readText(dir + "/stderr.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(Window, ASlowRunIsServedEveryFrameAndItsRatioKeepsItsDigits)
{
    // 20 ms of device time at 0.01 take 2 s: a frame every 16 ms of wall
    // time is 125 frames; a look at the window every 10 ms of device time
    // (a second of wall time) would give 4, and Esc would wait that long.
    // Frames come as fast as the machine draws them (70 ms for the slowest
    // seen under the sanitizers on a loaded machine), so the bound stays well
    // below 125 and well above 4.
    std::vector<std::string> lines =
        windowRunErrors("slow", "SDL_AUDIODRIVER=dummy", "--zoom 1 --speed 0.01 --for 0.02s --log /dev/null --stats");
    std::string all;
    unsigned long long frames = 0;
    for (const std::string& line : lines) {
        all += line + "\n";
        sscanf(line.c_str(), "window: %llu frames", &frames);
    }
    EXPECT_GE(frames, 12u) << all;
    EXPECT_NE(all.find("\nratio: 0.0"), std::string::npos) << "about 0.01 device seconds per wall second: " << all;
}

TEST(Window, NoSoundDeviceIsOneLine)
{
    // ALSA asked for a device that is not there: its library has lines of
    // its own to print, on any machine.
    std::vector<std::string> lines =
        windowRunErrors("silent", "SDL_AUDIODRIVER=alsa AUDIODEV=orvane_no_such_device", "--for 1s --log /dev/null");
    ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0] + "\n" + lines.back());
    EXPECT_EQ(lines[0].rfind("orvane-sim: no sound (", 0), 0u) << lines[0];
}

}  // namespace
