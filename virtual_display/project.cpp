/*
 * Builds the display project in memory on first use and answers lookups in it. build() sets
 * screen, fonts and timings and appends the pages in number order: mainPage() places its objects
 * one by one, while menuPage() puts together a title bar, a column of items and a key hint. Text
 * objects come from one helper, the graph and the charge bar are filled in field by field. Ids
 * follow the order of the objects in a page, so moving or inserting one renumbers those after it.
 */
#include "virtual_display/project.h"

namespace vd {

// A linear search that returns the first match, or null when the page has no such object. The
// pointer leads into `objects` and holds only while that vector is left unchanged.
const ObjectDesign* PageDesign::find(const std::string& objectName) const
{
    for (const ObjectDesign& o : objects) {
        if (o.name == objectName) {
            return &o;
        }
    }
    return nullptr;
}

const ObjectDesign* PageDesign::find(int id) const
{
    for (const ObjectDesign& o : objects) {
        if (o.id == id) {
            return &o;
        }
    }
    return nullptr;
}

const FontDesign* Project::font(int id) const
{
    for (const FontDesign& f : fonts) {
        if (f.id == id) {
            return &f;
        }
    }
    return nullptr;
}

std::string fontDirectory()
{
    return ORVANE_FONT_DIR;
}

namespace {

using namespace colour;

ObjectDesign text(std::string name, uint8_t id, Box box, uint8_t font, uint16_t pco, uint16_t bco, uint8_t xcen,
                  uint8_t ycen, std::string initial, uint8_t maxLength, std::string purpose)
{
    // The empty braces zero every field not set below, so value, grid and channels are 0 for a
    // text object.
    ObjectDesign o{};
    o.name = std::move(name);
    o.kind = Kind::Text;
    o.id = id;
    o.box = box;
    o.font = font;
    o.pco = pco;
    o.bco = bco;
    o.xcen = xcen;
    o.ycen = ycen;
    o.text = std::move(initial);
    o.maxLength = maxLength;
    o.purpose = std::move(purpose);
    return o;
}

ObjectDesign titleBar(const std::string& title)
{
    return text("title", 1, {0, 0, 800, 28}, 0, kWhite, kSlate, 0, 1, title, 40, "title bar");
}

// The menu items of a page: one bar each, the item colour white, centred
// labels; the firmware moves the orange highlight with their bco.
std::vector<ObjectDesign> menuItems(const std::vector<std::string>& labels, const std::vector<std::string>& purposes,
                                    int step, int height)
{
    std::vector<ObjectDesign> items;
    // `purposes` is read at the same index without a check, so it must be at least as long as
    // `labels`. Ids start at 2 because the title bar is 1. Each bar lies `step` below the last:
    // with a step of 50 and a height of 44, the eighth starts at 70 + 350 = 420 and ends at 464,
    // still on the 480-row screen with 6 rows between bars.
    for (size_t i = 0; i < labels.size(); i++) {
        ObjectDesign o = text("item" + std::to_string(i), static_cast<uint8_t>(2 + i),
                              {40, 70 + step * int(i), 480, height}, 4, kBlack, kWhite, 1, 1, labels[i], 40,
                              purposes[i]);
        o.kind = Kind::MenuItem;
        items.push_back(o);
    }
    return items;
}

ObjectDesign keysHint(uint8_t id)
{
    return text("keys", id, {560, 70, 230, 130}, 0, kMidGrey, kWhite, 0, 0,
                "up, down: move\rselect: choose\rmenu: first menu page\rpower: back to the measurement", 80,
                "what the keys do here");
}

PageDesign mainPage()
{
    PageDesign p{0, "main", kWhite, {}};
    // Placing order gives the ids: the graph must be component 2.
    auto place = [&p](ObjectDesign o) {
        // The id is taken before the push, so the first object gets 1. It replaces the 0 that the
        // calls below pass to text().
        o.id = static_cast<uint8_t>(p.objects.size() + 1);
        p.objects.push_back(std::move(o));
    };
    place(text("title", 0, {0, 0, 800, 28}, 0, kWhite, kSlate, 0, 1, " orvane  dose-rate meter", 40, "title bar"));
    ObjectDesign graph{};
    graph.name = "graph";
    graph.kind = Kind::Waveform;
    // The width is also the length of the history: 279 columns hold 279 samples, which the caption
    // under the graph states in seconds. Changing the width means changing that caption too. The
    // grid divides the box evenly, 279 / 31 = 9 cells across and 200 / 40 = 5 down.
    graph.box = {110, 195, 279, 200};
    graph.pco = kBlue;
    graph.bco = kGraphPaper;
    graph.gridColour = kGraphGrid;
    graph.gridWidth = 31;
    graph.gridHeight = 40;
    graph.channels = 1;
    graph.purpose = "dose-rate history, one column per sample, newest on the right";
    place(graph);
    // Values are aligned right and their units left, with the unit's box just after the value's:
    // this one ends at 150 and "cps" begins at 154. The number therefore stays next to its unit
    // when its digit count changes.
    place(text("cpsVal", 0, {10, 32, 140, 30}, 1, kBlack, kWhite, 2, 1, "0", 10, "counts per second (fast average)"));
    place(text("cpsUnit", 0, {154, 32, 66, 30}, 5, kMidGrey, kWhite, 0, 1, "cps", 10, "unit of cpsVal"));
    place(text("doseCap", 0, {220, 104, 95, 26}, 0, kMidGrey, kWhite, 1, 2, "dose", 10,
               "caption above the accumulated-dose box"));
    place(text("graphCap", 0, {110, 400, 279, 24}, 0, kMidGrey, kWhite, 1, 1, "dose rate, last 279 s", 40,
               "caption under the graph"));
    place(text("rateCap", 0, {410, 40, 380, 24}, 0, kMidGrey, kWhite, 0, 1, "dose rate", 40, "caption of mainVal"));
    place(text("mainVal", 0, {410, 64, 270, 80}, 2, kBlack, kWhite, 2, 1, "0.000", 10, "dose rate, uSv/h"));
    place(text("mainUnit", 0, {690, 64, 100, 80}, 5, kMidGrey, kWhite, 0, 1, "uSv/h", 10, "unit of mainVal"));
    place(text("avgCap", 0, {410, 160, 380, 24}, 0, kMidGrey, kWhite, 0, 1, "average", 40, "caption of avgVal"));
    place(text("avgVal", 0, {410, 184, 270, 48}, 3, kBlack, kWhite, 2, 1, "0.000", 10,
               "slow average of the dose rate, uSv/h"));
    place(text("avgUnit", 0, {690, 184, 100, 48}, 5, kMidGrey, kWhite, 0, 1, "uSv/h", 10, "unit of avgVal"));
    place(text("batCap", 0, {410, 246, 380, 24}, 0, kMidGrey, kWhite, 0, 1, "battery", 40, "caption of batmeter"));
    // An empty text whose background makes the frame: it starts 2 pixels left of and above the bar
    // and is 4 larger each way, leaving a 2-pixel border. Placed after the bar, it would cover it.
    place(text("batFrame", 0, {408, 268, 204, 28}, 0, kMidGrey, kMidGrey, 0, 1, "", 1,
               "the charge bar's frame, drawn before it"));
    ObjectDesign bar{};
    bar.name = "batmeter";
    bar.kind = Kind::ProgressBar;
    bar.box = {410, 270, 200, 24};
    bar.pco = kGreen;
    bar.bco = kWhite;
    bar.value = 0;
    bar.purpose = "battery charge, 0 to 100 %; white background, orange while charging";
    place(bar);
    place(text("timeCap", 0, {410, 320, 380, 24}, 0, kMidGrey, kWhite, 0, 1, "time since start", 40,
               "caption of time"));
    place(text("time", 0, {410, 344, 200, 40}, 3, kBlack, kWhite, 0, 1, "00:00", 10,
               "time since start, hours:minutes"));
    return p;
}

PageDesign menuPage(uint8_t number, const std::string& name, const std::string& title,
                    const std::vector<std::string>& labels, const std::vector<std::string>& purposes, int step,
                    int height)
{
    PageDesign p{number, name, kWhite, {}};
    p.objects.push_back(titleBar(title));
    for (ObjectDesign& o : menuItems(labels, purposes, step, height)) {
        p.objects.push_back(o);
    }
    // The hint takes the id after the last item: five labels use 2 to 6, so it gets 7.
    p.objects.push_back(keysHint(static_cast<uint8_t>(2 + labels.size())));
    return p;
}

Project build()
{
    Project pr;
    pr.width = 800;
    pr.height = 480;
    // These ids are the numbers handed to text() as `font`, so renumbering a font means changing
    // those calls. mainVal asks for 2 and gets a 72-pixel cell, which fits its box height of 80.
    pr.fonts = {
        {0, "DejaVuSans.ttf", 18, "captions, title bars, hints"},
        {1, "DejaVuSans-Bold.ttf", 26, "counts per second, accumulated dose"},
        {2, "DejaVuSans-Bold.ttf", 72, "dose rate"},
        {3, "DejaVuSans-Bold.ttf", 40, "average dose rate"},
        {4, "DejaVuSans.ttf", 28, "menu items"},
        {5, "DejaVuSans-Bold.ttf", 24, "alarm label, units, graph scale"},
    };
    const std::string unused = "(unused)";
    const std::string nothing = "does nothing";
    // Pages are pushed in the order of their numbers, so a page's number is also its index in
    // `pages`.
    pr.pages.push_back(mainPage());
    pr.pages.push_back(menuPage(1, "menu", " Menu",
                                {"Back to the measurement", unused, unused, unused, "Settings  >"},
                                {"leaves the menu", nothing, nothing, nothing, "opens page 2"}, 56, 48));
    pr.pages.push_back(menuPage(2, "settings", " Menu  >  Settings",
                                {"More  >", unused, unused, unused, unused, unused, unused, unused},
                                {"opens page 3", nothing, nothing, nothing, nothing, nothing, nothing, nothing}, 50,
                                44));
    pr.pages.push_back(menuPage(3, "more", " Menu  >  Settings  >  More", {unused, unused, unused, unused},
                                {nothing, nothing, nothing, nothing}, 56, 48));
    // Stored in core cycles: 60 ms is 60 x 32000 = 1920000.
    pr.startupTime = millisecondsOfDeviceTime(60);
    pr.transparentReadyDelay = millisecondsOfDeviceTime(5);
    return pr;
}

}  // namespace

const Project& orvaneProject()
{
    // Built once, on the first call, and kept to the end of the program, so references and
    // pointers into it stay valid. Initialisation of a local static is also safe when several
    // threads make that first call.
    static const Project project = build();
    return project;
}

}  // namespace vd
