/*
 * Turns the DWARF line tables of an ELF image into one flat list of address ranges with their
 * source lines, using elfutils' libdw. readLineTable walks the compilation units, and addUnitLines
 * appends the usable rows of each to a shared vector, sorted at the end because units need not
 * come in address order. Rows outside flash are left out, and an image that yields no range is an
 * error.
 */
#include "emulated_chip/source_lines.h"

#include <elfutils/libdw.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "emulated_chip/memory_map.h"

namespace emu {

namespace {

// Repeated prefixes go too: "././a.c" becomes "a.c". A null name becomes an empty string.
std::string withoutDotSlash(const char* name)
{
    std::string s = name ? name : "";
    while (s.rfind("./", 0) == 0) {
        s.erase(0, 2);
    }
    return s;
}

// A row holds only its start address, so its range ends where the next row begins, and the loop
// stops one short of the last row. A unit whose lines cannot be had adds nothing.
void addUnitLines(Dwarf_Die& unit, std::vector<LineRange>& out)
{
    Dwarf_Lines* lines = nullptr;
    size_t count = 0;
    if (dwarf_getsrclines(&unit, &lines, &count) != 0) {
        return;
    }
    for (size_t i = 0; i + 1 < count; i++) {
        Dwarf_Line* row = dwarf_onesrcline(lines, i);
        Dwarf_Line* next = dwarf_onesrcline(lines, i + 1);
        bool endsSequence = false;
        Dwarf_Addr at = 0, nextAt = 0;
        int line = 0;
        // A row that ends a sequence marks the address just past its code; the row after it
        // belongs to another sequence, so the two bound no range.
        if (!row || !next || dwarf_lineendsequence(row, &endsSequence) != 0 || endsSequence ||
            dwarf_lineaddr(row, &at) != 0 || dwarf_lineaddr(next, &nextAt) != 0 || dwarf_lineno(row, &line) != 0) {
            continue;
        }
        // Code the linker dropped keeps its lines at address 0.
        if (nextAt <= at || at < kFlashBase || nextAt > kFlashBase + kFlashSize || line <= 0) {
            continue;
        }
        out.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(nextAt),
                       withoutDotSlash(dwarf_linesrc(row, nullptr, nullptr)), static_cast<uint32_t>(line)});
    }
}

}  // namespace

std::vector<LineRange> readLineTable(const std::string& elfPath)
{
    int fd = open(elfPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot be read");
    }
    Dwarf* dwarf = dwarf_begin(fd, DWARF_C_READ);
    if (!dwarf) {
        close(fd);
        throw std::runtime_error("no debug information (build the image with it)");
    }
    std::vector<LineRange> ranges;
    Dwarf_Off offset = 0, next = 0;
    size_t headerSize = 0;
    while (dwarf_nextcu(dwarf, offset, &next, &headerSize, nullptr, nullptr, nullptr) == 0) {
        Dwarf_Die unit;
        // A unit's first entry lies right after its header.
        if (dwarf_offdie(dwarf, offset + headerSize, &unit)) {
            addUnitLines(unit, ranges);
        }
        offset = next;
    }
    // The ranges hold their own copies of the file names, so libdw's data can go now. dwarf_end
    // leaves the descriptor open, so it is closed separately, before the throw below.
    dwarf_end(dwarf);
    close(fd);
    if (ranges.empty()) {
        throw std::runtime_error("no line table in its debug information (build the image with it)");
    }
    std::sort(ranges.begin(), ranges.end(), [](const LineRange& a, const LineRange& b) { return a.start < b.start; });
    return ranges;
}

}  // namespace emu
