// Where there are no picture files (the web page, which has no folder
// beside the events file and no libpng): an expect line that names a
// reference picture is refused as it is read, in one line, and nothing is
// ever written.
#include <stdexcept>

#include "sim/expect/expect_references.h"
#include "sim/expect/expect_screen.h"
#include "sim/scenario/printable.h"

namespace {

[[noreturn]] void refuse(const std::string& path)
{
    throw std::runtime_error("reference pictures are not available on the page (" + quoted(path, 200) + ")");
}

}  // namespace

std::shared_ptr<const ReferencePicture> ExpectReferences::picture(const std::string& path, const std::string&)
{
    refuse(path);
}

ReferencePicture readReferencePicture(const std::string& path)
{
    refuse(path);
}

void writeDifference(const Picture&, const ReferencePicture& reference)
{
    refuse(reference.path);
}
