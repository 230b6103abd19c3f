// USART3, the display link: a byte takes ten bit times of BRR APB1 clocks
// (16x oversampling, 8N1); TXE and TC follow the data and shift registers.
#include <stdio.h>

#include <string>

#include "emulated_chip/state.h"

namespace emu {

namespace {

constexpr uint32_t SR_TC = 1u << 6, SR_TXE = 1u << 7;
constexpr uint32_t CR1_TE = 1u << 3, CR1_M = 1u << 12, CR1_UE = 1u << 13, CR1_PCE = 1u << 10, CR1_OVER8 = 1u << 15;

Usart& usart() { return state->chip.usart3; }

bool transmissionComplete()
{
    const Usart& u = usart();
    return u.tcHeld || (!u.holding && timeNow() >= u.shiftEnd && !u.tcCleared);
}

bool txPinRouted()
{
    const Port& b = state->chip.ports[1];
    bool alternate = ((b.moder >> 20) & 3u) == 2;
    bool function7 = ((b.afr[1] >> 8) & 0xFu) == 7;
    return alternate && function7;
}

// The display listens at 9600 baud; a receiver with 16x oversampling reads
// a frame whose rate is off by less than this.
constexpr double kDisplayBaud = 9600, kRateTolerance = 0.025;

// A byte on the line; one at a rate the display does not read reaches the
// wire, not the display.
void startByte(uint8_t byte, Time start, bool readable)
{
    Usart& u = usart();
    u.shiftEnd = start + u.byteUnits;
    eventsChanged();
    Record& r = state->record;
    if (state->wireOn) {
        r.wire.push_back(byte);
    }
    if (!readable) {
        return;
    }
    if (r.byteListener) {
        r.byteListener(toBoardCycles(start), byte);
    }
    decodeLinkByte(byte, start, u.shiftEnd);
}

}  // namespace

Time usartNextEvent()
{
    const Usart& u = usart();
    return u.shiftEnd > timeNow() ? u.shiftEnd : kNever;
}

void usartProcess()
{
    Usart& u = usart();
    if (u.holding && timeNow() >= u.shiftEnd) {
        u.holding = false;
        startByte(u.heldByte, u.shiftEnd, u.heldReadable);
    }
}

uint32_t usartRead(uint32_t offset)
{
    Usart& u = usart();
    switch (offset) {
    case 0x00: {
        usartProcess();
        uint32_t sr = 0;
        if (!u.holding) {
            sr |= SR_TXE;
        }
        if (transmissionComplete()) {
            sr |= SR_TC;
            u.srSawTc = true;
        }
        return sr;
    }
    case 0x04:
        return 0;  // nothing is ever received
    case 0x08:
        return u.brr;
    case 0x0C:
        return u.cr1;
    case 0x10:
        return u.cr2;
    case 0x14:
        return u.cr3;
    case 0x18:
        return u.gtpr;
    default:
        noRegister("USART3", offset, false);
        return 0;
    }
}

void usartWrite(uint32_t offset, uint32_t value, uint32_t mask)
{
    Usart& u = usart();
    switch (offset) {
    case 0x00:
        // TC and RXNE may be cleared by writing 0; the rest is read-only.
        if (!(value & mask & SR_TC)) {
            u.tcCleared = true;
            u.tcHeld = false;
        }
        break;
    case 0x04: {
        usartProcess();
        uint8_t byte = static_cast<uint8_t>(value);
        if (!(u.cr1 & CR1_UE) || !(u.cr1 & CR1_TE) || u.brr < 16) {
            fault("USART3 DR written with the transmitter off or no baud rate: byte lost");
            return;
        }
        if (u.cr1 & (CR1_M | CR1_PCE | CR1_OVER8) || (u.cr2 & 0x3000u)) {
            fault("USART3 frame other than 8N1 with 16x oversampling: the display would not read it");
        }
        if (!txPinRouted()) {
            fault("USART3 byte sent while PB10 is not on alternate function 7: it never reaches the line");
            return;
        }
        // TC is cleared by a read of SR that saw it, then this write; a
        // write without that read leaves it set.
        u.tcHeld = !u.srSawTc && transmissionComplete();
        u.srSawTc = false;
        u.tcCleared = false;
        Time bitUnits = Time(u.brr) * apb1Units();
        u.byteUnits = 10 * bitUnits;
        double baud = double(kUnitsPerSecond) / double(bitUnits);
        bool readable = baud >= kDisplayBaud * (1 - kRateTolerance) && baud <= kDisplayBaud * (1 + kRateTolerance);
        if (!readable && bitUnits != u.reportedBitUnits) {
            char text[160];
            snprintf(text, sizeof text,
                     "USART3 sends at %.0f baud (BRR %u): the display reads 9600 and receives nothing", baud,
                     static_cast<unsigned>(u.brr));
            fault(text);
            u.reportedBitUnits = bitUnits;
        }
        if (timeNow() >= u.shiftEnd && !u.holding) {
            startByte(byte, timeNow(), readable);
        } else if (!u.holding) {
            u.holding = true;
            u.heldByte = byte;
            u.heldReadable = readable;
        } else {
            fault("USART3 DR written while full: a byte lost");
            u.heldByte = byte;
            u.heldReadable = readable;
        }
        break;
    }
    case 0x08:
        u.brr = merge(u.brr, value, mask) & 0xFFFFu;
        break;
    case 0x0C: {
        bool wasSending = (u.cr1 & CR1_UE) && (u.cr1 & CR1_TE);
        u.cr1 = merge(u.cr1, value, mask) & 0xBFFFu;
        bool sending = (u.cr1 & CR1_UE) && (u.cr1 & CR1_TE);
        if (sending && !wasSending && u.brr >= 16) {
            // The transmitter sends an idle frame first: the line is busy
            // for ten bit times, and TC keeps what it was.
            usartProcess();
            if (!u.holding && timeNow() >= u.shiftEnd) {
                u.tcHeld = transmissionComplete();
                u.shiftEnd = timeNow() + 10 * Time(u.brr) * apb1Units();
                eventsChanged();
            }
        }
        break;
    }
    case 0x10:
        u.cr2 = merge(u.cr2, value, mask) & 0x7F7Fu;
        break;
    case 0x14:
        u.cr3 = merge(u.cr3, value, mask) & 0x0FFFu;
        break;
    case 0x18:
        u.gtpr = merge(u.gtpr, value, mask) & 0xFFFFu;
        break;
    default:
        noRegister("USART3", offset, true);
    }
}

// The display's view of the bytes, framed as the virtual board frames them.
static void emit(bool raw, Time end)
{
    Record& r = state->record;
    vb::LinkFraming& d = r.decoder;
    vb::Transfer t{d.start, raw, std::move(d.bytes), state->chip.ports[0].driven[8] == 1};
    d.bytes.clear();
    if (!raw && vb::isGraphPoint(t.bytes)) {
        r.completedCycles++;
        World& w = state->world;
        if (w.stopAfterCycles != 0 && r.completedCycles == w.stopAfterCycles) {
            w.stopTime = end;
            eventsChanged();
        }
    }
    if (r.transferListener) {
        r.transferListener(t);
    }
    if (state->transfersOn) {
        r.transfers.push_back(std::move(t));
    }
}

// By the firmware's (N+1)-th cycle the link has carried the N-th cycle's
// last command, a second before; if it has not, the display receives
// nothing the run could count, and the run ends here.
void firmwareCycleStarted()
{
    Record& r = state->record;
    World& w = state->world;
    r.firmwareCycles++;
    if (w.stopAfterCycles != 0 && r.firmwareCycles > w.stopAfterCycles && r.completedCycles < w.stopAfterCycles &&
        w.stopTime > timeNow()) {
        endingFault("the display received " + std::to_string(r.completedCycles) + " measurement cycles of the " +
              std::to_string(w.stopAfterCycles) + " to run while the firmware ran " +
              std::to_string(r.firmwareCycles - 1) + ": the run ends here");
        w.stopTime = timeNow();
        eventsChanged();
    }
}

void decodeLinkByte(uint8_t byte, Time start, Time end)
{
    vb::LinkPiece piece = vb::takeLinkByte(state->record.decoder, byte, toBoardCycles(start));
    if (piece != vb::LinkPiece::none) {
        emit(piece == vb::LinkPiece::raw, end);
    }
}

}  // namespace emu
