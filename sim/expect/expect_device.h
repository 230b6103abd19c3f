// A device whose reports the expect checker hears first: every call goes to
// the device inside, and the listeners others install are called after the
// checker's, so that outputs and checks share the one listener each report
// has. Every method of Device is passed on, those with a default too: one
// added to Device must be added here.
#pragma once

#include <memory>

#include "sim/device/device.h"
#include "sim/expect/expect_checker.h"

class CheckedDevice : public Device {
public:
    explicit CheckedDevice(std::unique_ptr<Device> inner);
    // The checker: given before the run.
    void watch(std::unique_ptr<ExpectChecker> checker) { checker_ = std::move(checker); }
    const ExpectChecker& checker() const { return *checker_; }
    ExpectChecker& checker() { return *checker_; }

    void reset() override { inner_->reset(); }
    void setCrystal(emu::Crystal c) override { inner_->setCrystal(c); }
    void recordEdges(bool on) override { inner_->recordEdges(on); }
    void keepTransfers(bool on) override { inner_->keepTransfers(on); }
    void keepWire(bool on) override { inner_->keepWire(on); }
    void setBatteryMillivolts(uint16_t mv) override { inner_->setBatteryMillivolts(mv); }
    void setCharger(vb::Charger state) override { inner_->setCharger(state); }
    void setPulseWidth(vb::Cycles width) override { inner_->setPulseWidth(width); }
    void setDetectorSilentAbove(double rate) override { inner_->setDetectorSilentAbove(rate); }
    void setPulseRate(double rate, uint64_t seed) override { inner_->setPulseRate(rate, seed); }
    void changePulseRate(double rate) override { inner_->changePulseRate(rate); }
    void setWindowRuns(const std::vector<vb::WindowRun>& runs) override { inner_->setWindowRuns(runs); }
    void addPulses(const std::vector<vb::Cycles>& times) override { inner_->addPulses(times); }
    void at(vb::Cycles t, std::function<void()> action) override { inner_->at(t, std::move(action)); }
    void setKey(vb::Key key, bool down) override { inner_->setKey(key, down); }
    void setPowerSwitch(bool on) override { inner_->setPowerSwitch(on); }
    void wakeUp() override { inner_->wakeUp(); }
    void stopAt(vb::Cycles t) override { inner_->stopAt(t); }
    void stopAfterCycles(uint32_t n) override { inner_->stopAfterCycles(n); }
    void onTransfer(std::function<void(const vb::Transfer&)> l) override { transfer_ = std::move(l); }
    void onWireByte(std::function<void(vb::Cycles, uint8_t)> l) override { wireByte_ = std::move(l); }
    void onPinChange(std::function<void(const vb::Edge&)> l) override { pinChange_ = std::move(l); }
    void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)> l) override { probe_ = std::move(l); }
    void onProgress(vb::Cycles interval, std::function<void(vb::Cycles)> l, bool live) override
    {
        inner_->onProgress(interval, std::move(l), live);
    }
    void requestStop() override { inner_->requestStop(); }
    // The checks still open when the run ends are closed there.
    vb::RunEnd run() override;
    vb::Cycles now() override { return inner_->now(); }
    uint32_t completedCycles() override { return inner_->completedCycles(); }
    uint32_t standbyEntries() override { return inner_->standbyEntries(); }
    uint32_t powerOns() override { return inner_->powerOns(); }
    uint64_t pulsesCounted() override { return inner_->pulsesCounted(); }
    uint64_t pulsesEmitted() override { return inner_->pulsesEmitted(); }
    const std::vector<std::string>& faults() override { return inner_->faults(); }
    const DeviceInputs& inputs() const override { return inner_->inputs(); }
    FirmwareState firmwareState() override { return inner_->firmwareState(); }
    std::vector<std::string> statsLines() override { return inner_->statsLines(); }

private:
    void stopIfAsked();

    std::unique_ptr<Device> inner_;
    bool stopRequested_ = false;
    std::unique_ptr<ExpectChecker> checker_;
    std::function<void(const vb::Transfer&)> transfer_;
    std::function<void(vb::Cycles, uint8_t)> wireByte_;
    std::function<void(const vb::Edge&)> pinChange_;
    std::function<void(vb::Cycles, vb::Probe, bool)> probe_;
};
