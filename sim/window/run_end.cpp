#include "sim/window/run_end.h"

#include <X11/Xlib.h>
#include <stdio.h>
#include <unistd.h>

namespace {
std::function<void(const std::string&)> finishing;
bool ending = false;
}  // namespace

void setRunEnding(std::function<void(const std::string& why)> finish)
{
    finishing = std::move(finish);
}

void endRunNow(const std::string& why)
{
    // A second failure while the outputs are being finished ends at once.
    if (finishing && !ending) {
        ending = true;
        finishing(why);
    }
    fprintf(stderr, "orvane-sim: %s\n", why.c_str());
    _exit(1);
}

void endRunWhenDisplayLost()
{
    XSetIOErrorHandler([](Display*) -> int { endRunNow("--window: the connection to the display was lost"); });
}
