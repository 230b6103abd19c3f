// The target description GDB reads through qXfer:features:read.
#pragma once

#include <string_view>

namespace gdb {

// An M-profile core: r0-r12, sp, lr, pc and xpsr, numbered 0 to 16, and its
// system registers msp, psp, primask, basepri, faultmask and control, 17 to 22.
std::string_view targetDescriptionXml();

}  // namespace gdb
