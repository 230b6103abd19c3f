// An events file the page holds as text (picked, pasted or from the link),
// read by the simulator's own reader: the text is put in a file of the
// module's memory file system under the page's name for it, so that every
// message names it as orvane-sim names the file it is given.
#pragma once

#include <memory>
#include <string>

#include "sim/scenario/inputs.h"

class ScenarioText {
public:
    // `name` is the page's name for it: a file's own name (its folders
    // left out), or "scenario.events" when it has none.
    ScenarioText(const std::string& name, std::string text);
    // Checked whole, as --events checks its file; throws ParseError with
    // orvane-sim's one-line message at the first bad line.
    std::shared_ptr<EventsFile> read() const;
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::string text_;
};
