// The end of a run that cannot go on from where it is (the window's display
// connection lost, in the middle of a call into it): every output finished
// as at any other end, one line on standard error, exit status 1. Callable
// from any front end; the simulator says how to finish its outputs.
#pragma once

#include <functional>
#include <string>

// `finish` ends every output and the process; set for the length of a run.
void setRunEnding(std::function<void(const std::string& why)> finish);
// `why`: "--window: the connection to the display was lost". Never returns.
[[noreturn]] void endRunNow(const std::string& why);
// From then on, an X display connection lost (Xlib would print its own line
// and exit, leaving the outputs unfinished) ends the run through endRunNow.
void endRunWhenDisplayLost();
