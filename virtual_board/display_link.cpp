// The display link's bytes as transfers: framed as the display frames them,
// counted as measurement cycles, handed to the listener and kept on request.
#include "virtual_board/board_state.h"

namespace vb::detail {

static bool displayPowered()
{
    return drivenLevel(chip.ports[0], 8) == 1;
}

static void emit(bool raw, Cycles end)
{
    LinkFraming& d = record.decoder;
    // The transfer borrows the decoder's buffer, and gives it back unless the
    // transfer is kept: the next command then needs no new room.
    Transfer t{d.start, raw, std::string(), displayPowered()};
    t.bytes.swap(d.bytes);
    if (!raw && isGraphPoint(t.bytes)) {
        record.completedCycles++;
        if (world.stopAfterCycles != 0 && record.completedCycles == world.stopAfterCycles) {
            world.stopTime = end;
            eventsChanged();
        }
    }
    if (record.transferListener) {
        record.transferListener(t);
    }
    if (record.transfersOn) {
        record.transfers.push_back(std::move(t));
    } else {
        d.bytes.swap(t.bytes);
    }
    d.bytes.clear();
}

void decodeLinkByte(uint8_t byte, Cycles start, Cycles end)
{
    LinkPiece piece = takeLinkByte(record.decoder, byte, start);
    if (piece != LinkPiece::none) {
        emit(piece == LinkPiece::raw, end);
    }
}

}  // namespace vb::detail
