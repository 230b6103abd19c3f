// docs/display.md is the display project for whoever builds it in the
// display maker's editor: its tables must be the project the virtual
// display draws.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "virtual_display/project_description.h"

namespace {

TEST(ProjectDocument, HoldsTheTablesOfTheProjectAsDrawn)
{
    std::ifstream in(std::string(ORVANE_DOCS) + "/display.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    const std::string begin = "<!-- project tables: begin -->\n", end = "<!-- project tables: end -->";
    size_t from = doc.find(begin), to = doc.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    from += begin.size();
    EXPECT_EQ(doc.substr(from, to - from), vd::describeProject(vd::orvaneProject()))
        << "print the tables with build/host/virtual_display/orvane-display-project";
}

}  // namespace
