#include "sim/window/live_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <stdexcept>

#include "sim/window/run_end.h"
#include "sim/window/window_status.h"
#include "virtual_display/fonts.h"

namespace {

constexpr int kStripHeight = 92;  // four lines of text
constexpr int kMostZoom = 8;
// Room left around the window for its frame and title bar, which SDL
// cannot tell before the window is open.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;
constexpr uint16_t kStripBackground = 8452;  // dark grey
constexpr uint16_t kStripText = 65535;
constexpr uint16_t kStripHelp = 50712;  // light grey
constexpr uint16_t kStripAttention = 65504;  // yellow
const char* const kHelpLines[] = {
    " keys: P power   M menu   Up/Down   Enter select   S power switch   W wake   + - dose rate   Esc quit",
    " Space pause   . one cycle, then pause   a key held lasts its wall time (1x while held)",
};
// One frame per 16 ms of wall time, reckoned in device time at the speed;
// frames that take longer to draw (a large zoom) come less often, at most
// half of the wall time drawing, so that the run keeps its pace.
constexpr double kFrameSeconds = 0.016;
// The keys and the window's closing are looked at every 4 ms of wall time
// at the speed asked (at every step of a slow run): within a frame, and
// not so often at high speeds that asking X costs the run its pace.
constexpr double kLookSeconds = 0.004;
// Sound queued ahead of the speaker: enough to ride out a slow stretch.
constexpr uint32_t kAudioLeadBytes = kSampleRate / 10 * sizeof(float);
constexpr uint32_t kAudioMostBytes = kSampleRate / 2 * sizeof(float);

std::string sdlError(const char* what)
{
    return std::string(what) + ": " + SDL_GetError();
}

// Standard error sent to /dev/null while it lives: the sound system's
// libraries print several lines of their own when there is no sound device,
// and the window says so in one.
class QuietStandardError {
public:
    QuietStandardError() : saved_(dup(2))
    {
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0 || dup2(null, 2) < 0) {
            restore();
        }
        if (null >= 0) {
            close(null);
        }
    }
    ~QuietStandardError() { restore(); }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    void restore()
    {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
    }
    int saved_;
};

}  // namespace

int zoomToFit(int usableWidth, int usableHeight, int contentWidth, int contentHeight)
{
    int zoom = kMostZoom;
    while (zoom > 1 && (contentWidth * zoom > usableWidth - kFrameWidth ||
                        contentHeight * zoom > usableHeight - kFrameHeight)) {
        zoom--;
    }
    return zoom;
}

LiveWindow::LiveWindow(DisplayFeed& feed, DeviceControls& controls, int zoom, Pacer& pacer,
                       std::function<bool()> stopAsked)
    : feed_(feed), controls_(controls), keys_(controls), zoom_(zoom), speed_(pacer.speed()), pacer_(pacer),
      stopAsked_(std::move(stopAsked))
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    openWindow();
    // Sound only at the device's own pace: faster or slower it would not be
    // the beeper's tone.
    if (speed_ == 1) {
        openSound();
    }
    present(0);
}

void LiveWindow::openWindow()
{
    const char* x = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    bool noDisplay = (!x || !*x) && (!wayland || !*wayland);
    {
        // Wayland's library prints a line of its own where it finds no
        // compositor; the reason comes back from SDL.
        QuietStandardError quiet;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::string why = noDisplay ? "no display (DISPLAY and WAYLAND_DISPLAY are unset)" : SDL_GetError();
            throw std::runtime_error("--window: cannot open a window: " + why);
        }
    }
    // Where no display answers, SDL falls back on drivers that draw into
    // memory: a window nobody sees is no window.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
        SDL_Quit();
        const char* asked = getenv("SDL_VIDEODRIVER");
        std::string why = asked && *asked ? "SDL_VIDEODRIVER=" + std::string(asked) + " shows no window"
                          : noDisplay    ? "no display (DISPLAY and WAYLAND_DISPLAY are unset)"
                                         : "the display " + std::string(x && *x ? "DISPLAY=" + std::string(x)
                                                                                : "WAYLAND_DISPLAY=" + std::string(wayland)) +
                                               " does not answer";
        throw std::runtime_error("--window: cannot open a window: " + why);
    }
    endRunWhenDisplayLost();
    const vd::Framebuffer& fb = feed_.display().screen();
    int w = fb.width(), h = fb.height();
    if (zoom_ == 0) {
        SDL_Rect usable;
        zoom_ = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? zoomToFit(usable.w, usable.h, w, h + kStripHeight) : 1;
    }
    window_ = SDL_CreateWindow("orvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * zoom_,
                               (h + kStripHeight) * zoom_, 0);
    if (!window_) {
        std::string e = sdlError("cannot open a window");
        SDL_Quit();
        throw std::runtime_error(e);
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        std::string e = sdlError("cannot draw in the window");
        SDL_DestroyWindow(window_);
        SDL_Quit();
        throw std::runtime_error(e);
    }
    screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, w, h);
    strip_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, w, kStripHeight);
    stripPixels_ = std::make_unique<vd::Framebuffer>(w, kStripHeight);
}

void LiveWindow::openSound()
{
    std::string why;
    {
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            SDL_AudioSpec want{}, have{};
            want.freq = kSampleRate;
            want.format = AUDIO_F32SYS;
            want.channels = 1;
            want.samples = 1024;
            audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!audio_) {
                why = SDL_GetError();
            }
        }
    }
    if (!audio_) {
        fprintf(stderr, "orvane-sim: no sound (%s): the window runs silent\n", why.empty() ? "no audio device" : why.c_str());
        return;
    }
    sound_ = std::make_unique<BeeperSound>([this](const float* samples, size_t count) {
        uint32_t bytes = uint32_t(count * sizeof(float));
        if (SDL_GetQueuedAudioSize(audio_) + bytes > kAudioMostBytes) {
            return;  // the speaker lags: drop rather than drift
        }
        SDL_QueueAudio(audio_, samples, bytes);
        if (!audioStarted_ && SDL_GetQueuedAudioSize(audio_) >= kAudioLeadBytes) {
            SDL_PauseAudioDevice(audio_, 0);
            audioStarted_ = true;
        }
    });
}

LiveWindow::~LiveWindow()
{
    if (audio_) {
        SDL_CloseAudioDevice(audio_);
    }
    if (strip_) SDL_DestroyTexture(strip_);
    if (screen_) SDL_DestroyTexture(screen_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
}

void LiveWindow::pinChanged(DeviceTime t, Signal s, bool high)
{
    if (s == Signal::Beeper && sound_) {
        sound_->level(t, high);
    }
}

void LiveWindow::timePassed(DeviceTime t)
{
    now_ = t;
    if (sound_) {
        sound_->advance(t);
        sound_->flush();
    }
    // Reckoned at the speed the run goes now (1x while a key is held).
    double unitsPerWallSecond = pacer_.speed() * double(kTimeUnitsPerSecond);
    if (double(t - lastLook_) >= kLookSeconds * unitsPerWallSecond) {
        lastLook_ = t;
        handleEvents();
    }
    TimeHold& hold = keys_.hold();
    if ((hold.paused() || hold.stepping()) && !hold.mayRun(controls_.state().completedCycles, t)) {
        waitWhileHeld(t);
    }
    double frameSeconds = std::max(kFrameSeconds, 2 * frameCost_);
    if (double(t - lastPresent_) >= frameSeconds * unitsPerWallSecond) {
        present(t);
    }
}

void LiveWindow::waitWhileHeld(DeviceTime t)
{
    if (audio_) {
        // Let the queue run dry, and start again with its lead after.
        SDL_PauseAudioDevice(audio_, 1);
        audioStarted_ = false;
    }
    present(t);
    TimeHold& hold = keys_.hold();
    bool changed = false;
    while (!keys_.closed() && !(stopAsked_ && stopAsked_())) {
        // Woken by an event, or now and then to look for a stop signal.
        if (SDL_WaitEventTimeout(nullptr, 20) == 1) {
            handleEvents();
            if (hold.mayRun(controls_.state().completedCycles, t)) {
                break;
            }
            changed = true;
        }
        // At most a frame's rate, however many events come (a mouse moved
        // over the window).
        if (changed && wallSincePresent() >= kFrameSeconds) {
            present(t);
            changed = false;
        }
    }
    // The speed reached counts from here, and the wall clock goes on from
    // here: nothing is caught up.
    speedMeter_ = SpeedMeter{};
    pacer_.restart();
}

void LiveWindow::setHalted(bool halted)
{
    halted_ = halted;
    keys_.setHalted(halted);
    if (!halted) {
        speedMeter_ = SpeedMeter{};
    }
    present(now_);
}

void LiveWindow::serve()
{
    handleEvents();
    if (wallSincePresent() >= std::max(kFrameSeconds, 2 * frameCost_)) {
        present(now_);
    }
}

double LiveWindow::wallSincePresent() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastPresentWall_).count();
}

void LiveWindow::runEnded(DeviceTime t)
{
    present(t);
}

void LiveWindow::handleEvents()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_QUIT: keys_.close(); break;
        case SDL_KEYDOWN:
            // Auto-repeat is no new press: a held key stays held.
            if (!e.key.repeat) {
                keys_.key(e.key.keysym.sym, true);
            }
            break;
        case SDL_KEYUP: keys_.key(e.key.keysym.sym, false); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                keys_.focusLost();
            }
            break;
        default:
            break;
        }
    }
    // A hold lasts its wall time on the device at any speed asked.
    pacer_.setSpeed(keys_.deviceKeyHeld() ? 1 : speed_);
}

std::vector<std::string> LiveWindow::statsLines() const
{
    char line[160];
    snprintf(line, sizeof line, "window: %llu frames, %.2f ms each on average, the slowest %.2f ms",
             (unsigned long long)frames_, frames_ ? 1000 * frameSeconds_ / double(frames_) : 0.0,
             1000 * slowestFrame_);
    return {line};
}

void LiveWindow::present(DeviceTime t)
{
    // Measured only for --stats: the wall clock decides nothing here.
    auto start = std::chrono::steady_clock::now();
    lastPresent_ = t;
    lastPresentWall_ = start;
    speedMeter_.sample(t, std::chrono::duration<double>(start.time_since_epoch()).count());
    WindowStatus status;
    status.time = t;
    status.detector = controls_.detector();
    status.doseRate = controls_.doseRate();
    status.detectorSilent = controls_.detectorSilent();
    status.pulsesEmitted = controls_.pulsesEmitted();
    status.speedAsked = speed_;
    status.speedReached = speedMeter_.reached();
    status.switchOn = controls_.powerSwitch();
    status.sound = audio_ != 0;
    status.paused = keys_.hold().paused();
    status.stepping = keys_.hold().stepping();
    status.halted = halted_;
    status.keyHeld = keys_.deviceKeyHeld();
    status.ignoredKey = keys_.ignoredKey();
    FirmwareState firmware = controls_.state().firmware;
    status.started = firmware.started;
    status.muted = firmware.muted;
    status.screenOff = !firmware.screenOn;
    status.standby = firmware.standby;
    const vd::Framebuffer& fb = feed_.display().screen();
    vd::Framebuffer& strip = *stripPixels_;
    const vd::Fonts& fonts = feed_.display().fonts();
    strip.fill(strip.whole(), kStripBackground);
    std::vector<std::string> lines = statusLines(status);
    // The first line in yellow while anything holds or darkens the device.
    bool attention = statesText(status) != "running";
    for (size_t i = 0; i < lines.size(); i++) {
        vd::drawTextBox(strip, fonts, {0, int(2 + 22 * i), strip.width(), 22}, 0,
                        i == 0 && attention ? kStripAttention : kStripText, kStripBackground, 0, 1, false, lines[i]);
    }
    for (size_t i = 0; i < std::size(kHelpLines); i++) {
        vd::drawTextBox(strip, fonts, {0, int(46 + 22 * i), strip.width(), 22}, 0, kStripHelp, kStripBackground, 0, 1,
                        false, kHelpLines[i]);
    }
    SDL_UpdateTexture(screen_, nullptr, fb.pixels().data(), fb.width() * 2);
    SDL_UpdateTexture(strip_, nullptr, strip.pixels().data(), strip.width() * 2);
    SDL_RenderClear(renderer_);
    SDL_Rect top{0, 0, fb.width() * zoom_, fb.height() * zoom_};
    SDL_Rect bottom{0, fb.height() * zoom_, strip.width() * zoom_, kStripHeight * zoom_};
    SDL_RenderCopy(renderer_, screen_, nullptr, &top);
    SDL_RenderCopy(renderer_, strip_, nullptr, &bottom);
    SDL_RenderPresent(renderer_);
    SDL_SetWindowTitle(window_, windowTitle(status).c_str());
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames_++;
    frameSeconds_ += took;
    frameCost_ = frames_ == 1 ? took : 0.8 * frameCost_ + 0.2 * took;
    slowestFrame_ = std::max(slowestFrame_, took);
}
