#include "sim/expect/expect_device.h"

CheckedDevice::CheckedDevice(std::unique_ptr<Device> inner) : inner_(std::move(inner))
{
    inner_->onTransfer([this](const vb::Transfer& t) {
        checker_->transfer(t);
        stopIfAsked();
        if (transfer_) transfer_(t);
    });
    inner_->onWireByte([this](vb::Cycles start, uint8_t byte) {
        checker_->wireByte(start, byte);
        stopIfAsked();
        if (wireByte_) wireByte_(start, byte);
    });
    inner_->onPinChange([this](const vb::Edge& e) {
        checker_->pinChanged(e);
        stopIfAsked();
        if (pinChange_) pinChange_(e);
    });
    inner_->onProbe([this](vb::Cycles t, vb::Probe p, bool level) {
        checker_->probed(t, p, level);
        stopIfAsked();
        if (probe_) probe_(t, p, level);
    });
}

void CheckedDevice::stopIfAsked()
{
    // The checks are what may be slow: the stop they saw asked is served
    // from here, not at the run's next look for one.
    if (!stopRequested_ && checker_->stopping()) {
        stopRequested_ = true;
        inner_->requestStop();
    }
}

vb::RunEnd CheckedDevice::run()
{
    vb::RunEnd end;
    try {
        end = inner_->run();
    } catch (...) {
        checker_->runEnded(inner_->now());
        throw;
    }
    checker_->runEnded(inner_->now());
    return end;
}
