// --window: the screen in a live SDL window at an integer zoom, a status and
// help line under it, the computer's keys as the device's keys, and the
// beeper through the computer's audio. It only presents and forwards input:
// the run's pacing to the wall clock is the simulator's.
#pragma once

#include <stdint.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/device/device_stream.h"
#include "sim/outputs/beeper_sound.h"
#include "sim/outputs/display_feed.h"
#include "sim/window/speed.h"
#include "sim/window/window_keys.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// The largest zoom (1 to 8) at which `content` (screen pixels) fits in the
// usable part of a display, with room for the window's frame; 1 if none.
int zoomToFit(int usableWidth, int usableHeight, int contentWidth, int contentHeight);

class LiveWindow : public DeviceListener {
public:
    // Throws std::runtime_error naming the cause when no window can be
    // shown: no display, or only one of SDL's drivers that show nothing.
    // What it shows of the device's inputs it reads from `controls`; it
    // sets the pacer's speed (1x while a device key is held) and restarts
    // it after a pause. `zoom` 0: the largest that fits the screen.
    LiveWindow(DisplayFeed& feed, DeviceControls& controls, int zoom, Pacer& pacer,
               std::function<bool()> stopAsked);
    ~LiveWindow() override;

    void pinChanged(DeviceTime t, Signal s, bool high) override;
    // Where Space and '.' hold device time: it waits here, serving the
    // window, until they let it go on.
    void timePassed(DeviceTime t) override;
    void runEnded(DeviceTime t) override;

    // A debugger holds the chip: shown at once.
    void setHalted(bool halted);
    // The window's events and a redraw, while device time stands still.
    void serve();

    bool soundOn() const { return audio_ != 0; }
    int zoom() const { return zoom_; }
    // Frames shown and the wall time each took to compose and present.
    std::vector<std::string> statsLines() const;

private:
    void openWindow();
    void openSound();
    void handleEvents();
    void waitWhileHeld(DeviceTime t);
    void present(DeviceTime t);
    double wallSincePresent() const;

    DisplayFeed& feed_;
    DeviceControls& controls_;
    WindowKeys keys_;
    int zoom_;
    double speed_;  // asked
    Pacer& pacer_;
    std::function<bool()> stopAsked_;
    bool halted_ = false;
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
    std::chrono::steady_clock::time_point lastPresentWall_;
    DeviceTime lastLook_ = 0;
    DeviceTime now_ = 0;
    uint64_t frames_ = 0;
    double frameSeconds_ = 0, slowestFrame_ = 0;
    double frameCost_ = 0;  // wall seconds a frame takes, of late
};
