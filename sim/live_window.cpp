#include "sim/live_window.h"

#include <SDL.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "sim/run_end.h"
#include "sim/window_status.h"
#include "virtual_display/fonts.h"

namespace frontend {

namespace {

constexpr int kStripHeight = 70;  // three lines of text
constexpr uint16_t kStripBackground = 8452;  // dark grey
constexpr uint16_t kStripText = 65535;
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

LiveWindow::LiveWindow(DisplayFeed& feed, DeviceControls& controls, int zoom, double speed)
    : feed_(feed), controls_(controls), keys_(controls), zoom_(zoom), speed_(speed)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        throw std::runtime_error(sdlError("cannot open a window"));
    }
    endRunWhenDisplayLost();
    const vd::Framebuffer& fb = feed_.display().screen();
    int w = fb.width(), h = fb.height();
    window_ = SDL_CreateWindow("orvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * zoom,
                               (h + kStripHeight) * zoom, 0);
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

    // Sound only at the device's own pace: faster or slower it would not be
    // the beeper's tone.
    if (speed_ == 1) {
        openSound();
    }
    present(0);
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
    if (double(t - lastLook_) >= kLookSeconds * speed_ * double(kTimeUnitsPerSecond)) {
        lastLook_ = t;
        handleEvents();
    }
    double frameSeconds = std::max(kFrameSeconds, 2 * frameCost_);
    if (double(t - lastPresent_) >= frameSeconds * speed_ * double(kTimeUnitsPerSecond)) {
        present(t);
    }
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
    speedMeter_.sample(t, std::chrono::duration<double>(start.time_since_epoch()).count());
    WindowStatus status;
    status.time = t;
    status.detector = controls_.detector();
    status.doseRate = controls_.doseRate();
    status.pulsesEmitted = controls_.pulsesEmitted();
    status.speedAsked = speed_;
    status.speedReached = speedMeter_.reached();
    status.switchOn = controls_.powerSwitch();
    status.screenDark = !feed_.display().powered();
    status.sound = audio_ != 0;
    const vd::Framebuffer& fb = feed_.display().screen();
    vd::Framebuffer& strip = *stripPixels_;
    const vd::Fonts& fonts = feed_.display().fonts();
    strip.fill(strip.whole(), kStripBackground);
    std::vector<std::string> lines = statusLines(status);
    for (size_t i = 0; i < lines.size(); i++) {
        vd::drawTextBox(strip, fonts, {0, int(2 + 22 * i), strip.width(), 22}, 0, kStripText, kStripBackground, 0, 1,
                        false, lines[i]);
    }
    vd::drawTextBox(strip, fonts, {0, 46, strip.width(), 22}, 0, 50712, kStripBackground, 0, 1, false,
                    " keys: P power   M menu   Up/Down   Enter select   S power switch   W wake   + - dose rate   "
                    "Esc quit");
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

}  // namespace frontend
