/*
 * Turns power changes and serial bytes into a picture, answers and incidents. setPower and receive
 * first call advanceTo, so that start-up and transfer events already due happen before the new
 * input counts. Bytes gather in pending_ until three 0xFF end an instruction; execute passes it to
 * run, whose result code is sent or held back according to returnMode_. Instructions change
 * objects_, the waveform and the framebuffer, but painting new waveform points is put off through
 * waveformDirty_ until something else is drawn or screen() is called. Listeners are called from
 * inside these methods.
 */
#include "virtual_display/display.h"

#include <algorithm>
#include <map>

#include "virtual_display/instruction.h"

namespace vd {

namespace {

// The serial buffer's size: an instruction longer than this never ends.
constexpr size_t kSerialBuffer = 1024;
constexpr size_t kLongestVariableName = 29;
// Run's result for instructions that answer in their own way (addt, rest).
constexpr int kNoAnswer = -1;

// Keeps one rendered font set for each project, so further displays of it don't render the glyphs
// again. The key is the project's address, so a project has to stay alive and keep its fonts. The
// map is shared by all displays: calls must not overlap between threads.
std::shared_ptr<const Fonts> fontsOf(const Project& project)
{
    static std::map<const Project*, std::shared_ptr<const Fonts>> cache;
    std::shared_ptr<const Fonts>& f = cache[&project];
    if (!f) {
        f = std::make_shared<const Fonts>(project.fonts);
    }
    return f;
}

bool inRange(long v, long low, long high)
{
    return v >= low && v <= high;
}

}  // namespace

const char* answerMeaning(uint8_t code)
{
    switch (code) {
    case answer::kInvalidInstruction: return "invalid instruction";
    case answer::kSuccess: return "success";
    case answer::kInvalidComponent: return "invalid component";
    case answer::kInvalidPage: return "invalid page";
    case answer::kInvalidFont: return "invalid font";
    case answer::kInvalidWaveform: return "invalid waveform id or channel";
    case answer::kInvalidVariable: return "invalid variable or attribute";
    case answer::kInvalidOperation: return "invalid variable operation";
    case answer::kWrongParameterCount: return "wrong number of parameters";
    case answer::kNameTooLong: return "variable name too long";
    case answer::kBufferOverflow: return "serial buffer overflow";
    case answer::kReady: return "ready";
    case answer::kTransferFinished: return "transparent data finished";
    case answer::kTransferReady: return "transparent data ready";
    default: return "unknown";
    }
}

Display::Display(const Project& project) : Display(project, fontsOf(project)) {}

// The project is held by reference and objects_ later points into its pages, so it has to outlive
// the display.
Display::Display(const Project& project, std::shared_ptr<const Fonts> fonts)
    : project_(project), fonts_(std::move(fonts)), fb_(project.width, project.height)
{
}

// ------------------------------------------------------------ power and time

void Display::setPower(DeviceTime time, bool on)
{
    advanceTo(time);
    if (on == powered_) {
        return;
    }
    if (!on) {
        // Losing power drops a half-received instruction, a transfer and a running start-up
        // without an incident. waveformDirty_ must go too: waveform_ still exists, and the next
        // screen() would paint it onto the black framebuffer.
        powered_ = false;
        startedAt_ = kNotStarting;
        pending_.clear();
        terminator_ = 0;
        transfer_ = Transfer{};
        waveformDirty_ = false;
        fb_.fill(fb_.whole(), colour::kBlack);
        return;
    }
    // Bytes that came without power are reported here, ahead of the start-up answer.
    reportLost(now_);
    powered_ = true;
    startUp(now_, "");
}

// Shared by power-on and the rest instruction; page 0 and the ready answer follow from advanceTo
// after startupTime. The return mode falls back to 2, so a sender that wants another must set it
// again. With objects_ empty, text(), value() and background() give nullopt until then.
void Display::startUp(DeviceTime time, const std::string& cause)
{
    startedAt_ = time + project_.startupTime;
    startCause_ = cause;
    pending_.clear();
    terminator_ = 0;
    transfer_ = Transfer{};
    returnMode_ = 2;
    waveform_.reset();
    waveformDirty_ = false;
    objects_.clear();
    fb_.fill(fb_.whole(), colour::kBlack);
    answer(time, {0x00, 0x00, 0x00}, cause);
}

// Runs what has fallen due and stamps it with its due time, not the time of the call: with
// start-up ending at 500 and the next byte at 800, the ready answer carries 500. A `time` before
// now_ changes nothing. Start-up and a transfer are never both waiting, as startUp resets the
// transfer and receive runs no instruction during start-up.
void Display::advanceTo(DeviceTime time)
{
    now_ = std::max(now_, time);
    if (startedAt_ != kNotStarting && now_ >= startedAt_) {
        DeviceTime at = startedAt_;
        // Cleared before any listener is called, so one that asks started() already gets true.
        startedAt_ = kNotStarting;
        showPage(0);
        answer(at, {answer::kReady}, startCause_);
        if (lostStarting_) {
            incident(at, std::to_string(lostStarting_) + " bytes arrived while the display was starting up: lost");
            lostStarting_ = 0;
        }
    }
    if (transfer_.active && !transfer_.ready && now_ >= transfer_.readyAt) {
        transfer_.ready = true;
        answer(transfer_.readyAt, {answer::kTransferReady}, transfer_.instruction);
        if (transfer_.early) {
            incident(transfer_.readyAt, "sender fault: " + std::to_string(transfer_.early) +
                                            " bytes came before the ready answer to " + transfer_.instruction +
                                            ": lost");
        }
        // A transfer of 0 bytes ends as soon as it is ready. receive can't end it, as it counts
        // remaining down before comparing with 0.
        if (transfer_.remaining == 0) {
            transfer_.active = false;
            answer(transfer_.readyAt, {answer::kTransferFinished}, transfer_.instruction);
        }
    }
}

void Display::reportLost(DeviceTime time)
{
    if (lostUnpowered_) {
        incident(time, std::to_string(lostUnpowered_) + " bytes arrived while the display was unpowered: lost");
        lostUnpowered_ = 0;
    }
}

// The loss counters are cleared once reported, but pending_ and transfer_ stay as they are, so a
// second call would report those two again. The size given for pending_ includes any 0xFF already
// received.
void Display::finish(DeviceTime time)
{
    advanceTo(time);
    reportLost(now_);
    if (lostStarting_) {
        incident(now_, std::to_string(lostStarting_) + " bytes arrived while the display was starting up: lost");
        lostStarting_ = 0;
    }
    if (!pending_.empty()) {
        incident(now_, std::to_string(pending_.size()) + " bytes of an instruction without its terminator");
    }
    if (transfer_.active) {
        incident(now_, transfer_.instruction + ": " + std::to_string(transfer_.remaining) +
                           " raw bytes still missing");
    }
}

// ------------------------------------------------------------ receiving

void Display::receive(DeviceTime time, uint8_t byte)
{
    // Time moves first, so a byte that ends exactly when start-up does, or exactly at readyAt, is
    // accepted and not counted as lost.
    advanceTo(time);
    if (!powered_) {
        lostUnpowered_++;
        return;
    }
    if (startedAt_ != kNotStarting) {
        lostStarting_++;
        return;
    }
    // While a transfer is active its bytes bypass pending_, so 0xFF is an ordinary point here and
    // not part of a terminator.
    if (transfer_.active) {
        if (!transfer_.ready) {
            // Early bytes don't lower remaining: if 10 of 100 come too soon, the transfer still
            // waits for 100 after the ready answer.
            transfer_.early++;
            return;
        }
        if (waveform_) {
            waveform_->add(transfer_.channel, byte);
        }
        if (--transfer_.remaining == 0) {
            transfer_.active = false;
            // Set only with the last byte, so the points of an unfinished transfer don't by
            // themselves cause a repaint.
            waveformDirty_ = true;
            answer(now_, {answer::kTransferFinished}, transfer_.instruction);
        }
        return;
    }
    pending_.push_back(static_cast<char>(byte));
    // Only 0xFF bytes in a row count; a single one inside an instruction stays part of its text.
    terminator_ = byte == 0xFF ? terminator_ + 1 : 0;
    // Tested before the size, so the longest instruction that runs has 1021 bytes: its third 0xFF
    // brings pending_ to exactly 1024.
    if (terminator_ == 3) {
        std::string text = pending_.substr(0, pending_.size() - 3);
        // The receive state is cleared before execute, so bytes fed in by a listener start a new
        // instruction.
        pending_.clear();
        terminator_ = 0;
        execute(now_, text);
    } else if (pending_.size() >= kSerialBuffer) {
        // Sent directly and not through execute, so the return mode can't silence it.
        answer(now_, {answer::kBufferOverflow}, pending_.substr(0, 40) + "...");
        pending_.clear();
        terminator_ = 0;
    }
}

// returnMode_ is read after run, so a change of mode governs its own answer: in mode 2, bkcmd=3 is
// answered with success, while bkcmd=0 stays silent.
void Display::execute(DeviceTime time, const std::string& text)
{
    int code = run(time, text);
    if (code == kNoAnswer) {
        return;
    }
    bool success = code == answer::kSuccess;
    // Return modes: 0 none, 1 successes, 2 failures, 3 both.
    if ((success && (returnMode_ & 1)) || (!success && (returnMode_ & 2))) {
        answer(time, {static_cast<uint8_t>(code)}, text);
    }
}

int Display::run(DeviceTime time, const std::string& text)
{
    Instruction in = parseInstruction(text);
    switch (in.form) {
    case Instruction::Form::Empty:
    case Instruction::Form::Malformed:
        return answer::kInvalidInstruction;
    case Instruction::Form::Assignment:
        return assign(text);
    case Instruction::Form::Command:
        break;
    }
    const std::vector<std::string>& p = in.params;
    if (in.word == "page") {
        if (p.size() != 1) {
            return answer::kWrongParameterCount;
        }
        // A page matches by number or by name. showPage uses the number as an index into
        // project_.pages, so each page's number has to equal its position there.
        for (const PageDesign& page : project_.pages) {
            std::optional<long> n = numberValue(p[0]);
            if ((n && *n == page.number) || p[0] == page.name) {
                showPage(page.number);
                return answer::kSuccess;
            }
        }
        return answer::kInvalidPage;
    }
    if (in.word == "xstr") {
        return xstr(p);
    }
    if (in.word == "add" || in.word == "addt" || in.word == "cle") {
        return waveformCommand(time, in.word, p, text);
    }
    if (in.word == "rest") {
        if (!p.empty()) {
            return answer::kWrongParameterCount;
        }
        // The start-up answers are sent whatever the return mode is, and a success code would only
        // add to them.
        startUp(time, text);
        return kNoAnswer;
    }
    if (in.word == "bkcmd") {
        if (p.size() != 1) {
            return answer::kWrongParameterCount;
        }
        std::optional<long> mode = numberValue(p[0]);
        if (!mode || !inRange(*mode, 0, 3)) {
            return answer::kInvalidOperation;
        }
        returnMode_ = static_cast<uint8_t>(*mode);
        return answer::kSuccess;
    }
    return answer::kInvalidInstruction;
}

// ------------------------------------------------------------ instructions

int Display::assign(const std::string& text)
{
    // Each check returns before anything is changed, so a refused assignment leaves the object and
    // the screen as they were.
    Instruction in = parseInstruction(text);
    if (in.variable.size() > kLongestVariableName) {
        return answer::kNameTooLong;
    }
    if (in.variable == "bkcmd") {
        std::optional<long> mode = numberValue(in.value);
        if (!mode || !inRange(*mode, 0, 3)) {
            return answer::kInvalidOperation;
        }
        returnMode_ = static_cast<uint8_t>(*mode);
        return answer::kSuccess;
    }
    const PageDesign& page = project_.pages[size_t(page_)];
    ObjectState* o = findObject(in.object);
    // Only objects of the current page can be set. A page name in front of the object is accepted
    // if it names that page.
    if (!o || in.attribute.empty() || (!in.word.empty() && in.word != page.name)) {
        return answer::kInvalidVariable;
    }
    Kind kind = o->design->kind;
    bool textKind = kind == Kind::Text || kind == Kind::MenuItem;
    if (in.attribute == "txt" && textKind) {
        std::optional<std::string> value = unquote(in.value);
        if (!value) {
            return answer::kInvalidOperation;
        }
        // Text that is too long is cut and the assignment still succeeds; the incident is the only
        // sign of it. With maxLength 10, a text of 12 bytes keeps its first 10.
        if (value->size() > o->design->maxLength) {
            incident(now_, text + ": text cut to the " + std::to_string(o->design->maxLength) + " characters " +
                               o->design->name + " keeps");
            value->resize(o->design->maxLength);
        }
        o->text = *value;
    } else if ((in.attribute == "val" && kind == Kind::ProgressBar) ||
               ((in.attribute == "bco" || in.attribute == "pco") && kind != Kind::Waveform)) {
        std::optional<long> value = numberValue(in.value);
        long high = in.attribute == "val" ? 100 : 65535;
        if (!value || !inRange(*value, 0, high)) {
            return answer::kInvalidOperation;
        }
        if (in.attribute == "val") {
            o->value = int(*value);
        } else if (in.attribute == "bco") {
            o->bco = static_cast<uint16_t>(*value);
        } else {
            o->pco = static_cast<uint16_t>(*value);
        }
    } else {
        return answer::kInvalidVariable;
    }
    // Waveform painting still owed has to come first; done later, it would cover the object drawn
    // here wherever the two overlap.
    flushWaveform();
    drawObject(*o);
    return answer::kSuccess;
}

// Draws into the framebuffer without recording anything in objects_, so the text is gone once its
// area is redrawn. The parameters are x, y, width, height, font, text colour, background colour,
// xcen, ycen, fill and the quoted text. With several faults, the first check that fails decides
// the code. x and y may be negative, width and height may not.
int Display::xstr(const std::vector<std::string>& p)
{
    if (p.size() != 11) {
        return answer::kWrongParameterCount;
    }
    long v[10];
    for (int i = 0; i < 10; i++) {
        std::optional<long> n = numberValue(p[size_t(i)]);
        if (!n) {
            return answer::kInvalidVariable;
        }
        v[i] = *n;
    }
    std::optional<std::string> text = unquote(p[10]);
    if (!text) {
        return answer::kInvalidOperation;
    }
    if (!fonts_->has(int(v[4]))) {
        return answer::kInvalidFont;
    }
    if (!inRange(v[5], 0, 65535) || !inRange(v[6], 0, 65535) || !inRange(v[7], 0, 2) || !inRange(v[8], 0, 2) ||
        !inRange(v[9], 0, 3) || v[2] < 0 || v[3] < 0) {
        return answer::kInvalidOperation;
    }
    flushWaveform();
    // The project has no pictures: only the solid fill (1) paints a background.
    drawTextBox(fb_, *fonts_, {int(v[0]), int(v[1]), int(v[2]), int(v[3])}, int(v[4]), uint16_t(v[5]),
                uint16_t(v[6]), int(v[7]), int(v[8]), v[9] == 1, *text);
    return answer::kSuccess;
}

int Display::waveformCommand(DeviceTime time, const std::string& word, const std::vector<std::string>& p,
                                 const std::string& text)
{
    // add stores one point, addt announces raw points and cle clears. All three take the object's
    // id, but only add and addt take its name as well: for cle a name is an invalid variable,
    // while an unknown name in the others is an invalid component.
    size_t count = word == "cle" ? 2 : 3;
    if (p.size() != count) {
        return answer::kWrongParameterCount;
    }
    std::optional<long> id = numberValue(p[0]);
    const PageDesign& page = project_.pages[size_t(page_)];
    const ObjectDesign* target = nullptr;
    if (id) {
        target = page.find(int(*id));
    } else if (word != "cle") {
        target = page.find(p[0]);
    }
    if (!id && !target) {
        return word == "cle" ? answer::kInvalidVariable : answer::kInvalidComponent;
    }
    if (!target) {
        return answer::kInvalidComponent;
    }
    if (target->kind != Kind::Waveform || !waveform_) {
        return answer::kInvalidWaveform;
    }
    std::optional<long> channel = numberValue(p[1]);
    if (!channel) {
        return answer::kInvalidVariable;
    }
    // 255 means all channels for cle alone and is handed to clear() unchanged; in add and addt it
    // has to pass the range check like any other number.
    bool allChannels = word == "cle" && *channel == 255;
    if (!allChannels && !inRange(*channel, 0, waveform_->channels() - 1)) {
        return answer::kInvalidWaveform;
    }
    if (word == "cle") {
        waveform_->clear(int(*channel));
        waveformDirty_ = true;
        return answer::kSuccess;
    }
    std::optional<long> n = numberValue(p[2]);
    if (!n) {
        return answer::kInvalidVariable;
    }
    // There is no range check for a single point: 300 is stored as 44 and -1 as 255.
    if (word == "add") {
        // A value keeps its low 8 bits, as a point is one byte.
        waveform_->add(int(*channel), static_cast<uint8_t>(*n & 0xFF));
        waveformDirty_ = true;
        return answer::kSuccess;
    }
    if (!inRange(*n, 0, long(kSerialBuffer))) {
        return answer::kInvalidOperation;
    }
    // From here receive takes the bytes that follow as transfer data. No success code is sent;
    // advanceTo gives the ready answer at readyAt, and the finished answer comes after the last
    // byte.
    transfer_ = Transfer{};
    transfer_.active = true;
    transfer_.readyAt = time + project_.transparentReadyDelay;
    transfer_.remaining = static_cast<uint32_t>(*n);
    transfer_.channel = int(*channel);
    transfer_.instruction = text;
    return kNoAnswer;
}

// ------------------------------------------------------------ drawing

void Display::showPage(int number)
{
    // Object states are copied afresh from the design, so values set by instructions are lost when
    // a page is left, or shown again.
    page_ = number;
    const PageDesign& page = project_.pages[size_t(number)];
    objects_.clear();
    waveform_.reset();
    fb_.fill(fb_.whole(), page.background);
    for (const ObjectDesign& d : page.objects) {
        objects_.push_back({&d, d.text, d.value, d.pco, d.bco});
        // There is room for one waveform: with several on a page, the last in design order would
        // be kept.
        if (d.kind == Kind::Waveform) {
            waveform_ = std::make_unique<Waveform>(d);
        }
    }
    // Ascending id is the painting order, so where objects overlap the higher id ends up on top.
    std::sort(objects_.begin(), objects_.end(),
              [](const ObjectState& a, const ObjectState& b) { return a.design->id < b.design->id; });
    for (const ObjectState& o : objects_) {
        drawObject(o);
    }
    waveformDirty_ = false;
}

void Display::drawObject(const ObjectState& o)
{
    const ObjectDesign& d = *o.design;
    switch (d.kind) {
    case Kind::Text:
    case Kind::MenuItem:
        drawTextBox(fb_, *fonts_, d.box, d.font, o.pco, o.bco, d.xcen, d.ycen, true, o.text);
        break;
    case Kind::ProgressBar: {
        // Rounds down: a bar 150 wide at 33 gets 49 filled columns. The background takes the other
        // 101, so the two parts always cover the box exactly.
        int filled = d.box.w * o.value / 100;
        fb_.fill({d.box.x, d.box.y, filled, d.box.h}, o.pco);
        fb_.fill({d.box.x + filled, d.box.y, d.box.w - filled, d.box.h}, o.bco);
        break;
    }
    case Kind::Waveform:
        if (waveform_) {
            waveform_->draw(fb_);
        }
        break;
    }
}

// However many points were added, they cost one repaint. Call it before drawing anything else into
// fb_.
void Display::flushWaveform()
{
    if (waveformDirty_ && waveform_) {
        waveform_->draw(fb_);
    }
    waveformDirty_ = false;
}

// Not const, as it may have to paint the waveform first. The reference is to the live framebuffer,
// which later input changes.
const Framebuffer& Display::screen()
{
    flushWaveform();
    return fb_;
}

// ------------------------------------------------------------ answers and state

void Display::answer(DeviceTime time, std::vector<uint8_t> codes, const std::string& instruction)
{
    if (!answerListener_) {
        return;
    }
    // Callers pass bare codes; the three closing 0xFF are added here for every answer.
    codes.insert(codes.end(), {0xFF, 0xFF, 0xFF});
    answerListener_({time, std::move(codes), instruction});
}

void Display::incident(DeviceTime time, std::string text)
{
    if (incidentListener_) {
        incidentListener_({time, std::move(text)});
    }
}

// The pointer leads into objects_ and is valid only until the next showPage or startUp.
Display::ObjectState* Display::findObject(const std::string& name)
{
    for (ObjectState& o : objects_) {
        if (o.design->name == name) {
            return &o;
        }
    }
    return nullptr;
}

const Display::ObjectState* Display::findObject(const std::string& name) const
{
    return const_cast<Display*>(this)->findObject(name);
}

// Like value() and background(), this sees only the objects of the current page; a wrong kind of
// object gives nullopt, as an unknown name does.
std::optional<std::string> Display::text(const std::string& object) const
{
    const ObjectState* o = findObject(object);
    if (!o || (o->design->kind != Kind::Text && o->design->kind != Kind::MenuItem)) {
        return std::nullopt;
    }
    return o->text;
}

std::optional<int> Display::value(const std::string& object) const
{
    const ObjectState* o = findObject(object);
    if (!o || o->design->kind != Kind::ProgressBar) {
        return std::nullopt;
    }
    return o->value;
}

std::optional<uint16_t> Display::background(const std::string& object) const
{
    const ObjectState* o = findObject(object);
    if (!o) {
        return std::nullopt;
    }
    return o->bco;
}

// Null if the page shown has no waveform, and during start-up. The next showPage or startUp
// destroys the object, so the pointer must not be kept.
const Waveform* Display::waveform() const
{
    return waveform_.get();
}

}  // namespace vd
