// The display project as Markdown tables, the form docs/display.md carries
// it in (a test keeps the two the same).
#pragma once

#include <string>

#include "virtual_display/project.h"

namespace vd {

std::string describeProject(const Project& project);

}  // namespace vd
