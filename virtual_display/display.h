// The virtual display: fed the bytes of the display link as the real display
// receives them, each with its device time, and the state of its power rail.
// It has no clock of its own: time moves only with what it is fed.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "virtual_display/fonts.h"
#include "virtual_display/framebuffer.h"
#include "virtual_display/project.h"
#include "virtual_display/waveform.h"

namespace vd {

// Return codes of the instruction set.
namespace answer {
constexpr uint8_t kInvalidInstruction = 0x00, kSuccess = 0x01, kInvalidComponent = 0x02, kInvalidPage = 0x03,
                  kInvalidFont = 0x05, kInvalidWaveform = 0x12, kInvalidVariable = 0x1A,
                  kInvalidOperation = 0x1B, kWrongParameterCount = 0x1E, kNameTooLong = 0x23,
                  kBufferOverflow = 0x24, kReady = 0x88, kTransferFinished = 0xFD, kTransferReady = 0xFE;
}
const char* answerMeaning(uint8_t code);

// What the display sends back, with the time and the instruction it answers
// ("" for a power-on).
struct Answer {
    DeviceTime time;
    std::vector<uint8_t> bytes;  // the code(s) and 0xFF 0xFF 0xFF
    std::string instruction;
};

// Bytes the display could not act on, and faults of the sender it saw.
struct Incident {
    DeviceTime time;
    std::string text;
};

class Display {
public:
    explicit Display(const Project& project = orvaneProject());
    Display(const Project& project, std::shared_ptr<const Fonts> fonts);

    void onAnswer(std::function<void(const Answer&)> listener) { answerListener_ = std::move(listener); }
    void onIncident(std::function<void(const Incident&)> listener) { incidentListener_ = std::move(listener); }

    // The display rail switched at `time`.
    void setPower(DeviceTime time, bool on);
    // A byte whose stop bit ended at `time`. Times never go back.
    void receive(DeviceTime time, uint8_t byte);
    // Lets the display's own delays (start-up, the transfer's ready answer)
    // run up to `time`.
    void advanceTo(DeviceTime time);
    // Reports what is still pending (bytes lost so far), at the end of a run.
    void finish(DeviceTime time);

    // The screen as it is now.
    const Framebuffer& screen();
    const Project& project() const { return project_; }
    const Fonts& fonts() const { return *fonts_; }

    bool powered() const { return powered_; }
    bool started() const { return powered_ && startedAt_ == kNotStarting; }
    int page() const { return page_; }
    // The current page's object state (for tests and status lines).
    std::optional<std::string> text(const std::string& object) const;
    std::optional<int> value(const std::string& object) const;
    std::optional<uint16_t> background(const std::string& object) const;
    const Waveform* waveform() const;

private:
    struct ObjectState {
        const ObjectDesign* design;
        std::string text;
        int value;
        uint16_t pco, bco;
    };
    struct Transfer {
        bool active = false;
        bool ready = false;
        DeviceTime readyAt = 0;
        uint32_t remaining = 0;
        uint32_t early = 0;  // bytes that came before the ready answer
        int channel = 0;
        std::string instruction;
    };
    static constexpr DeviceTime kNotStarting = UINT64_MAX;

    void startUp(DeviceTime time, const std::string& cause);
    void showPage(int number);
    void execute(DeviceTime time, const std::string& text);
    int run(DeviceTime time, const std::string& text);
    int assign(const std::string& text);
    int xstr(const std::vector<std::string>& params);
    int waveformCommand(DeviceTime time, const std::string& word, const std::vector<std::string>& params,
                            const std::string& text);
    void answer(DeviceTime time, std::vector<uint8_t> codes, const std::string& instruction);
    void incident(DeviceTime time, std::string text);
    void reportLost(DeviceTime time);
    void drawObject(const ObjectState& o);
    void flushWaveform();
    ObjectState* findObject(const std::string& name);
    const ObjectState* findObject(const std::string& name) const;

    const Project& project_;
    std::shared_ptr<const Fonts> fonts_;
    Framebuffer fb_;
    std::function<void(const Answer&)> answerListener_;
    std::function<void(const Incident&)> incidentListener_;

    bool powered_ = false;
    DeviceTime startedAt_ = kNotStarting;  // start-up ends then
    std::string startCause_;
    int page_ = 0;
    std::vector<ObjectState> objects_;
    std::unique_ptr<Waveform> waveform_;
    bool waveformDirty_ = false;
    std::string pending_;  // bytes of the instruction being received
    int terminator_ = 0;
    uint8_t returnMode_ = 2;
    Transfer transfer_;
    uint64_t lostUnpowered_ = 0, lostStarting_ = 0;
    DeviceTime now_ = 0;
};

}  // namespace vd
