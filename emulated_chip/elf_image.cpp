/*
 * Turns an ELF file into load segments that are checked against the part, and into symbol tables
 * for lookups by name and by address. The path constructor reads the whole file and hands the
 * bytes to the other constructor, which goes through the program headers first, then through the
 * sections twice: once to find those that hold code, once to read the symbols. A problem with the
 * file or its segments throws, so a finished image has at least one segment. The lookups
 * afterwards use only the maps filled here.
 */
#include "emulated_chip/elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <stdexcept>

#include "emulated_chip/memory_map.h"

namespace emu {

namespace {

// Far more than any image for a 128 KB flash, debug information included.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;

// Ends the libelf descriptor on every way out, since the constructor throws from many places. The
// descriptor points into the `file` parameter, which outlives it.
struct ElfHandle {
    Elf* elf = nullptr;
    ~ElfHandle()
    {
        if (elf) {
            elf_end(elf);
        }
    }
};

// 0 is a valid descriptor, so -1 stands for none.
struct FileHandle {
    int fd = -1;
    ~FileHandle()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
};

// Compares by subtraction, so that no sum of file-supplied numbers can overflow. In a 0x20000-byte
// region, 0x100 bytes at offset 0x1FF00 just fit and 0x101 do not.
bool within(uint64_t address, uint64_t bytes, uint64_t base, uint64_t size)
{
    return address >= base && bytes <= size && address - base <= size - bytes;
}

// Bytes above 0x7E are refused whether char is signed or not: as negative values they are below
// 0x20.
bool printableName(const char* name)
{
    for (const char* c = name; *c; c++) {
        if (*c < 0x20 || *c > 0x7E) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<uint8_t> ElfImage::readFile(const std::string& path)
{
    auto fail = [&](const std::string& what) { throw std::runtime_error(path + ": " + what); };
    FileHandle f;
    f.fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0) {
        fail("cannot be opened");
    }
    // Checked before the size, because st_size gives the length of the contents only for a regular
    // file.
    if (!S_ISREG(st.st_mode)) {
        fail("not a regular file");
    }
    if (st.st_size > kMaxFileBytes) {
        fail("over 64 MB, too large for an image");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // read may return fewer bytes than asked for, hence the loop. A return of 0 before the end
    // means the file has shrunk, and it has to fail or the loop would never finish.
    while (done < bytes.size()) {
        ssize_t n = read(f.fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            fail("cannot be read");
        }
        done += static_cast<size_t>(n);
    }
    return bytes;
}

ElfImage::ElfImage(const std::string& path) : ElfImage(path, readFile(path)) {}

ElfImage::ElfImage(const std::string& name, std::vector<uint8_t> file) : path_(name)
{
    auto fail = [&](const std::string& what) { throw std::runtime_error(name + ": " + what); };
    // libelf requires this call before its other functions are used.
    if (elf_version(EV_CURRENT) == EV_NONE) {
        fail("libelf cannot be initialised");
    }
    ElfHandle f;
    // libelf only reads the image it is given with ELF_C_READ.
    f.elf = elf_memory(reinterpret_cast<char*>(file.data()), file.size());
    if (!f.elf || elf_kind(f.elf) != ELF_K_ELF) {
        fail("not an ELF file");
    }
    GElf_Ehdr header;
    if (!gelf_getehdr(f.elf, &header) || header.e_ident[EI_CLASS] != ELFCLASS32 || header.e_machine != EM_ARM) {
        fail("not a 32-bit ARM image");
    }
    size_t count = 0;
    if (elf_getphdrnum(f.elf, &count) != 0) {
        fail("no program headers");
    }
    for (size_t i = 0; i < count; i++) {
        GElf_Phdr ph;
        if (!gelf_getphdr(f.elf, static_cast<int>(i), &ph) || ph.p_type != PT_LOAD ||
            (ph.p_filesz == 0 && ph.p_memsz == 0)) {
            continue;
        }
        // Every claim checked against the file and the part before anything
        // is allocated: the bytes go into the flash at the load address, the
        // segment runs from the flash or the RAM.
        char text[200];
        // The offset is tested first, so that the subtraction after it cannot wrap.
        if (ph.p_offset > file.size() || ph.p_filesz > file.size() - ph.p_offset) {
            snprintf(text, sizeof text, "segment %zu: %llu bytes at offset %llu of a %zu-byte file", i,
                     (unsigned long long)ph.p_filesz, (unsigned long long)ph.p_offset, file.size());
            fail(text);
        }
        // The load address and the run address are judged apart: initialised data is stored in
        // flash and runs in RAM. A segment without file bytes has nothing to place, so its load
        // address is not checked.
        bool loads = ph.p_filesz == 0 || within(ph.p_paddr, ph.p_filesz, kFlashBase, kFlashSize);
        bool runs = ph.p_filesz <= ph.p_memsz && (within(ph.p_vaddr, ph.p_memsz, kFlashBase, kFlashSize) ||
                                                  within(ph.p_vaddr, ph.p_memsz, kRamBase, kRamSize));
        if (!loads || !runs) {
            snprintf(text, sizeof text,
                     "segment %zu (%llu bytes loaded at 0x%llx, %llu in memory at 0x%llx) does not fit the part's "
                     "flash (128 KB at 0x%08x) and RAM (16 KB at 0x%08x)",
                     i, (unsigned long long)ph.p_filesz, (unsigned long long)ph.p_paddr,
                     (unsigned long long)ph.p_memsz, (unsigned long long)ph.p_vaddr, kFlashBase, kRamBase);
            fail(text);
        }
        if (ph.p_filesz == 0) {
            continue;  // zeroed by the start-up code, nothing to load
        }
        Segment s;
        s.address = static_cast<uint32_t>(ph.p_paddr);
        s.bytes.assign(file.begin() + static_cast<long>(ph.p_offset),
                       file.begin() + static_cast<long>(ph.p_offset + ph.p_filesz));
        segments_.push_back(std::move(s));
    }
    if (segments_.empty()) {
        fail("nothing to load");
    }
    // The sections that hold the image's code: only a function there names
    // an address a fault is at (the C library brings absolute ones).
    std::set<size_t> codeSections;
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(f.elf, section)) != nullptr) {
        GElf_Shdr sh;
        if (gelf_getshdr(section, &sh) && (sh.sh_flags & SHF_EXECINSTR) && (sh.sh_flags & SHF_ALLOC)) {
            codeSections.insert(elf_ndxscn(section));
        }
    }
    // A null section makes elf_nextscn start again. The second pass is needed because the symbols
    // are judged by the complete set of code sections.
    section = nullptr;
    while ((section = elf_nextscn(f.elf, section)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh) || sh.sh_type != SHT_SYMTAB) {
            continue;
        }
        Elf_Data* data = elf_getdata(section, nullptr);
        // An entry size of 0 would divide by zero; such a table counts as empty.
        size_t symbols = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        for (size_t k = 0; data && k < symbols; k++) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(k), &sym)) {
                continue;
            }
            // sh_link is the index of the string table that belongs to this symbol table.
            const char* name = elf_strptr(f.elf, sh.sh_link, sym.st_name);
            if (!name || !*name || name[0] == '$') {
                continue;  // mapping symbols ($t, $d) name no code
            }
            if (!printableName(name)) {
                continue;  // no name of this image's: it could not be shown in a fault's line
            }
            uint32_t address = static_cast<uint32_t>(sym.st_value);
            int type = GELF_ST_TYPE(sym.st_info);
            if (type == STT_FUNC) {
                // A Thumb function's symbol value is odd: 0x08000101 means code at 0x08000100.
                address &= ~1u;  // Thumb bit
            }
            // For a name that occurs twice, as static functions of two sources can, emplace keeps
            // the first address. The maps by address do the opposite: the last symbol at an
            // address replaces the earlier ones.
            byName_.emplace(name, address);
            if (type == STT_FUNC || type == STT_OBJECT) {
                byAddress_[address] = Symbol{name, static_cast<uint32_t>(sym.st_size)};
            }
            if (type == STT_FUNC && codeSections.count(sym.st_shndx)) {
                code_[address] = Symbol{name, static_cast<uint32_t>(sym.st_size)};
            }
        }
    }
}

uint32_t ElfImage::address(const std::string& name) const
{
    auto it = byName_.find(name);
    if (it == byName_.end()) {
        throw std::runtime_error(path_ + ": no symbol " + name);
    }
    return it->second;
}

// Goes from name to address to symbol, so aliases at one address all get the size of the symbol
// stored last.
uint32_t ElfImage::size(const std::string& name) const
{
    auto it = byAddress_.find(address(name));
    return it == byAddress_.end() ? 0 : it->second.size;
}

std::string ElfImage::describe(uint32_t address) const
{
    char text[160];
    if (address == 0) {
        return "address 0";
    }
    // upper_bound finds the first function beyond the address, so the one before it is the only
    // candidate. With a function of 0x20 bytes at 0x08000100, 0x08000110 gives +0x10, while
    // 0x08000120 is past its end and stays a bare number.
    auto it = code_.upper_bound(address);
    if (it != code_.begin()) {
        --it;
        uint32_t offset = address - it->first;
        // A function of unknown size is named only at its very first address.
        if (offset < it->second.size || (it->second.size == 0 && offset == 0)) {
            snprintf(text, sizeof text, "0x%08x (%s+0x%x)", address, it->second.name.c_str(), offset);
            return text;
        }
    }
    snprintf(text, sizeof text, "0x%08x", address);
    return text;
}

}  // namespace emu
