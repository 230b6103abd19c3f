// --window: the screen in a live SDL window at an integer zoom, a status and
// help line under it, the computer's keys as the device's keys, and the
// beeper through the computer's audio. It only presents and forwards input:
// the run's pacing to the wall clock is the simulator's.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/beeper_sound.h"
#include "sim/device_stream.h"
#include "sim/display_feed.h"
#include "sim/speed.h"
#include "sim/window_keys.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace frontend {

class LiveWindow : public DeviceListener {
public:
    // Throws std::runtime_error with SDL's reason when no window can be
    // opened. What it shows of the device's inputs it reads from `controls`.
    LiveWindow(DisplayFeed& feed, DeviceControls& controls, int zoom, double speed);
    ~LiveWindow() override;

    void pinChanged(DeviceTime t, Signal s, bool high) override;
    void timePassed(DeviceTime t) override;
    void runEnded(DeviceTime t) override;

    bool soundOn() const { return audio_ != 0; }
    // Frames shown and the wall time each took to compose and present.
    std::vector<std::string> statsLines() const;

private:
    void openSound();
    void handleEvents();
    void present(DeviceTime t);

    DisplayFeed& feed_;
    DeviceControls& controls_;
    WindowKeys keys_;
    int zoom_;
    double speed_;
    SpeedMeter speedMeter_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screen_ = nullptr;
    SDL_Texture* strip_ = nullptr;
    uint32_t audio_ = 0;
    bool audioStarted_ = false;
    std::unique_ptr<BeeperSound> sound_;
    std::unique_ptr<vd::Framebuffer> stripPixels_;
    DeviceTime lastPresent_ = 0;
    DeviceTime lastLook_ = 0;
    DeviceTime now_ = 0;
    uint64_t frames_ = 0;
    double frameSeconds_ = 0, slowestFrame_ = 0;
    double frameCost_ = 0;  // wall seconds a frame takes, of late
};

}  // namespace frontend
