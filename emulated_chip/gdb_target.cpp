/*
 * Carries a debugger's requests from the server's thread to the thread that runs the chip, and
 * stop reasons back. hold() parks the run's thread in a loop that serves one posted task or
 * release at a time. onChip() posts a task and waits for the count of finished tasks; letGo()
 * posts a release and waits for the next hold or the run's end. The state they share is guarded by
 * mutex_, and each change to it that the other side waits for is announced through changed_.
 */
#include "emulated_chip/gdb_target.h"

#include <stdio.h>

#include <chrono>
#include <stdexcept>

#include "emulated_chip/core.h"
#include "emulated_chip/emulated_board.h"
#include "emulated_chip/memory_map.h"
#include "emulated_chip/peripheral_view.h"

namespace emu {

namespace {

// How often a held chip lets the run's surroundings (a window) look at
// their events: wall time, which only the person at the window sees.
constexpr std::chrono::milliseconds kHeldLook{20};

gdb::StopReason stopReasonOf(const Hold& h, bool hardware)
{
    gdb::StopReason r;
    switch (h.why) {
    case Hold::Why::Start:
    case Hold::Why::Step:
        r.kind = gdb::StopReason::Kind::Trap;
        break;
    case Hold::Why::Breakpoint:
        r.kind = hardware ? gdb::StopReason::Kind::HardwareBreakpoint : gdb::StopReason::Kind::SoftwareBreakpoint;
        break;
    case Hold::Why::Watchpoint:
        r.kind = gdb::StopReason::Kind::Watchpoint;
        // The numbers 0, 1 and 2 must agree with watchKindOf(), which maps the other way when a
        // watchpoint is set.
        r.watchKind = h.watchKind == 0 ? gdb::WatchKind::Write
                      : h.watchKind == 1 ? gdb::WatchKind::Read
                                         : gdb::WatchKind::Access;
        r.watchAddress = h.watchAddress;
        break;
    case Hold::Why::Interrupted:
        r.kind = gdb::StopReason::Kind::Interrupted;
        break;
    case Hold::Why::Fault:
        r.kind = gdb::StopReason::Kind::Fault;
        r.signal = 11;
        break;
    case Hold::Why::HistoryStart:
        r.kind = gdb::StopReason::Kind::HistoryStart;
        break;
    }
    return r;
}

int watchKindOf(gdb::WatchKind k)
{
    return k == gdb::WatchKind::Write ? 0 : k == gdb::WatchKind::Read ? 1 : 2;
}

}  // namespace

EmulatedChipTarget::EmulatedChipTarget(Hooks hooks, std::function<gdb::SessionEnd(gdb::DebugTarget&)> serve)
    : hooks_(std::move(hooks)), serve_(std::move(serve))
{
}

EmulatedChipTarget::~EmulatedChipTarget()
{
    // Destroying a std::thread that is still joinable ends the program. It is not joinable if the
    // chip was never held or joinServer() came first.
    if (server_.joinable()) {
        server_.join();
    }
}

void EmulatedChipTarget::attach()
{
    attachDebugger(this, hooks_.noGoingBack.empty());
}

std::optional<gdb::SessionEnd> EmulatedChipTarget::sessionEnd()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return end_;
}

// ---- the run's thread

Release EmulatedChipTarget::hold(const Hold& why)
{
    uint32_t pc = coreRegisterValue(15);
    // An address in both sets is reported as a hardware breakpoint. The sets need no lock, since
    // they are touched on this thread only.
    bool hardware = why.why == Hold::Why::Breakpoint && hardwareBreakpoints_.count(pc);
    std::unique_lock<std::mutex> lock(mutex_);
    // True at the first hold only. The new thread's first request blocks on mutex_ until the
    // fields below are set.
    if (!server_.joinable()) {
        server_ = std::thread([this] { serverThread(); });
    }
    stop_ = stopReasonOf(why, hardware);
    held_ = true;
    // letGo() compares this count to tell a new hold from the one it released.
    holds_++;
    changed_.notify_all();
    if (hooks_.heldChanged) {
        // The hook runs unlocked, so it may call sessionEnd(), which takes the same mutex. A task
        // posted meanwhile stays in task_ until the loop below looks.
        lock.unlock();
        hooks_.heldChanged(true);
        lock.lock();
    }
    for (;;) {
        // Tasks run with mutex_ held, so a task must not call onChip(), letGo() or anything else
        // that locks it.
        if (task_) {
            (*task_)();
            task_ = nullptr;
            tasksDone_++;
            changed_.notify_all();
            continue;
        }
        if (release_) {
            Release how = *release_;
            // Both are cleared before the lock is dropped: a request arriving from here on waits
            // for the next hold, and the next hold does not find an old release.
            release_.reset();
            held_ = false;
            changed_.notify_all();
            lock.unlock();
            if (hooks_.heldChanged) {
                hooks_.heldChanged(false);
            }
            if (how == Release::Kill && hooks_.killed) {
                hooks_.killed();
            }
            return how;
        }
        // A wakeup without cause does no harm, as the loop tests task_ and release_ again.
        if (!hooks_.whileHeld) {
            changed_.wait(lock);
        } else if (changed_.wait_for(lock, kHeldLook) == std::cv_status::timeout) {
            lock.unlock();
            bool keep = hooks_.whileHeld();
            lock.lock();
            // The server may have posted a release while the lock was open for the hook; that one
            // is kept.
            if (!keep && !release_) {
                release_ = Release::Detach;
            }
        }
    }
}

// Without a check, as after reset(), the answer is false.
bool EmulatedChipTarget::stopRequested()
{
    // The server's thread waits in resume() meanwhile: its check is ours to ask.
    return check_ && check_->stopRequested();
}

void EmulatedChipTarget::runEnded()
{
    // GDB is told once the run's outputs are finished and its exit status
    // is known (runOver()); until then requests find nothing held.
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

void EmulatedChipTarget::runOver(const gdb::StopReason& how)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Set here as well, so that requests waiting in onChip() return even if runEnded() was not
    // called before.
    ended_ = true;
    over_ = how;
    changed_.notify_all();
}

void EmulatedChipTarget::joinServer()
{
    if (server_.joinable()) {
        server_.join();
    }
}

// ---- the server's thread

void EmulatedChipTarget::serverThread()
{
    // Runs without the lock, because the requests made inside it take the lock themselves.
    gdb::SessionEnd end = serve_(*this);
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = end;
    if (held_) {
        // Detached or gone: the run goes on alone. Killed: it ends.
        release_ = end == gdb::SessionEnd::Killed ? Release::Kill : Release::Detach;
    }
    changed_.notify_all();
}

bool EmulatedChipTarget::onChip(const std::function<void()>& task)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A request made while the chip runs waits here for the next hold, or for the run to end.
    changed_.wait(lock, [this] { return held_ || ended_; });
    if (!held_) {
        return false;
    }
    // With 4 tasks done so far, this request is finished when the count reaches 5. There is one
    // task slot, so requests must come one at a time, as they do from the single server thread.
    uint64_t done = tasksDone_ + 1;
    // Only the address is stored; the function outlives its use because this call does not return
    // before the task is counted.
    task_ = &task;
    changed_.notify_all();
    changed_.wait(lock, [this, done] { return tasksDone_ >= done; });
    return true;
}

gdb::StopReason EmulatedChipTarget::letGo(Release how, gdb::StopCheck* check)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for over_, not ended_: between runEnded() and runOver() there is no stop reason to
    // return yet.
    changed_.wait(lock, [this] { return held_ || over_; });
    // Taken before the release: if it is 3 now, the next hold makes it 4, even if that hold comes
    // before this thread wakes.
    uint64_t holds = holds_;
    if (held_) {
        check_ = check;
        release_ = how;
        changed_.notify_all();
        changed_.wait(lock, [this, holds] { return holds_ != holds || over_; });
        check_ = nullptr;
    }
    // An unchanged count means the wait ended because the run is over, so over_ has a value below.
    if (holds_ != holds) {
        return stop_;
    }
    return *over_;
}

uint32_t EmulatedChipTarget::readRegister(int number)
{
    // The value returned if the run has ended and the task never runs.
    uint32_t value = 0;
    onChip([&] { value = coreDebugRegister(number); });
    return value;
}

void EmulatedChipTarget::writeRegister(int number, uint32_t value)
{
    onChip([&] {
        chipChangedByDebugger();
        coreSetDebugRegister(number, value);
    });
}

bool EmulatedChipTarget::readMemory(uint32_t address, uint8_t* out, uint32_t length)
{
    bool ok = false;
    onChip([&] {
        // A register read through its model may have the effects a read has
        // (a flag's clearing begun): a change, as a write is.
        bool plain = false;
        for (const MemoryRegion& r : coreMemoryRegions()) {
            // The whole range must lie within one region without registers. The sums are 64 bits
            // wide: 0xfffffffc + 8 would wrap to 4 in 32 bits and seem to fit.
            plain = plain || (!r.registers && address >= r.base && uint64_t(address) + length <= uint64_t(r.base) + r.size);
        }
        if (!plain) {
            // In the past nothing may be changed, so the read is not made and the caller gets
            // false.
            if (chipInItsPast()) {
                return;
            }
            chipChangedByDebugger();
        }
        ok = coreDebugRead(address, out, length);
    });
    return ok;
}

bool EmulatedChipTarget::writeMemory(uint32_t address, const uint8_t* data, uint32_t length)
{
    bool ok = false;
    onChip([&] {
        chipChangedByDebugger();
        ok = coreDebugWrite(address, data, length);
    });
    return ok;
}

gdb::StopReason EmulatedChipTarget::step(gdb::StopCheck& check)
{
    return letGo(Release::Step, &check);
}

gdb::StopReason EmulatedChipTarget::resume(gdb::StopCheck& check)
{
    return letGo(Release::Run, &check);
}

gdb::StopReason EmulatedChipTarget::reverseStep(gdb::StopCheck& check)
{
    // When the run cannot go back, the answer comes at once and the chip stays held.
    return hooks_.noGoingBack.empty() ? letGo(Release::StepBack, &check) : cannotGoBack(hooks_.noGoingBack);
}

gdb::StopReason EmulatedChipTarget::reverseResume(gdb::StopCheck& check)
{
    return hooks_.noGoingBack.empty() ? letGo(Release::RunBack, &check) : cannotGoBack(hooks_.noGoingBack);
}

std::string EmulatedChipTarget::changeRefused()
{
    // Empty means that changes are allowed; it also stays empty when the run has ended.
    std::string why;
    onChip([&] {
        if (chipInItsPast()) {
            char line[200];
            // There are 32000 units of device time to the millisecond: 48000 prints as 1.500 ms.
            snprintf(line, sizeof line,
                     "held in the run's past (%.3f ms of device time, gone back): the past cannot be changed; "
                     "continue forward to where the run had reached first",
                     double(now()) / 32000.0);
            why = line;
        }
    });
    return why;
}

std::string EmulatedChipTarget::history()
{
    if (!hooks_.noGoingBack.empty()) {
        return "no history kept: " + hooks_.noGoingBack + "\n";
    }
    std::string text;
    onChip([&] { text = chipHistoryFigures(); });
    return text;
}

bool EmulatedChipTarget::insertBreakpoint(gdb::BreakpointKind kind, uint32_t address)
{
    // Code runs from the flash (or its alias at 0) only.
    if (!(address >= kFlashBase && address < kFlashBase + kFlashSize) && !(address < kFlashSize)) {
        return false;
    }
    // False here means that the run has ended and nothing was inserted.
    return onChip([&] {
        (kind == gdb::BreakpointKind::Hardware ? hardwareBreakpoints_ : softwareBreakpoints_).insert(address);
        coreSetDebugBreakpoint(address, true);
    });
}

void EmulatedChipTarget::removeBreakpoint(gdb::BreakpointKind kind, uint32_t address)
{
    onChip([&] {
        (kind == gdb::BreakpointKind::Hardware ? hardwareBreakpoints_ : softwareBreakpoints_).erase(address);
        // Both kinds share one breakpoint in the core, so it is cleared only when neither set
        // still has the address.
        if (!hardwareBreakpoints_.count(address) && !softwareBreakpoints_.count(address)) {
            coreSetDebugBreakpoint(address, false);
        }
    });
}

bool EmulatedChipTarget::insertWatchpoint(gdb::WatchKind kind, uint32_t address, uint32_t length)
{
    bool ok = false;
    onChip([&] { ok = coreAddWatch(watchKindOf(kind), address, length); });
    return ok;
}

void EmulatedChipTarget::removeWatchpoint(gdb::WatchKind kind, uint32_t address, uint32_t length)
{
    onChip([&] { coreRemoveWatch(watchKindOf(kind), address, length); });
}

std::string EmulatedChipTarget::deviceTime()
{
    std::string text;
    onChip([&] {
        if (hooks_.deviceTime) {
            text = hooks_.deviceTime();
        } else {
            char line[40];
            snprintf(line, sizeof line, "%llu cycles", static_cast<unsigned long long>(now()));
            text = line;
        }
    });
    return text;
}

void EmulatedChipTarget::reset()
{
    onChip([] { chipChangedByDebugger(); });
    // The change is recorded while the chip is still held, then the chip is let go. This returns
    // at the next hold or the run's end, and the stop reason is dropped.
    letGo(Release::Reset, nullptr);
}

std::string EmulatedChipTarget::statistics()
{
    std::string text;
    onChip([&] { text = hooks_.statistics ? hooks_.statistics() : ""; });
    return text;
}

std::string EmulatedChipTarget::peripheral(const std::string& name)
{
    std::string text;
    onChip([&] {
        if (name.empty()) {
            text = "peripherals (monitor peripheral NAME shows one):";
            for (const std::string& n : peripheralNames()) {
                text += " " + n + ",";
            }
            // Each name adds a trailing comma; the last one becomes the line's end.
            text.back() = '\n';
            return;
        }
        // An unknown name must not throw out of the task: the exception would leave hold() on the
        // run's thread before the task is counted, and the server would wait on.
        try {
            text = formatPeripheral(viewPeripheral(name)) +
                   "(read as they are, without a read's effects: no flag cleared, nothing started)\n";
        } catch (const std::invalid_argument& e) {
            text = std::string(e.what()) + "\n";
        }
    });
    return text;
}

std::string EmulatedChipTarget::memoryMapXml()
{
    // Flash and RAM are written as they are (the flash as a probe programs
    // it), registers through their models: all "ram" to GDB, which would
    // otherwise refuse to write the flash but through flash packets.
    std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
        "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n"
        "<memory-map>\n";
    char line[120];
    // Asked directly, not through onChip(), so the map is answered without waiting for a hold.
    for (const MemoryRegion& r : coreMemoryRegions()) {
        snprintf(line, sizeof line, "  <memory type=\"ram\" start=\"0x%08x\" length=\"0x%x\"/>\n", r.base, r.size);
        xml += line;
    }
    return xml + "</memory-map>\n";
}

}  // namespace emu
