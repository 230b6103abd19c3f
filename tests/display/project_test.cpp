// The display project holds what the firmware relies on: the objects it
// names on each page, the graph as component 2 big enough for every value,
// fonts 1 and 5, and the four boxes it draws into left free.
#include <gtest/gtest.h>

#include <string>

#include "virtual_display/project.h"

namespace {

bool overlap(vd::Box a, vd::Box b)
{
    // The comparisons are strict, so boxes that only share an edge, with one's right() equal to
    // the other's x, do not overlap.
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

const vd::Project& project = vd::orvaneProject();

TEST(Project, HasTheObjectsTheFirmwareNamesOnEachPage)
{
    struct Page {
        int number;
        std::vector<std::string> names;
    };
    const Page pages[] = {
        {0, {"time", "cpsVal", "mainVal", "avgVal", "batmeter"}},
        {1, {"item0", "item1", "item2", "item3", "item4"}},
        {2, {"item0", "item1", "item2", "item3", "item4", "item5", "item6", "item7"}},
        {3, {"item0", "item1", "item2", "item3"}},
    };
    // Has to stop the test on failure, because the page numbers below index this vector.
    ASSERT_EQ(project.pages.size(), 4u);
    for (const Page& p : pages) {
        for (const std::string& name : p.names) {
            // A missing name does not end the loop, so one run lists all that are missing.
            EXPECT_NE(project.pages[size_t(p.number)].find(name), nullptr) << "page " << p.number << " " << name;
        }
    }
    // The absence matters as well: the interpreter's table expects item5 on page 1 and item7 on
    // page 3 to be refused.
    EXPECT_EQ(project.pages[1].find("item5"), nullptr) << "menu page 1 ends at item 4";
    EXPECT_EQ(project.pages[3].find("item4"), nullptr) << "menu page 3 ends at item 3";
    EXPECT_EQ(project.pages[0].find("batmeter")->kind, vd::Kind::ProgressBar);
    EXPECT_NE(project.font(1), nullptr);
    EXPECT_NE(project.font(5), nullptr);
}

TEST(Project, TheGraphIsComponentTwoWithAColumnPerSampleAndARowPerValue)
{
    // Looked up by id, which is the number the add, addt and cle instructions carry.
    const vd::ObjectDesign* graph = project.pages[0].find(2);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->kind, vd::Kind::Waveform);
    EXPECT_EQ(graph->box.w, 279);
    // Values from 0 to 199 need 200 rows. A taller graph is accepted, while the width must match
    // exactly.
    EXPECT_GE(graph->box.h, 200) << "graph values reach 199";
}

TEST(Project, EveryObjectIsOnTheScreenAndIdsArePlacingOrder)
{
    for (const vd::PageDesign& page : project.pages) {
        for (size_t i = 0; i < page.objects.size(); i++) {
            const vd::ObjectDesign& o = page.objects[i];
            // Ids start at 1, so the object at index 0 has id 1 and the graph, id 2, is at index
            // 1. An object placed before the graph would shift its id and break the instructions
            // that use 2.
            EXPECT_EQ(o.id, i + 1) << page.name << " " << o.name;
            // right() and bottom() may equal the screen's size, as they lie one past the last
            // pixel.
            EXPECT_TRUE(o.box.x >= 0 && o.box.y >= 0 && o.box.right() <= project.width &&
                        o.box.bottom() <= project.height)
                << page.name << " " << o.name;
            // Only these two kinds are checked for a font, so a bar or a waveform may name one the
            // project lacks.
            if (o.kind == vd::Kind::Text || o.kind == vd::Kind::MenuItem) {
                EXPECT_NE(project.font(o.font), nullptr) << o.name;
            }
        }
    }
}

TEST(Project, LeavesTheBoxesTheFirmwareDrawsFree)
{
    const vd::Box alarm{230, 32, 100, 30};
    const vd::Box mainPageBoxes[] = {alarm, {220, 133, 95, 30}, {220, 162, 95, 30}, {6, 195, 100, 30}};
    for (const vd::ObjectDesign& o : project.pages[0].objects) {
        // Objects are compared with the boxes, but the boxes are not compared with each other.
        for (vd::Box b : mainPageBoxes) {
            EXPECT_FALSE(overlap(o.box, b)) << o.name << " covers the box at " << b.x << "," << b.y;
        }
    }
    // The alarm box is drawn in every cycle, also over a menu page.
    for (int page = 1; page <= 3; page++) {
        // Only the alarm box is kept free here, so a menu item may lie over the other three.
        for (const vd::ObjectDesign& o : project.pages[size_t(page)].objects) {
            EXPECT_FALSE(overlap(o.box, alarm)) << "page " << page << " " << o.name;
        }
    }
}

}  // namespace
