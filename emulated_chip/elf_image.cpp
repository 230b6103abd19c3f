#include "emulated_chip/elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <stdio.h>
#include <unistd.h>

#include <stdexcept>

namespace emu {

namespace {

struct ElfFile {
    int fd = -1;
    Elf* elf = nullptr;
    ~ElfFile()
    {
        if (elf) {
            elf_end(elf);
        }
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

ElfImage::ElfImage(const std::string& path) : path_(path)
{
    auto fail = [&](const std::string& what) { throw std::runtime_error(path + ": " + what); };
    if (elf_version(EV_CURRENT) == EV_NONE) {
        fail("libelf cannot be initialised");
    }
    ElfFile f;
    f.fd = open(path.c_str(), O_RDONLY);
    if (f.fd < 0) {
        fail("cannot be opened");
    }
    f.elf = elf_begin(f.fd, ELF_C_READ, nullptr);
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
        if (!gelf_getphdr(f.elf, static_cast<int>(i), &ph) || ph.p_type != PT_LOAD || ph.p_filesz == 0) {
            continue;
        }
        Segment s;
        s.address = static_cast<uint32_t>(ph.p_paddr);
        s.bytes.resize(ph.p_filesz);
        if (pread(f.fd, s.bytes.data(), ph.p_filesz, static_cast<off_t>(ph.p_offset)) !=
            static_cast<ssize_t>(ph.p_filesz)) {
            fail("truncated");
        }
        segments_.push_back(std::move(s));
    }
    if (segments_.empty()) {
        fail("nothing to load");
    }
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(f.elf, section)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh) || sh.sh_type != SHT_SYMTAB) {
            continue;
        }
        Elf_Data* data = elf_getdata(section, nullptr);
        size_t symbols = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        for (size_t k = 0; data && k < symbols; k++) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(k), &sym)) {
                continue;
            }
            const char* name = elf_strptr(f.elf, sh.sh_link, sym.st_name);
            if (!name || !*name || name[0] == '$') {
                continue;  // mapping symbols ($t, $d) name no code
            }
            uint32_t address = static_cast<uint32_t>(sym.st_value);
            int type = GELF_ST_TYPE(sym.st_info);
            if (type == STT_FUNC) {
                address &= ~1u;  // Thumb bit
            }
            byName_.emplace(name, address);
            if (type == STT_FUNC || type == STT_OBJECT) {
                byAddress_[address] = Symbol{name, static_cast<uint32_t>(sym.st_size)};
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

uint32_t ElfImage::size(const std::string& name) const
{
    auto it = byAddress_.find(address(name));
    return it == byAddress_.end() ? 0 : it->second.size;
}

std::string ElfImage::describe(uint32_t address) const
{
    char text[160];
    auto it = byAddress_.upper_bound(address);
    if (it != byAddress_.begin()) {
        --it;
        uint32_t offset = address - it->first;
        if (offset < it->second.size || (it->second.size == 0 && offset == 0)) {
            snprintf(text, sizeof text, "0x%08x (%s+0x%x)", address, it->second.name.c_str(), offset);
            return text;
        }
    }
    snprintf(text, sizeof text, "0x%08x", address);
    return text;
}

}  // namespace emu
