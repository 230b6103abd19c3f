// The window's default zoom is the largest that fits the usable part of the
// screen it opens on, with room for its frame: 800 x 572 screen pixels (the
// display and the status lines) at zoom 2 are 1600 x 1144, more than a
// 1080p screen holds.
#include <gtest/gtest.h>

#include "sim/window/live_window.h"

namespace {

TEST(WindowFit, TheLargestZoomThatFitsTheScreen)
{
    struct Case {
        int width, height;
        int zoom;
    };
    for (Case c : {Case{1920, 1080, 1}, Case{1920, 1040, 1}, Case{1920, 1200, 2}, Case{1600, 1200, 1},
                   Case{2560, 1440, 2}, Case{3840, 2160, 3}, Case{7680, 4320, 7}, Case{15360, 8640, 8},
                   Case{1024, 768, 1}, Case{640, 480, 1}}) {
        EXPECT_EQ(zoomToFit(c.width, c.height, 800, 572), c.zoom) << c.width << "x" << c.height;
    }
}

}  // namespace
