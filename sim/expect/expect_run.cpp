/*
 * Carries expect lines from the events file to the exit status through state held once per
 * process. Parsed lines gather in `taken`, which watchExpectations moves into a checker inside a
 * wrapper around the device; the verdict functions then read the counts through `checked`. Lines
 * must therefore be read before the device is wrapped.
 */
#include "sim/expect/expect_run.h"

#include <stdio.h>
#include <sys/stat.h>

#include <vector>

#include "sim/expect/expect_device.h"
#include "sim/expect/expect_references.h"
#include "sim/scenario/input_file.h"
#include "sim/scenario/parse_error.h"

namespace {

// One run per process: what its events file expects, and who checks it.
std::vector<Expectation> taken;
ExpectReferences references;
// Not owned: it points at the wrapper that watchExpectations puts in `device`, and is valid only
// while that lives.
CheckedDevice* checked = nullptr;

// Where a picture's relative path starts: the events file's folder, or the
// current one for a pipe (whose folder, such as /dev, holds no pictures).
std::string folderOf(const std::string& path)
{
    struct stat info;
    size_t slash = path.rfind('/');
    // For a regular file "runs/a.txt" the result is "runs"; a bare file name gives "".
    if (slash == std::string::npos || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "";
    return path.substr(0, slash);
}

}  // namespace

void takeExpectLines()
{
    setAsideLines("--events", "expect", [](const std::string& path, const std::string& where, const std::string& line) {
        // Each is held in memory until the run ends.
        constexpr size_t kMaxExpectations = 1000000;
        if (taken.size() == kMaxExpectations) {
            throw ParseError(where + ": more than " + std::to_string(kMaxExpectations) + " expect lines");
        }
        taken.push_back(parseExpectLine(line, where, folderOf(path), references));
    });
}

void addExpectationFiles(std::vector<Output>& outputs, std::vector<Input>& inputs)
{
    // Each picture file appears once here, under the first line that named it, however many lines
    // share it.
    for (const auto& picture : references.pictures()) {
        inputs.push_back({picture->firstNamedAt + " (expect screen)", picture->path});
        Output difference;
        difference.option = picture->firstNamedAt + " (expect screen's difference)";
        difference.path = picture->differencePath;
        difference.replaced = true;
        outputs.push_back(difference);
    }
}

void watchExpectations(std::unique_ptr<Device>& device, bool chargerStatusHigh, std::function<bool()> stopAsked,
                       std::function<void(const std::string&)> report)
{
    if (taken.empty()) {
        return;
    }
    if (!report) {
        report = [](const std::string& failure) { fprintf(stderr, "orvane-sim: %s\n", failure.c_str()); };
    }
    auto wrapped = std::make_unique<CheckedDevice>(std::move(device));
    wrapped->watch(std::make_unique<ExpectChecker>(std::move(taken), chargerStatusHigh, std::move(report),
                                                   std::move(stopAsked)));
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
    taken.clear();
    checked = wrapped.get();
    device = std::move(wrapped);
}

std::string expectationsVerdict()
{
    if (!checked || checked->checker().undecided() > 0) {
        return "";
    }
    const ExpectChecker& c = checked->checker();
    // With 3 expectations and 1 failure the line reads "3 expectations checked, 2 held, 1 failed".
    std::string counted = std::to_string(c.count()) + " expectation" + (c.count() == 1 ? "" : "s") + " checked, ";
    if (c.failures() > 0) {
        return counted + std::to_string(c.count() - c.failures()) + " held, " + std::to_string(c.failures()) +
               " failed";
    }
    return counted + "all held";
}

int withExpectationsVerdict(int status)
{
    if (!checked) {
        return status;
    }
    const ExpectChecker& c = checked->checker();
    std::string verdict = expectationsVerdict();
    if (!verdict.empty()) {
        fprintf(stderr, "orvane-sim: %s\n", verdict.c_str());
    }
    if (c.undecided() > 0 || c.failures() > 0) {
        // A status that is already nonzero is kept, so a failed expectation does not hide an
        // earlier error code.
        return status == 0 ? 1 : status;  // an undecided one was said in its line
    }
    return status;
}

const ExpectChecker* expectationsChecker()
{
    return checked ? &checked->checker() : nullptr;
}

void forgetExpectations()
{
    taken.clear();
    // Each Expectation has its own shared pointers, so dropping the store frees no picture or
    // pattern that one still uses.
    references = ExpectReferences();
    checked = nullptr;
}
