#include "web/scenario_text.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/scenario/parse_error.h"

namespace {

// The folder the page's events files are written to, and the working
// folder, so that each is named by its bare name.
const char kFolder[] = "/scenario";

std::string bareName(const std::string& name)
{
    std::string bare = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    if (bare.empty() || bare == "." || bare == ".." || bare.find('\0') != std::string::npos) return "scenario.events";
    return bare;
}

}  // namespace

ScenarioText::ScenarioText(const std::string& name, std::string text) : name_(bareName(name)), text_(std::move(text))
{
}

std::shared_ptr<EventsFile> ScenarioText::read() const
{
    mkdir(kFolder, 0755);
    if (chdir(kFolder) != 0) throw ParseError("--events: cannot make the page's folder for events files");
    // The last one's file goes: a run reads its own file again as it goes.
    unlink(name_.c_str());
    FILE* file = fopen(name_.c_str(), "wb");
    bool written = file && fwrite(text_.data(), 1, text_.size(), file) == text_.size();
    if (file && fclose(file) != 0) written = false;
    if (!written) throw ParseError("--events: cannot hold " + name_ + " in the page's memory");
    return std::make_shared<EventsFile>(name_);
}
