#include "sim/expect/expect_device.h"

CheckedDevice::CheckedDevice(std::unique_ptr<Device> inner) : inner_(std::move(inner))
{
    inner_->onTransfer([this](const vb::Transfer& t) {
        checker_->transfer(t);
        if (transfer_) transfer_(t);
    });
    inner_->onWireByte([this](vb::Cycles start, uint8_t byte) {
        checker_->wireByte(start, byte);
        if (wireByte_) wireByte_(start, byte);
    });
    inner_->onPinChange([this](const vb::Edge& e) {
        checker_->pinChanged(e);
        if (pinChange_) pinChange_(e);
    });
    inner_->onProbe([this](vb::Cycles t, vb::Probe p, bool level) {
        checker_->probed(t, p, level);
        if (probe_) probe_(t, p, level);
    });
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
