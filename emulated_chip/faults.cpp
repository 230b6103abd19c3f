// Board faults as the models report them: named at the PC and its function.
#include "emulated_chip/core_internal.h"

#include <stdio.h>

namespace emu {

namespace {

std::string where()
{
    if (!core.uc) {
        return "at no instruction (the peripheral bench)";
    }
    uint32_t pc = currentPc();
    return "at " + core.image->describe(pc);
}

}  // namespace

void fault(const std::string& what)
{
    // With 99 entries stored one more goes in; with 100 the new text is dropped, so a fault that
    // repeats cannot grow the record without end.
    if (state->record.faults.size() < 100) {
        state->record.faults.push_back(where() + ": " + what);
    }
}

void endingFault(const std::string& what)
{
    // No limit here: this entry is kept even when fault() has already filled the list.
    state->record.faults.push_back(where() + ": " + what);
}

void fatalFault(const std::string& what)
{
    // If the list is full this text is lost, but the run is still marked fatal and stopped.
    fault(what);
    state->record.fatal = true;
    uc_emu_stop(core.uc);
}

void eventsChanged()
{
    core.deadlineStale = true;
}

void noRegister(const char* block, uint32_t offset, bool write)
{
    char text[120];
    snprintf(text, sizeof text, "%s of %s+0x%03x: no register there", write ? "write" : "read", block, offset);
    fault(text);
}

void readOnlyWrite(const char* block, const char* reg)
{
    fault(std::string("write to ") + block + " " + reg + ", a read-only register");
}

uint32_t firmwareWord(const std::string& symbol, unsigned size)
{
    uint32_t address = symbol == "second" ? core.symbolSecond
                       : symbol == "subsecond" ? core.symbolSubsecond
                                               : core.image->address(symbol);
    // Zero first, because a size below four leaves the other bytes untouched, and a failed read
    // leaves them all: the caller then gets 0.
    uint32_t v = 0;
    uc_mem_read(core.uc, address, &v, size);
    return v;
}

bool firmwareHas(const std::string& symbol)
{
    return core.image->has(symbol);
}


}  // namespace emu
