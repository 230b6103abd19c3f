// The image reader against corrupt images: each is refused in one line that
// says what is wrong, before anything is allocated for what it claims.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "emulated_chip/elf_image.h"
#include "sim/device/device.h"

namespace {

// Each call reads the file afresh, so a test may alter its copy without touching the next one's. A
// file that cannot be opened gives an empty vector.
std::vector<uint8_t> realImage()
{
    std::ifstream in(ORVANE_IMAGE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the four bytes because `at` need not be aligned for a uint32_t. The value comes out in
// the host's byte order, and the caller must keep `at` + 4 within the file.
uint32_t word(const std::vector<uint8_t>& f, size_t at)
{
    uint32_t v;
    memcpy(&v, &f[at], 4);
    return v;
}

// A field of program header `index` (ELF32: offset 4, vaddr 8, paddr 12,
// filesz 16, memsz 20).
void setSegmentField(std::vector<uint8_t>& f, unsigned index, unsigned field, uint32_t value)
{
    // The ELF header holds the program header table's offset at 28 and the size of one entry at
    // 42. With 32-byte entries, field 20 of segment 1 is at phoff + 32 + 20.
    uint32_t phoff = word(f, 28);
    uint16_t phentsize;
    memcpy(&phentsize, &f[42], 2);
    memcpy(&f[phoff + index * phentsize + field], &value, 4);
}

constexpr unsigned kOffset = 4, kVaddr = 8, kPaddr = 12, kFilesz = 16, kMemsz = 20;

TEST(ElfImage, TheRealImageLoadsInFlash)
{
    emu::ElfImage image("orvane.elf", realImage());
    ASSERT_FALSE(image.segments().empty());
    for (const emu::Segment& s : image.segments()) {
        EXPECT_GE(s.address, 0x08000000u);
        // The end address is exclusive, so a segment that fills the 128 KB of flash exactly may
        // end at 0x08020000.
        EXPECT_LE(s.address + s.bytes.size(), 0x08020000u);
    }
    EXPECT_TRUE(image.has("Reset_Handler"));
}

// The symbol table's entry named `name` (ELF32: value at 4, size at 8,
// section index at 14), or nullptr.
uint8_t* symbolEntry(std::vector<uint8_t>& f, const std::string& name)
{
    // The section header table's offset is at 32 in the ELF header, the size of one entry at 46
    // and their number at 48.
    uint32_t shoff = word(f, 32);
    uint16_t shentsize, shnum;
    memcpy(&shentsize, &f[46], 2);
    memcpy(&shnum, &f[48], 2);
    for (unsigned i = 0; i < shnum; i++) {
        uint8_t* sh = &f[shoff + i * shentsize];
        uint32_t type, offset, size, link, entsize;
        memcpy(&type, sh + 4, 4);
        if (type != 2) {  // SHT_SYMTAB
            continue;
        }
        memcpy(&offset, sh + 16, 4);
        memcpy(&size, sh + 20, 4);
        memcpy(&link, sh + 24, 4);
        memcpy(&entsize, sh + 36, 4);
        // A symbol table's link field is the index of the section with its names; that section's
        // own file offset is at 16 in its header.
        uint32_t strings = word(f, shoff + link * shentsize + 16);
        for (uint32_t at = offset; at + entsize <= offset + size; at += entsize) {
            // An entry starts with its name's offset in the string table, where names end in a
            // zero byte.
            if (name == reinterpret_cast<const char*>(&f[strings + word(f, at)])) {
                // The pointer goes into `f` itself, so writes through it change the image; it is
                // good only until `f` is resized.
                return &f[at];
            }
        }
    }
    return nullptr;
}

// A fault names the image's own functions only: not the C library's
// absolute symbols (one is a function at 0), not a variable, and a null
// pointer's target plainly as address 0.
TEST(ElfImage, AnAddressIsNamedByTheFunctionOfTheImagesCodeThatHoldsIt)
{
    std::vector<uint8_t> f = realImage();
    emu::ElfImage real("orvane.elf", f);
    uint32_t reset = real.address("Reset_Handler"), second = real.address("second");
    // An absolute function symbol moved over Reset_Handler's code, as big.
    uint8_t* absolute = symbolEntry(f, "vfscanf");
    ASSERT_NE(absolute, nullptr) << "the image has no absolute vfscanf any more: pick another";
    uint16_t shndx;
    memcpy(&shndx, absolute + 14, 2);
    ASSERT_EQ(shndx, 0xFFF1) << "vfscanf is no longer absolute";
    // Bit 0 marks a Thumb function in an ARM symbol's value. The 0x100 bytes cover both addresses
    // looked up below, reset and reset + 2, so the moved symbol competes for each.
    uint32_t value = reset | 1u, size = 0x100;
    memcpy(absolute + 4, &value, 4);
    memcpy(absolute + 8, &size, 4);
    emu::ElfImage image("orvane.elf", f);
    char resetAt[16], resetPlus2[16], secondAt[16];
    snprintf(resetAt, sizeof resetAt, "0x%08x", reset);
    snprintf(resetPlus2, sizeof resetPlus2, "0x%08x", reset + 2);
    snprintf(secondAt, sizeof secondAt, "0x%08x", second);
    struct Case {
        uint32_t address;
        std::string named;
    } cases[] = {
        {0, "address 0"},
        {reset, std::string(resetAt) + " (Reset_Handler+0x0)"},
        {reset + 2, std::string(resetPlus2) + " (Reset_Handler+0x2)"},
        {second, secondAt},
    };
    // `real` was built before the symbol was moved and `image` after it: the same names from both
    // show that the absolute symbol is passed over.
    for (const Case& c : cases) {
        EXPECT_EQ(image.describe(c.address), c.named);
        EXPECT_EQ(real.describe(c.address), c.named);
    }
}

TEST(ElfImage, ACorruptImageIsRefusedInOneLine)
{
    // `expected` is only a part of the message. The image cut to 40 bytes keeps its magic number
    // but not the whole 52-byte header; the 3 written at offset 18 is the machine number of the
    // Intel 386.
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> corrupt;
        const char* expected;
    } cases[] = {
        {"4 GB claimed in a small file", [](auto& f) { setSegmentField(f, 0, kFilesz, 0xFFFFFFF0u); },
         "bytes at offset"},
        {"bytes past the end of the file", [](auto& f) { setSegmentField(f, 0, kOffset, uint32_t(f.size() - 16)); },
         "bytes at offset"},
        {"loaded past the flash's end",
         [](auto& f) {
             // 0x0801FF00 leaves 256 bytes before the flash ends at 0x08020000, so a longer
             // segment runs past it.
             setSegmentField(f, 0, kPaddr, 0x0801FF00u);
             setSegmentField(f, 0, kVaddr, 0x0801FF00u);
         },
         "does not fit the part's flash"},
        {"loaded into the RAM", [](auto& f) { setSegmentField(f, 0, kPaddr, 0x20000000u); },
         "does not fit the part's flash"},
        {"more RAM than the part has", [](auto& f) { setSegmentField(f, 1, kMemsz, 0x10000u); },
         "does not fit the part's flash"},
        {"a segment at the top of the address space",
         [](auto& f) {
             // 0xFFFFFF00 + 0x200 wraps to 0x100 in 32 bits, so an end computed in that width
             // would look small and pass a plain upper limit.
             setSegmentField(f, 2, kVaddr, 0xFFFFFF00u);
             setSegmentField(f, 2, kMemsz, 0x200u);
         },
         "does not fit"},
        {"more bytes in the file than in memory", [](auto& f) { setSegmentField(f, 1, kMemsz, 4); },
         "does not fit"},
        {"cut short", [](auto& f) { f.resize(40); }, "ELF"},
        {"empty", [](auto& f) { f.clear(); }, "not an ELF file"},
        {"not ARM", [](auto& f) { f[18] = 3; }, "not a 32-bit ARM image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> f = realImage();
        c.corrupt(f);
        std::string path = ::testing::TempDir() + "corrupt.elf";
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the image is loaded. Opening it truncates what the previous case left.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), long(f.size()));
        // As orvane-sim --image loads it.
        try {
            // Only a std::runtime_error counts as a refusal: a std::bad_alloc from trusting a
            // claimed size would escape the catch and fail the test.
            imageDevice(path);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            std::string what = e.what();
            // Searching backwards from position 0 can match only at the start, so the message must
            // begin with the path.
            EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.expected), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

}  // namespace
