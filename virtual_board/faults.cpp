// What the firmware did that the hardware would not honour, as the board
// models name it.
#include "virtual_board/board_state.h"

namespace vb::detail {

void fault(const std::string& what)
{
    // Kept short: the same fault every cycle must not grow without bound.
    if (record.faults.size() < 100) {
        record.faults.push_back(what);
    }
}

__attribute__((noinline, cold)) void fault(const char* what)
{
    fault(std::string(what));
}

}  // namespace vb::detail

const std::vector<std::string>& vb::faults()
{
    return vb::detail::record.faults;
}

std::vector<std::string> vb::takeFaults()
{
    std::vector<std::string> taken = std::move(vb::detail::record.faults);
    vb::detail::record.faults.clear();
    return taken;
}
