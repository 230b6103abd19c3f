#include "gdb_server/target_description.h"

namespace gdb {

std::string_view targetDescriptionXml()
{
    // GDB then applies its M-profile rules: Thumb only, and exception frames
    // recognised by the EXC_RETURN value in lr, so a backtrace inside a
    // handler reaches the interrupted code.
    static const char xml[] =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
        "<target version=\"1.0\">\n"
        "  <architecture>arm</architecture>\n"
        "  <feature name=\"org.gnu.gdb.arm.m-profile\">\n"
        "    <reg name=\"r0\" bitsize=\"32\" regnum=\"0\"/>\n"
        "    <reg name=\"r1\" bitsize=\"32\"/>\n"
        "    <reg name=\"r2\" bitsize=\"32\"/>\n"
        "    <reg name=\"r3\" bitsize=\"32\"/>\n"
        "    <reg name=\"r4\" bitsize=\"32\"/>\n"
        "    <reg name=\"r5\" bitsize=\"32\"/>\n"
        "    <reg name=\"r6\" bitsize=\"32\"/>\n"
        "    <reg name=\"r7\" bitsize=\"32\"/>\n"
        "    <reg name=\"r8\" bitsize=\"32\"/>\n"
        "    <reg name=\"r9\" bitsize=\"32\"/>\n"
        "    <reg name=\"r10\" bitsize=\"32\"/>\n"
        "    <reg name=\"r11\" bitsize=\"32\"/>\n"
        "    <reg name=\"r12\" bitsize=\"32\"/>\n"
        "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
        "    <reg name=\"lr\" bitsize=\"32\"/>\n"
        "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
        "    <reg name=\"xpsr\" bitsize=\"32\" regnum=\"16\"/>\n"
        "  </feature>\n"
        // The banked stack pointers and the masks: $msp and $psp let GDB
        // unwind an exception frame from the stack it was pushed on.
        "  <feature name=\"org.gnu.gdb.arm.m-system\">\n"
        "    <reg name=\"msp\" bitsize=\"32\" regnum=\"17\" type=\"data_ptr\" group=\"system\"/>\n"
        "    <reg name=\"psp\" bitsize=\"32\" type=\"data_ptr\" group=\"system\"/>\n"
        "    <reg name=\"primask\" bitsize=\"32\" group=\"system\"/>\n"
        "    <reg name=\"basepri\" bitsize=\"32\" group=\"system\"/>\n"
        "    <reg name=\"faultmask\" bitsize=\"32\" group=\"system\"/>\n"
        "    <reg name=\"control\" bitsize=\"32\" group=\"system\"/>\n"
        "  </feature>\n"
        "</target>\n";
    return std::string_view(xml, sizeof xml - 1);
}

}  // namespace gdb
