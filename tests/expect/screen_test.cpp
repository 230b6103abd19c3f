// The screen against a reference picture: a pixel that differs in any one of
// its colours differs, and its difference is drawn red.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "sim/expect/expect_screen.h"
#include "sim/sim_run.h"
#include "virtual_display/project.h"

namespace {

const int kWidth = vd::orvaneProject().width, kHeight = vd::orvaneProject().height;

// A screen with a few colours on it, and its picture.
vd::Framebuffer someScreen()
{
    vd::Framebuffer screen(kWidth, kHeight);
    screen.fill({0, 0, kWidth, kHeight}, 0x18e3);
    screen.fill({100, 50, 200, 100}, 0xfd20);
    screen.fill({400, 300, 50, 50}, 0x07ff);
    return screen;
}

}  // namespace

TEST(ExpectScreen, APixelDifferingInOneColourDiffers)
{
    vd::Framebuffer screen = someScreen();
    const struct {
        const char* colour;
        size_t offset;  // in the pixel's three bytes
        int by;
    } cases[] = {{"red", 0, 1}, {"green", 1, -1}, {"blue", 2, 1}, {"blue", 2, -8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.colour) + " by " + std::to_string(c.by));
        EXPECT_EQ(differingPixels(screen, referenceOf(pictureOf(screen))), 0u);
        Picture changed = pictureOf(screen);
        size_t pixel = (size_t(120) * size_t(kWidth) + 150) * 3;  // inside the orange box
        changed.rgb[pixel + c.offset] = uint8_t(changed.rgb[pixel + c.offset] + c.by);
        ReferencePicture reference = referenceOf(changed);
        EXPECT_EQ(differingPixels(screen, reference), 1u);
        EXPECT_EQ(differingPixels(pictureOf(screen), reference.picture), 1u);

        std::string folder = ::testing::TempDir() + "screen_" + std::to_string(getpid());
        mkdir(folder.c_str(), 0755);
        reference.differencePath = folder + "/one.diff.png";
        writeDifference(pictureOf(screen), reference);
        ReferencePicture written = readReferencePicture(reference.differencePath);
        const uint8_t* p = &written.picture.rgb[pixel];
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(p[2], 0);
        EXPECT_EQ(differingPixels(written.picture, reference.picture), uint64_t(kWidth) * uint64_t(kHeight))
            << "every other pixel greyed";
    }
}
