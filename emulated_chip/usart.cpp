// USART3, the display link: a byte takes ten bit times of BRR APB1 clocks
// (16x oversampling, 8N1); TXE and TC follow the data and shift registers.
#include <stddef.h>
#include <stdio.h>

#include <string>

#include "emulated_chip/history.h"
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
    if (r.byteListener && outputIsNew()) {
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

namespace {

// The model caught up to now on a copy: the state a read by the core would
// find, without the byte that leaves the data register reaching the line.
Usart usartAsOfNow()
{
    Usart u = usart();
    if (u.holding && timeNow() >= u.shiftEnd) {
        u.holding = false;
        u.shiftEnd += u.byteUnits;
    }
    return u;
}

uint32_t statusOf(const Usart& u)
{
    uint32_t sr = 0;
    if (!u.holding) {
        sr |= SR_TXE;
    }
    bool tc = u.tcHeld || (!u.holding && timeNow() >= u.shiftEnd && !u.tcCleared);
    if (tc) {
        sr |= SR_TC;
    }
    return sr;
}

void sendData(const Write& w)
{
    Usart& u = usart();
    usartProcess();
    uint8_t byte = static_cast<uint8_t>(w.value);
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
}

constexpr auto RW = Access::ReadWrite, RO = Access::ReadOnly, C0 = Access::ClearByZero;

constexpr Field kSr[] = {{"PE", 0, 1, RO},   {"FE", 1, 1, RO},   {"NF", 2, 1, RO},  {"ORE", 3, 1, RO},
                         {"IDLE", 4, 1, RO}, {"RXNE", 5, 1, C0}, {"TC", 6, 1, C0},  {"TXE", 7, 1, RO},
                         {"LBD", 8, 1, C0},  {"CTS", 9, 1, C0}};
constexpr Field kDr[] = {{"DR", 0, 9, RW}};
constexpr Field kBrr[] = {{"DIV_Fraction", 0, 4, RW}, {"DIV_Mantissa", 4, 12, RW}};
constexpr Field kCr1[] = {{"SBK", 0, 1, RW},    {"RWU", 1, 1, RW},    {"RE", 2, 1, RW},   {"TE", 3, 1, RW},
                          {"IDLEIE", 4, 1, RW}, {"RXNEIE", 5, 1, RW}, {"TCIE", 6, 1, RW}, {"TXEIE", 7, 1, RW},
                          {"PEIE", 8, 1, RW},   {"PS", 9, 1, RW},     {"PCE", 10, 1, RW}, {"WAKE", 11, 1, RW},
                          {"M", 12, 1, RW},     {"UE", 13, 1, RW},    {"OVER8", 15, 1, RW}};
constexpr Field kCr2[] = {{"ADD", 0, 4, RW},   {"LBDL", 5, 1, RW},  {"LBDIE", 6, 1, RW}, {"LBCL", 8, 1, RW},
                          {"CPHA", 9, 1, RW},  {"CPOL", 10, 1, RW}, {"CLKEN", 11, 1, RW}, {"STOP", 12, 2, RW},
                          {"LINEN", 14, 1, RW}};
constexpr Field kCr3[] = {{"EIE", 0, 1, RW},  {"IREN", 1, 1, RW}, {"IRLP", 2, 1, RW}, {"HDSEL", 3, 1, RW},
                          {"NACK", 4, 1, RW}, {"SCEN", 5, 1, RW}, {"DMAR", 6, 1, RW}, {"DMAT", 7, 1, RW},
                          {"RTSE", 8, 1, RW}, {"CTSE", 9, 1, RW}, {"CTSIE", 10, 1, RW}, {"ONEBIT", 11, 1, RW}};
constexpr Field kGtpr[] = {{"PSC", 0, 8, RW}, {"GT", 8, 8, RW}};

constexpr Register kUsartTable[] = {
    Register("SR", 0x00, SR_TC | SR_TXE, kSr)
        .peeks([](Where) { return statusOf(usartAsOfNow()); })
        .reads([](Where) {
            usartProcess();
            uint32_t sr = statusOf(usart());
            if (sr & SR_TC) {
                usart().srSawTc = true;  // the first half of the sequence that clears TC
            }
            return sr;
        })
        .onWrite([](const Write& w) {
            // TC may be cleared by writing 0 (RXNE too: nothing is ever received).
            if (!(w.written() & SR_TC)) {
                usart().tcCleared = true;
                usart().tcHeld = false;
            }
        }),
    // Nothing is ever received: it reads 0.
    Register("DR", 0x04, 0, kDr).onWrite(sendData),
    Register("BRR", 0x08, 0, kBrr).keptAt(offsetof(Chip, usart3.brr)),
    Register("CR1", 0x0C, 0, kCr1).keptAt(offsetof(Chip, usart3.cr1)).onWrite([](const Write& w) {
        Usart& u = usart();
        bool wasSending = (w.old & CR1_UE) && (w.old & CR1_TE);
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
    }),
    Register("CR2", 0x10, 0, kCr2).keptAt(offsetof(Chip, usart3.cr2)),
    Register("CR3", 0x14, 0, kCr3).keptAt(offsetof(Chip, usart3.cr3)),
    Register("GTPR", 0x18, 0, kGtpr).keptAt(offsetof(Chip, usart3.gtpr)),
};

}  // namespace

constexpr RegisterBlock kUsart3Registers = RegisterBlock(kUsartTable);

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
    if (r.transferListener && outputIsNew()) {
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
