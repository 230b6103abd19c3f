/*
 * Connects the board's callbacks to the device stream and an optional trace, and passes control
 * requests the other way. Bytes for the stream are timed at their end, and pin edges are reduced
 * to the display rail and beeper signals. The control methods read or change the device directly
 * and keep no state of their own.
 */
#include "sim/run/board_stream.h"

#include "sim/scenario/input_ranges.h"
#include "sim/trace/vcd_trace.h"
#include "virtual_board/virtual_board.h"

namespace {

// One byte on the line at 9600 baud 8N1: ten bit times of 3333 core cycles
// (the divisor the firmware programs). The board reports a byte's start; the
// display has it once its stop bit is over.
constexpr DeviceTime kByteCycles = 10 * ((vb::kCoreHz + 9600 / 2) / 9600);

// Edges on other pins are dropped; a level other than 1 counts as low.
void streamPin(DeviceStream& stream, const vb::Edge& e)
{
    if (vb::isDisplayRail(e)) {
        stream.pinChanged(e.time, Signal::DisplayRail, e.level == 1);
    } else if (vb::isBeeper(e)) {
        stream.pinChanged(e.time, Signal::Beeper, e.level == 1);
    }
}

}  // namespace

void connectBoard(Device& device, DeviceStream& stream, bool linkBytes, bool pins, VcdTrace* trace)
{
    // With a trace all three listeners are installed, and the flags only decide what the stream
    // also hears. The lambdas hold the trace and the stream by address, so both must outlive the
    // listeners.
    if (trace) {
        device.onProbe([trace](vb::Cycles t, vb::Probe p, bool level) { trace->probed(t, p, level); });
        device.onWireByte([&stream, trace, linkBytes](vb::Cycles start, uint8_t byte) {
            // The trace gets the byte's start, the stream its end: a start at 1000 reaches the
            // stream as 34330.
            trace->linkByte(start, byte);
            if (linkBytes) stream.linkByte(start + kByteCycles, byte);
        });
        device.onPinChange([&stream, trace, pins](const vb::Edge& e) {
            trace->pinChanged(e);
            if (pins) streamPin(stream, e);
        });
        return;
    }
    if (linkBytes) {
        device.onWireByte([&stream](vb::Cycles start, uint8_t byte) { stream.linkByte(start + kByteCycles, byte); });
    }
    if (!pins) {
        return;
    }
    device.onPinChange([&stream](const vb::Edge& e) { streamPin(stream, e); });
}

void BoardControls::setKey(vb::Key key, bool down)
{
    device_.setKey(key, down);
}

void BoardControls::setPowerSwitch(bool on)
{
    device_.setPowerSwitch(on);
}

void BoardControls::wakeUp()
{
    device_.wakeUp();
}

bool BoardControls::setDoseRate(double microsievertsPerHour)
{
    // Only the random detector has a rate to change; otherwise the device is left alone and the
    // caller gets false.
    if (detector() != Detector::Random) {
        return false;
    }
    device_.changePulseRate(microsievertsPerHour * kCountsPerMicrosievertPerHour);
    return true;
}

Detector BoardControls::detector() const
{
    return device_.inputs().detector;
}

double BoardControls::doseRate() const
{
    // The inverse of the conversion in setDoseRate; 0 is also the answer when the detector is not
    // random.
    return detector() == Detector::Random ? device_.inputs().pulseRate / kCountsPerMicrosievertPerHour : 0;
}

bool BoardControls::detectorSilent() const
{
    return detector() == Detector::Random && device_.inputs().detectorSilent();
}

DeviceState BoardControls::state() const
{
    DeviceState d;
    d.firmware = device_.firmwareState();
    d.completedCycles = device_.completedCycles();
    return d;
}

void BoardControls::stop()
{
    device_.requestStop();
}
