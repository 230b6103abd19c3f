// orvane-display-project: the display project's tables, for docs/display.md.
#include <stdio.h>

#include "virtual_display/project_description.h"

int main()
{
    fputs(vd::describeProject(vd::orvaneProject()).c_str(), stdout);
    return 0;
}
