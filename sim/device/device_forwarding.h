// The operations both backends have under their own namespaces (vb::,
// emu::), forwarded by each backend's Device, with the inputs a window
// offers noted on the way through. Each backend's file defines its class
// with it; the web build has only the virtual board's.
#pragma once

#include "sim/device/device.h"

// The class that expands this must derive from Device and have a DeviceInputs member called
// inputs_, the one piece of state kept per object; the rest goes to free functions of ns. Inputs
// are noted before the backend call because both rate setters send inputs_.pulsesGiven(), worked
// out from the noted values, not the raw rate. setDetectorSilentAbove just stores its threshold,
// so the backend gets no new rate until the next setPulseRate or changePulseRate. changePulseRate
// leaves the detector kind alone. reset() also drops the noted inputs, threshold included. A //
// comment in the body would swallow the joined lines after it.
#define ORVANE_FORWARD_TO(ns)                                                                                   \
    void reset() override                                                                                       \
    {                                                                                                           \
        inputs_ = {};                                                                                           \
        ns::reset();                                                                                            \
    }                                                                                                           \
    void recordEdges(bool on) override { ns::recordEdges(on); }                                                 \
    void keepTransfers(bool on) override { ns::keepTransfers(on); }                                             \
    void keepWire(bool on) override { ns::keepWire(on); }                                                       \
    void setBatteryMillivolts(uint16_t mv) override { ns::setBatteryMillivolts(mv); }                           \
    void setCharger(vb::Charger c) override { ns::setCharger(c); }                                              \
    void setPulseWidth(vb::Cycles w) override { ns::setPulseWidth(w); }                                         \
    void setDetectorSilentAbove(double rate) override { inputs_.silentAbove = rate; }                           \
    void setPulseRate(double rate, uint64_t seed) override                                                      \
    {                                                                                                           \
        inputs_.detector = Detector::Random;                                                      \
        inputs_.pulseRate = rate;                                                                               \
        ns::setPulseRate(inputs_.pulsesGiven(), seed);                                                          \
    }                                                                                                           \
    void changePulseRate(double rate) override                                                                  \
    {                                                                                                           \
        inputs_.pulseRate = rate;                                                                               \
        ns::changePulseRate(inputs_.pulsesGiven());                                                             \
    }                                                                                                           \
    void setWindowRuns(const std::vector<vb::WindowRun>& runs) override                                         \
    {                                                                                                           \
        inputs_.detector = Detector::WindowCounts;                                                \
        ns::setWindowRuns(runs);                                                                                \
    }                                                                                                           \
    void addPulses(const std::vector<vb::Cycles>& times) override                                               \
    {                                                                                                           \
        inputs_.detector = Detector::ListedPulses;                                                \
        ns::addPulses(times);                                                                                   \
    }                                                                                                           \
    void at(vb::Cycles t, std::function<void()> a) override { ns::at(t, std::move(a)); }                        \
    void setKey(vb::Key key, bool down) override { ns::setKey(key, down); }                                     \
    void setPowerSwitch(bool on) override                                                                       \
    {                                                                                                           \
        inputs_.powerSwitch = on;                                                                               \
        ns::setPowerSwitch(on);                                                                                 \
    }                                                                                                           \
    void wakeUp() override { ns::wakeUp(); }                                                                    \
    void stopAt(vb::Cycles t) override { ns::stopAt(t); }                                                       \
    void stopAfterCycles(uint32_t n) override { ns::stopAfterCycles(n); }                                       \
    void onTransfer(std::function<void(const vb::Transfer&)> l) override { ns::onTransfer(std::move(l)); }      \
    void onWireByte(std::function<void(vb::Cycles, uint8_t)> l) override { ns::onWireByte(std::move(l)); }     \
    void onPinChange(std::function<void(const vb::Edge&)> l) override { ns::onPinChange(std::move(l)); }        \
    void onProgress(vb::Cycles i, std::function<void(vb::Cycles)> l, bool live) override                        \
    {                                                                                                           \
        ns::onProgress(i, std::move(l), live);                                                                  \
    }                                                                                                           \
    void requestStop() override { ns::requestStop(); }                                                          \
    vb::RunEnd run() override { return ns::run(); }                                                             \
    vb::Cycles now() override { return ns::now(); }                                                             \
    uint32_t completedCycles() override { return ns::completedCycles(); }                                       \
    uint32_t standbyEntries() override { return ns::standbyEntries(); }                                         \
    uint32_t powerOns() override { return ns::powerOns(); }                                                     \
    uint64_t pulsesCounted() override { return ns::pulsesCounted(); }                                           \
    uint64_t pulsesEmitted() override { return ns::pulsesEmitted(); }                                           \
    const std::vector<std::string>& faults() override { return ns::faults(); }                                  \
    const DeviceInputs& inputs() const override { return inputs_; }

// Standby is between its entry and the next power-on (the wake-up's reset).
inline bool inStandby(uint32_t standbyEntries, uint32_t powerOns)
{
    // The first test is for a device not yet powered: both counts are 0, and 0 >= 0 alone would
    // report standby. After that the counts are read as alternating. With 3 power-ons and 2
    // entries the device is awake, since 2 >= 3 is false; the third entry makes it 3 >= 3,
    // standby; the wake-up's reset makes it 3 >= 4, awake again. The function is inline because
    // more than one source file includes this header.
    return powerOns > 0 && standbyEntries >= powerOns;
}
