#include "sim/live_window.h"

#include <SDL.h>
#include <stdio.h>

#include <chrono>
#include <algorithm>
#include <stdexcept>

#include "sim/run_end.h"
#include "virtual_display/fonts.h"

namespace frontend {

namespace {

constexpr int kStripHeight = 48;
constexpr uint16_t kStripBackground = 8452;  // dark grey
constexpr uint16_t kStripText = 65535;
// One frame per 16 ms of wall time, reckoned in device time at the speed.
constexpr double kFrameSeconds = 0.016;
// Sound queued ahead of the speaker: enough to ride out a slow stretch.
constexpr uint32_t kAudioLeadBytes = kSampleRate / 10 * sizeof(float);
constexpr uint32_t kAudioMostBytes = kSampleRate / 2 * sizeof(float);

const double kLadder[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100};

std::string sdlError(const char* what)
{
    return std::string(what) + ": " + SDL_GetError();
}

}  // namespace

double nextDoseRateUp(double current)
{
    for (double r : kLadder) {
        if (r > current * (1 + 1e-9)) {
            return r;
        }
    }
    return kLadder[sizeof kLadder / sizeof kLadder[0] - 1];
}

double nextDoseRateDown(double current)
{
    double best = kLadder[0];
    for (double r : kLadder) {
        if (r < current * (1 - 1e-9)) {
            best = r;
        }
    }
    return best;
}

LiveWindow::LiveWindow(DisplayFeed& feed, DeviceControls& controls, int zoom, double speed, double doseRate)
    : feed_(feed), controls_(controls), zoom_(zoom), speed_(speed), doseRate_(doseRate)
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
    if (speed_ == 1 && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = kSampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 1024;
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_) {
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
    }
    present(0);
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
    handleEvents();
    if (double(t - lastPresent_) >= kFrameSeconds * speed_ * double(kTimeUnitsPerSecond)) {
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
        case SDL_QUIT:
            if (!stopped_) {
                stopped_ = true;
                controls_.stop();
            }
            break;
        case SDL_KEYDOWN:
            // Auto-repeat is no new press: a held key stays held.
            if (!e.key.repeat) {
                onKey(e.key.keysym.sym, true);
            }
            break;
        case SDL_KEYUP:
            onKey(e.key.keysym.sym, false);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Key releases go elsewhere now: let go of every key.
                for (Key k : {Key::Power, Key::Menu, Key::Up, Key::Down, Key::Select}) {
                    controls_.setKey(k, false);
                }
            }
            break;
        default:
            break;
        }
    }
}

void LiveWindow::onKey(int keycode, bool down)
{
    switch (keycode) {
    case SDLK_p: controls_.setKey(Key::Power, down); return;
    case SDLK_m: controls_.setKey(Key::Menu, down); return;
    case SDLK_UP: controls_.setKey(Key::Up, down); return;
    case SDLK_DOWN: controls_.setKey(Key::Down, down); return;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: controls_.setKey(Key::Select, down); return;
    default: break;
    }
    if (!down) {
        return;
    }
    switch (keycode) {
    case SDLK_s: controls_.setPowerSwitch(!controls_.powerSwitch()); break;
    case SDLK_w: controls_.wakeUp(); break;
    case SDLK_PLUS:
    case SDLK_EQUALS:
    case SDLK_KP_PLUS:
    case SDLK_MINUS:
    case SDLK_KP_MINUS: {
        bool up = keycode == SDLK_PLUS || keycode == SDLK_EQUALS || keycode == SDLK_KP_PLUS;
        double rate = up ? nextDoseRateUp(doseRate_) : nextDoseRateDown(doseRate_);
        if (controls_.setDoseRate(rate)) {
            doseRate_ = rate;
        } else {
            fixedPulses_ = true;
        }
        break;
    }
    case SDLK_ESCAPE:
        if (!stopped_) {
            stopped_ = true;
            controls_.stop();
        }
        break;
    default: break;
    }
}

std::string LiveWindow::statusLine(DeviceTime t) const
{
    uint64_t tenths = t / (kTimeUnitsPerSecond / 10);
    char text[160];
    std::string rate;
    if (fixedPulses_) {
        rate = "pulses fixed by the scenario";
    } else {
        char r[48];
        snprintf(r, sizeof r, "dose rate set to %g uSv/h", doseRate_);
        rate = r;
    }
    snprintf(text, sizeof text, " device time %llu:%02llu:%02llu.%llu   %s   speed %gx   switch %s%s%s",
             (unsigned long long)(tenths / 36000), (unsigned long long)(tenths / 600 % 60),
             (unsigned long long)(tenths / 10 % 60), (unsigned long long)(tenths % 10), rate.c_str(), speed_,
             controls_.powerSwitch() ? "on" : "off", feed_.display().powered() ? "" : "   screen dark",
             audio_ ? "" : "   no sound");
    return text;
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
    const vd::Framebuffer& fb = feed_.display().screen();
    vd::Framebuffer& strip = *stripPixels_;
    const vd::Fonts& fonts = feed_.display().fonts();
    strip.fill(strip.whole(), kStripBackground);
    vd::drawTextBox(strip, fonts, {0, 2, strip.width(), 22}, 0, kStripText, kStripBackground, 0, 1, false,
                    statusLine(t));
    vd::drawTextBox(strip, fonts, {0, 24, strip.width(), 22}, 0, 50712, kStripBackground, 0, 1, false,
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
    char title[96];
    uint64_t seconds = t / kTimeUnitsPerSecond;
    snprintf(title, sizeof title, "orvane  %llu:%02llu:%02llu  %g uSv/h", (unsigned long long)(seconds / 3600),
             (unsigned long long)(seconds / 60 % 60), (unsigned long long)(seconds % 60), doseRate_);
    SDL_SetWindowTitle(window_, title);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    frames_++;
    frameSeconds_ += took;
    slowestFrame_ = std::max(slowestFrame_, took);
}

}  // namespace frontend
