// What the display draws, checked by pixels where it matters: text in its
// box and colour, nothing outside, the charge bar's fill, the waveform's
// columns and scrolling, and page changes painting over drawings.
#include <algorithm>
#include <string>
#include <vector>

#include "display/display_fixture.h"

namespace {

using vd::Box;
namespace colour = vd::colour;

// The extent covers changes inside and outside the box alike. Its start values lie beyond any
// pixel, so the first change sets all four sides; with no change left stays greater than right.
struct Region {
    int changedOutside = 0;  // pixels changed outside the box
    int changedInside = 0;
    int exactly = 0;         // pixels inside in exactly the text colour
    int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;  // extent of the changes
};

// Compares a copy taken earlier with the live screen, pixel by pixel. The copy must hold the same
// width and height, stored row by row, because it is indexed by y * width + x.
Region compare(const std::vector<uint16_t>& before, const vd::Framebuffer& after, Box box, uint16_t colour)
{
    Region r;
    for (int y = 0; y < after.height(); y++) {
        for (int x = 0; x < after.width(); x++) {
            uint16_t was = before[size_t(y * after.width() + x)], is = after.at(x, y);
            bool inside = box.contains(x, y);
            // Counted ahead of the test for a change, so a pixel that already had this colour is
            // included.
            if (inside && is == colour) {
                r.exactly++;
            }
            if (was == is) {
                continue;
            }
            (inside ? r.changedInside : r.changedOutside)++;
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x);
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y);
        }
    }
    return r;
}

// right() and bottom() are one past the last pixel. A box without width or height passes, which
// the charge bar's test relies on at 0 and 100 percent.
bool boxIs(const vd::Framebuffer& fb, Box box, uint16_t colour)
{
    for (int y = box.y; y < box.bottom(); y++) {
        for (int x = box.x; x < box.right(); x++) {
            if (fb.at(x, y) != colour) {
                return false;
            }
        }
    }
    return true;
}

using Text = DisplayTest;

TEST_F(Text, TheAlarmLabelIsRedInsideItsBoxCentredAndNothingOutside)
{
    const Box box{230, 32, 100, 30};
    // A copy, because the instruction draws on the display's own pixels.
    std::vector<uint16_t> before = display.screen().pixels();
    send("xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"");
    Region r = compare(before, display.screen(), box, colour::kRed);
    EXPECT_EQ(r.changedOutside, 0);
    EXPECT_GT(r.exactly, 100) << "solid strokes in the text colour";
    // Centred both ways, within the rounding of the glyphs' side bearings.
    EXPECT_NEAR((r.left - box.x) - (box.right() - 1 - r.right), 0, 4);
    // Blank rows above against blank rows below: the box spans rows 32 to 61, so changes from row
    // 40 to 55 leave 8 and 6, a difference of 2.
    EXPECT_NEAR((r.top - box.y) - (box.bottom() - 1 - r.bottom), 0, 6);
}

TEST_F(Text, TheBlankLabelLeavesTheBoxAllBackground)
{
    const Box box{230, 32, 100, 30};
    send("xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"");
    // The first label leaves red strokes behind, so an empty text has to fill the box, not merely
    // draw nothing.
    send("xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"\"");
    EXPECT_TRUE(boxIs(display.screen(), box, colour::kWhite));
    // Over a dark area it is the fill that shows, not the page.
    send("xstr 0,0,100,28,5,RED,BLUE,1,1,1,\"\"");
    EXPECT_TRUE(boxIs(display.screen(), {0, 0, 100, 28}, colour::kBlue));
}

// Both axes count alike: 0 is left or top, 1 the centre, 2 right or bottom.
TEST_F(Text, AlignmentPlacesTheTextInsideTheBox)
{
    struct Case {
        int xcen, ycen;
    };
    const Box box{420, 400, 300, 70};  // an empty stretch of page 0 below the time
    for (Case c : {Case{0, 0}, Case{2, 2}, Case{1, 1}}) {
        // Repaints the page so that the last case's digits are gone before the copy is taken.
        // Otherwise erasing them would count as a change and stretch the measured extent.
        send("page 0");
        std::vector<uint16_t> before = display.screen().pixels();
        send("xstr 420,400,300,70,1,BLACK,WHITE," + std::to_string(c.xcen) + "," + std::to_string(c.ycen) +
             ",1,\"88\"");
        Region r = compare(before, display.screen(), box, colour::kBlack);
        SCOPED_TRACE(std::to_string(c.xcen) + "," + std::to_string(c.ycen));
        EXPECT_EQ(r.changedOutside, 0);
        // Blank columns on each side, with the box's last column at 719: a text whose changes
        // start at column 422 has a left gap of 2.
        int leftGap = r.left - box.x, rightGap = box.right() - 1 - r.right;
        int topGap = r.top - box.y, bottomGap = box.bottom() - 1 - r.bottom;
        if (c.xcen == 0) {
            EXPECT_LE(leftGap, 3);
        }
        if (c.xcen == 2) {
            EXPECT_LE(rightGap, 3);
        }
        if (c.xcen == 1) {
            EXPECT_NEAR(leftGap, rightGap, 3);
        }
        if (c.ycen == 0) {
            EXPECT_LE(topGap, 8);
        }
        if (c.ycen == 2) {
            EXPECT_LE(bottomGap, 8);
        }
        if (c.ycen == 1) {
            EXPECT_NEAR(topGap, bottomGap, 6);
        }
    }
}

TEST_F(Text, TextWiderThanTheBoxWrapsAndWhatDoesNotFitIsDropped)
{
    const vd::Fonts& fonts = display.fonts();
    // Font 5 must fit one "uSv" into 60 pixels but not two; another font or width would change the
    // expected lines.
    EXPECT_EQ(vd::wrapText(fonts, 5, 60, "uSv uSv uSv"), (std::vector<std::string>{"uSv", "uSv", "uSv"}));
    // At 1000 pixels nothing needs wrapping, so only the carriage return can split the text.
    EXPECT_EQ(vd::wrapText(fonts, 5, 1000, "a\rb"), (std::vector<std::string>{"a", "b"}));
    // One line's height: only the first line is drawn, the rest dropped.
    const Box box{420, 400, 60, 30};
    std::vector<uint16_t> before = display.screen().pixels();
    send("xstr 420,400,60,30,5,BLACK,WHITE,0,0,1,\"uSv uSv uSv\"");
    Region r = compare(before, display.screen(), box, colour::kBlack);
    // A second line would start below the 30 rows of the box, so drawing it would show up here as
    // a change outside.
    EXPECT_EQ(r.changedOutside, 0);
    // A word too long for the box is broken and clipped to it.
    before = display.screen().pixels();
    // There is no space to wrap at, so the word itself has to be split. The copy was taken again
    // because the previous text is still on this spot.
    send("xstr 420,400,40,30,5,BLACK,WHITE,0,1,1,\"WWWWWWWW\"");
    EXPECT_EQ(compare(before, display.screen(), {420, 400, 40, 30}, colour::kBlack).changedOutside, 0);
}

TEST_F(Text, ATextObjectRedrawsOnlyItsOwnBox)
{
    const Box box = boxOf("cpsVal");
    std::vector<uint16_t> before = display.screen().pixels();
    send("cpsVal.txt=\"257\"");
    Region r = compare(before, display.screen(), box, colour::kBlack);
    EXPECT_EQ(r.changedOutside, 0);
    EXPECT_GT(r.exactly, 50);
    // Right alignment is judged by the last changed column, which may be at most 3 short of the
    // box's edge.
    EXPECT_LE(box.right() - 1 - r.right, 3) << "right-aligned";
}

TEST_F(Text, APageChangeAndBackClearsTheDrawings)
{
    // The fixture has already waited out the startup, so this is page 0 as designed.
    std::vector<uint16_t> designed = display.screen().pixels();
    send("xstr 230,32,100,30,5,RED,WHITE,1,1,1,\"Alarm\"");
    send("xstr 6,195,100,30,5,BLUE,WHITE,0,1,1,\"x5\"");
    // Makes sure something was drawn, or the final comparison would hold without any repainting.
    EXPECT_NE(display.screen().pixels(), designed);
    send("page 1");
    send("page 0");
    EXPECT_EQ(display.screen().pixels(), designed);
}

using ChargeBar = DisplayTest;

TEST_F(ChargeBar, FillsItsValueInPercentFromTheLeft)
{
    const Box box = boxOf("batmeter");
    for (int value : {0, 1, 50, 85, 99, 100}) {
        send("batmeter.val=" + std::to_string(value));
        // Multiplied before dividing, and rounded down: in a box 60 wide, 85 percent fills 51
        // columns and 1 percent fills none.
        int filled = box.w * value / 100;
        const vd::Framebuffer& fb = display.screen();
        SCOPED_TRACE(value);
        EXPECT_TRUE(boxIs(fb, {box.x, box.y, filled, box.h}, colour::kGreen));
        EXPECT_TRUE(boxIs(fb, {box.x + filled, box.y, box.w - filled, box.h}, colour::kWhite));
    }
    send("batmeter.val=50");
    // At 50 percent the last column belongs to the empty part, so it must take the new background
    // without another value being sent.
    send("batmeter.bco=64520");
    EXPECT_TRUE(boxIs(display.screen(), {box.x + box.w - 1, box.y, 1, box.h}, colour::kOrange))
        << "the empty part in the new background";
}

// Converts between graph values and screen rows for the tests below. Rows count downwards, so the
// first entry of traceRows is the highest value drawn in that column and the last entry the
// lowest.
class Graph : public DisplayTest {
protected:
    Box box() const { return boxOf("graph"); }
    // Rows of column `column` in the trace colour, top to bottom.
    std::vector<int> traceRows(int column)
    {
        std::vector<int> rows;
        const vd::Framebuffer& fb = display.screen();
        for (int y = box().y; y < box().bottom(); y++) {
            if (fb.at(box().x + column, y) == colour::kBlue) {
                rows.push_back(y);
            }
        }
        return rows;
    }
    // Value 0 is the bottom row, and values past the top are pinned: with 200 rows, 250 is treated
    // as 199 and gives the box's first row.
    int rowOf(int value) const { return box().bottom() - 1 - std::min(value, box().h - 1); }
};

TEST_F(Graph, APointLandsItsValueInPixelsAboveTheBottomPinnedAtTheTop)
{
    // Twelve points fill columns 0 to 11, three for each value, so the middles are columns 1, 4, 7
    // and 10 and column 12 stays empty.
    for (int v : {0, 50, 199, 250}) {
        for (int repeat = 0; repeat < 3; repeat++) {
            send("add 2,0," + std::to_string(v));
        }
    }
    struct Flat {
        int column, value;
    };
    // The middle point of each three has flat neighbours: one pixel.
    for (Flat f : {Flat{1, 0}, Flat{4, 50}, Flat{7, 199}, Flat{10, 250}}) {
        EXPECT_EQ(traceRows(f.column), std::vector<int>{rowOf(f.value)}) << "column " << f.column;
    }
    EXPECT_EQ(rowOf(0), box().bottom() - 1);
    EXPECT_EQ(rowOf(199), box().y) << "a 200-row graph shows every value up to 199";
    EXPECT_EQ(traceRows(12), std::vector<int>{}) << "nothing right of the newest point";
}

TEST_F(Graph, APointIsJoinedToTheOneBefore)
{
    send("add 2,0,10");
    send("add 2,0,60");
    std::vector<int> left = traceRows(0), right = traceRows(1);
    std::vector<int> both = left;
    // The joining line may be shared out between the two columns in any way. Their rows are merged
    // and sorted, so a gap or a row drawn in both columns breaks the match with the 51 rows from
    // value 60 down to 10.
    both.insert(both.end(), right.begin(), right.end());
    std::sort(both.begin(), both.end());
    std::vector<int> run;
    for (int y = rowOf(60); y <= rowOf(10); y++) {
        run.push_back(y);
    }
    EXPECT_EQ(both, run) << "one unbroken run between the two points";
    EXPECT_EQ(right.front(), rowOf(60));
    EXPECT_EQ(left.back(), rowOf(10));
}

TEST_F(Graph, ScrollsLeftByOneColumnPerPointWhenFull)
{
    const int width = box().w;
    for (int i = 0; i < width; i++) {
        // Alternating values tell neighbours apart: the first point is 20 and the second 100, so
        // one scroll must bring 100 to the front.
        send("add 2,0," + std::to_string(i % 2 ? 100 : 20));
    }
    EXPECT_EQ(display.waveform()->points(0).size(), size_t(width));
    send("add 2,0,150");
    const std::vector<uint8_t>& points = display.waveform()->points(0);
    ASSERT_EQ(points.size(), size_t(width));
    EXPECT_EQ(points.front(), 100) << "the oldest point left the graph";
    EXPECT_EQ(points.back(), 150);
    // The newest point is higher than its neighbour, so its row tops the last column even with the
    // joining line in it.
    EXPECT_EQ(traceRows(width - 1).front(), rowOf(150));
    // Column 0 now holds the old second point: its run reaches up to 100.
    EXPECT_EQ(traceRows(0).front(), rowOf(100));
}

TEST_F(Graph, ClearingEmptiesTheTrace)
{
    send("add 2,0,70");
    // Two points put a trace in both of the columns checked after clearing.
    send("add 2,0,70");
    send("cle 2,0");
    EXPECT_EQ(traceRows(0), std::vector<int>{});
    EXPECT_EQ(traceRows(1), std::vector<int>{});
}

}  // namespace
