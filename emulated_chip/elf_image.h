// The chip image as the emulator needs it: the bytes to load at their load
// addresses, and the symbols (to find the firmware's variables and to name
// the function around an address in a fault).
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace emu {

struct Segment {
    uint32_t address;  // where the bytes are loaded (the physical address)
    std::vector<uint8_t> bytes;
};

class ElfImage {
public:
    // Throws std::runtime_error naming the file and what is wrong with it,
    // in one line: among others a segment that does not fit the part's
    // flash and RAM, checked before anything is allocated for it.
    explicit ElfImage(const std::string& path);
    // The same from the file's bytes; `name` stands for the file in messages.
    ElfImage(const std::string& name, std::vector<uint8_t> file);

    const std::vector<Segment>& segments() const { return segments_; }
    // Address of a symbol; throws std::runtime_error when the image lacks it.
    uint32_t address(const std::string& name) const;
    bool has(const std::string& name) const { return byName_.count(name) != 0; }
    // Size of a function or object symbol (0 when unknown).
    uint32_t size(const std::string& name) const;
    // Where code is, for a fault's line: "0x0800NNNN (name+0xNN)" for a
    // function of the image's code that holds the address, else the bare
    // address in hex, and "address 0" for 0 (a call through a null pointer).
    std::string describe(uint32_t address) const;

private:
    static std::vector<uint8_t> readFile(const std::string& path);
    struct Symbol {
        std::string name;
        uint32_t size;
    };
    std::vector<Segment> segments_;
    std::map<std::string, uint32_t> byName_;
    std::map<uint32_t, Symbol> byAddress_;
    std::map<uint32_t, Symbol> code_;  // the functions in the image's code sections
    std::string path_;
};

}  // namespace emu
