// The firmware on its virtual board, in this process, behind Device.
#include "firmware/display/menu.h"
#include "firmware/shared.h"
#include "sim/device/device_forwarding.h"

namespace {

class VirtualBoardDevice : public Device {
    DeviceInputs inputs_;

public:
    ORVANE_FORWARD_TO(vb)
    // The firmware runs in this process: its globals are ours to read.
    FirmwareState firmwareState() override
    {
        return {vb::powerOns() > 0, Mute, screenOn, inStandby(vb::standbyEntries(), vb::powerOns())};
    }
    void onProbe(std::function<void(vb::Cycles, vb::Probe, bool)> l) override { vb::onProbe(std::move(l)); }
    void setCrystal(emu::Crystal crystal) override
    {
        vb::setCrystal(vb::Crystal{crystal.kind != emu::CrystalKind::Missing,
                                   crystal.kind == emu::CrystalKind::Late ? crystal.polls : 0});
    }
};

}  // namespace

std::unique_ptr<Device> virtualBoardDevice()
{
    return std::make_unique<VirtualBoardDevice>();
}
