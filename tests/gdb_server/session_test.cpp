// The server's commands against an in-memory Cortex-M: each packet's
// reply, what reaches the target, and that nothing runs it but c, s and
// vCont.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_target.h"
#include "gdb_server/hex.h"
#include "gdb_server/packet.h"
#include "gdb_server/session.h"
#include "gdb_server/target_description.h"
#include "scripted_channel.h"

namespace {

// Drives gdb::Session in two ways: SessionTest passes bare packets to handle() and compares the
// replies, and ServeTest feeds framed bytes through ScriptedChannel to serve() and compares
// everything sent back. Both work on a FakeCortexM, whose registers, RAM, breakpoints and counters
// show what a packet did to it. The exchanges of one test share one session, so their order
// matters: a reply often depends on the packets before it. Expected PCs follow from the fake's two
// bytes per instruction, and a PC reads lowest byte first, so 20010008 is 0x08000120.
struct Exchange {
    std::string packet;
    std::string reply;
};

// gtest builds a new fixture for each test, so no breakpoint, register or pending byte carries
// over from one test to the next.
class SessionTest : public ::testing::Test {
protected:
    FakeCortexM target;
    ScriptedChannel channel;
    // Declared after the target and the channel because members are built in the order of
    // declaration and the session is given both.
    gdb::Session session{target, channel};

    // Each packet in turn, its last reply compared.
    void expectReplies(const std::vector<Exchange>& exchanges)
    {
        for (const Exchange& e : exchanges) {
            gdb::Session::Response response = session.handle(e.packet);
            // A failed ASSERT leaves only this helper: the remaining packets are skipped, but the
            // calling test goes on with its own checks.
            ASSERT_FALSE(response.packets.empty()) << e.packet;
            EXPECT_EQ(response.packets.back(), e.reply) << "packet " << e.packet;
        }
    }

    // Sends the command in hex, as qRcmd wants it, and joins the text of the reply. Each packet
    // before the last must be an O with hex text after it, and the last one the OK.
    std::string monitorOutput(const std::string& command)
    {
        gdb::Session::Response response = session.handle("qRcmd," + gdb::hexBytes(command));
        EXPECT_EQ(response.packets.back(), "OK");
        std::string text;
        for (size_t i = 0; i + 1 < response.packets.size(); ++i) {
            EXPECT_EQ(response.packets[i][0], 'O');
            auto bytes = gdb::parseHexBytes(response.packets[i].substr(1));
            EXPECT_TRUE(bytes);
            text.append(bytes->begin(), bytes->end());
        }
        return text;
    }
};

TEST_F(SessionTest, RegistersAndMemory)
{
    target.ram[0x10] = 0xEF;
    target.ram[0x11] = 0xBE;
    target.ram[0x12] = 0xAD;
    target.ram[0x13] = 0xDE;
    std::string allRegisters;
    for (int n = 0; n < gdb::kRegisterCount; ++n) {
        // Spells out the state after a reset, every register as eight hex digits with the lowest
        // byte first.
        allRegisters += gdb::hexLittleEndian32(n == gdb::kPc ? 0x08000100 : n == gdb::kSp ? 0x20003F00
                                                               : n == gdb::kLr ? 0xFFFFFFFF
                                                               : n == gdb::kXpsr ? 0x01000000 : 0);
    }
    std::string allWritten;
    for (int n = 0; n < gdb::kRegisterCount; ++n) {
        // Gives neighbouring registers different values, so one written to the wrong place shows.
        // The factor goes from 1 to 15, and 15 times 0x11111111 is 0xFFFFFFFF, so nothing
        // overflows.
        allWritten += gdb::hexLittleEndian32(0x11111111u * uint32_t(n % 15 + 1));
    }
    // Register numbers are in hex: pf is 15, the PC; p10 is 16, xpsr; p16 is 22, the last. The g
    // after the two bad G packets shows that a refused G changes no register. The X packet with
    // three bytes is built with an explicit length because it holds a zero byte, and its } is
    // plain data: handle() gets packets whose escapes are already resolved.
    expectReplies({
        {"?", "T05"},
        {"g", allRegisters},
        {"pf", "00010008"},
        {"p10", "00000001"},
        {"p16", "00000000"},  // control, the last
        {"p17", "E01"},  // past it
        {"pzz", "E01"},
        {"P3=78563412", "OK"},
        {"p3", "78563412"},
        {"P3=785634", "E01"},  // a value is eight digits
        {"P17=00000000", "E01"},
        {"G" + allWritten, "OK"},
        {"g", allWritten},
        {"G" + allWritten.substr(8), "E01"},   // one register short: nothing written
        {"G" + allRegisters.substr(0, 128) + "zzzzzzzz", "E01"},
        {"g", allWritten},
        {"m20000010,4", "efbeadde"},
        {"m20000010,0", ""},
        {"m20003ffe,4", "E01"},  // runs past the RAM
        {"m40000000,4", "E01"},  // no memory there
        {"mffffffff,2", "E01"},  // wraps the address space
        {"m2000001,", "E01"},
        {"m20000010", "E01"},
        {"M20000020,2:a55a", "OK"},
        {"m20000020,2", "a55a"},
        {"M20000020,2:a5", "E01"},  // fewer bytes than said
        {"M20000020,1:zz", "E01"},
        {"M40000000,1:00", "E01"},
        {"X20000030,0:", "OK"},  // GDB's probe
        {std::string("X20000030,3:\x00}\x03", 15), "OK"},
        {"m20000030,3", "007d03"},
        {"X20000030,4:abc", "E01"},
        {"X20000030,3", "E01"},
    });
    // Register 3 got the factor 4. This looks at the target itself, past the session's own reading
    // of it.
    EXPECT_EQ(target.registers[3], 0x44444444u);
    EXPECT_EQ(target.instructions, 0u);
}

TEST_F(SessionTest, LongMemoryReadIsCutToOnePacket)
{
    // Asks for all 0x4000 bytes of the RAM, which would take 0x8000 hex digits.
    gdb::Session::Response response = session.handle("m20000000,4000");
    ASSERT_EQ(response.packets.size(), 1u);
    const std::string& reply = response.packets[0];
    // The 4 taken off are the $, the # and the two checksum digits, so the limit applies to the
    // content alone.
    EXPECT_LE(gdb::framePacket(reply).size() - 4, gdb::kMaxPacket);
    EXPECT_GT(reply.size(), 1000u);
    // The cut has to fall between bytes; an odd number of digits would split one.
    EXPECT_EQ(reply.size() % 2, 0u);
}

TEST_F(SessionTest, QueriesAndUnknownPackets)
{
    std::string xml(gdb::targetDescriptionXml());
    ASSERT_NE(xml.find("org.gnu.gdb.arm.m-profile"), std::string::npos);
    // Offsets and lengths in qXfer are hex, so 0,10 asks for 16 bytes. An m in front of the data
    // says that more follows, an l that this was the last part; an offset past the end gives an
    // empty l. An unknown packet gets an empty reply, which tells GDB it is not supported, while a
    // known one that cannot be parsed gets E01.
    expectReplies({
        {"qSupported:multiprocess+;swbreak+;hwbreak+;qRelocInsn+",
         "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+"},
        {"qXfer:features:read:target.xml:0,fff", "l" + xml},
        {"qXfer:features:read:target.xml:0,10", "m" + xml.substr(0, 16)},
        {"qXfer:features:read:target.xml:10,fff", "l" + xml.substr(16)},
        {"qXfer:features:read:target.xml:ffff,10", "l"},
        {"qXfer:features:read:other.xml:0,10", "E00"},
        {"qXfer:features:read:target.xml:zz", "E01"},
        {"qAttached", "1"},
        {"vCont?", "vCont;c;C;s;S"},
        {"Hg0", "OK"},
        {"Hc-1", "OK"},
        {"vMustReplyEmpty", ""},
        {"qTStatus", ""},
        {"Z9,0,0", ""},
        {"", ""},
        {"\x01\xff", ""},
        {"!", ""},
    });
}

TEST_F(SessionTest, XmlNamesEveryRegisterOfTheProfileInNumberOrder)
{
    std::string xml(gdb::targetDescriptionXml());
    size_t at = 0;
    for (const char* name : {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "sp",
                             "lr", "pc", "xpsr", "msp", "psp", "primask", "basepri", "faultmask", "control"}) {
        // Each search starts at the previous find, so a name out of order is not found. The
        // closing quote keeps r1 from matching r10.
        size_t found = xml.find("name=\"" + std::string(name) + "\"", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
    }
    // The system registers in the feature GDB knows them by, numbered on from xpsr's 16.
    size_t system = xml.find("<feature name=\"org.gnu.gdb.arm.m-system\">");
    ASSERT_NE(system, std::string::npos);
    EXPECT_LT(system, xml.find("name=\"msp\" bitsize=\"32\" regnum=\"17\""));
    EXPECT_LT(xml.find("name=\"xpsr\""), system);
}

// A target with a memory map offers it and gives it in parts; one without
// offers none.
TEST_F(SessionTest, TheMemoryMapIsOfferedAndReadOnlyWhereTheTargetHasOne)
{
    // Differs from the plain fake only in having a map; the fixture's own target stays without one
    // for the comparison at the end.
    struct Mapped : FakeCortexM {
        std::string memoryMapXml() override
        {
            return "<memory-map><memory type=\"ram\" start=\"0x20000000\" length=\"0x4000\"/></memory-map>";
        }
    } mapped;
    ScriptedChannel mappedChannel;
    gdb::Session withMap{mapped, mappedChannel};
    std::string xml = mapped.memoryMapXml();
    std::string supported = withMap.handle("qSupported:swbreak+").packets.back();
    EXPECT_NE(supported.find(";qXfer:memory-map:read+;"), std::string::npos) << supported;
    EXPECT_EQ(withMap.handle("qXfer:memory-map:read::0,fff").packets.back(), "l" + xml);
    EXPECT_EQ(withMap.handle("qXfer:memory-map:read::0,10").packets.back(), "m" + xml.substr(0, 16));
    EXPECT_EQ(withMap.handle("qXfer:memory-map:read::10,fff").packets.back(), "l" + xml.substr(16));
    EXPECT_EQ(withMap.handle("qXfer:memory-map:read::zz").packets.back(), "E01");

    // The fixture's session has no map, so it leaves the feature out and answers the read as it
    // would an unknown packet, with an empty reply.
    std::string plain = session.handle("qSupported:swbreak+").packets.back();
    EXPECT_EQ(plain.find("memory-map"), std::string::npos) << plain;
    EXPECT_EQ(session.handle("qXfer:memory-map:read::0,fff").packets.back(), "");
}

TEST_F(SessionTest, BreakpointStopsContinueAndStep)
{
    // The first c runs 16 instructions to 0x08000120 and vCont;c another 16 to 0x08000140. Four
    // single steps then lead to 0x08000148, those that carry a signal number stepping like the
    // others. A c or C with an address moves the PC there first: C05;8000100 meets the software
    // breakpoint again, and once that is removed, c8000100 runs on to the hardware one.
    expectReplies({
        {"qSupported:swbreak+;hwbreak+", "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+"},
        {"Z0,8000120,2", "OK"},
        {"Z0,8000120,2", "OK"},  // again: still one breakpoint
        {"Z1,8000140,2", "OK"},
        {"Z0,30000000,2", "E01"},  // the target refuses
        {"Z0,zz,2", "E01"},
        {"c", "T05swbreak:;"},
        {"pf", "20010008"},
        {"vCont;c", "T05hwbreak:;"},
        {"pf", "40010008"},
        {"s", "T05"},
        {"pf", "42010008"},
        {"vCont;s:1;c", "T05"},  // the first action is ours
        {"pf", "44010008"},
        {"vCont;S05:p1.1", "T05"},
        {"S05", "T05"},
        {"pf", "48010008"},
        {"C05;8000100", "T05swbreak:;"},  // from the entry again
        {"z0,8000120,2", "OK"},
        {"z0,8000120,2", "OK"},  // not there: nothing to remove
        {"c8000100", "T05hwbreak:;"},
        {"vCont;t", "E01"},
        {"vCont;", "E01"},
        {"czz", "E01"},
        {"C05;zz", "E01"},
    });
    // What remains is the hardware breakpoint; the repeated Z0 and the repeated z0 left nothing
    // behind.
    EXPECT_EQ(target.breakpoints.size(), 1u);
}

TEST_F(SessionTest, StopRepliesWithoutTheKindsGdbDidNotAskFor)
{
    // GDB did not announce swbreak here, so the breakpoint stop comes as a bare T05, though the
    // server still lists its own support.
    expectReplies({
        {"qSupported:multiprocess+", "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;swbreak+;hwbreak+;vContSupported+"},
        {"Z0,8000110,2", "OK"},
        {"c", "T05"},
    });
}

TEST_F(SessionTest, WatchpointsOnRam)
{
    target.storeAt[0x08000110] = 0x20000040;
    target.loadAt[0x08000120] = 0x20000080;
    // The first store writes 8 and the target is held at 0x08000112, one instruction past it. The
    // load at 0x08000120 comes next. The last c wraps round the loop to the same store, which
    // covers 0x20000040 to 0x20000043 and so hits the one-byte watch at 0x20000042; the reply
    // names the watch's address, not the store's.
    expectReplies({
        {"Z2,20000040,4", "OK"},
        {"Z2,40000000,4", "E01"},  // not RAM
        {"Z2,20000040,0", "E01"},
        {"c", "T05watch:20000040;"},
        {"pf", "12010008"},  // after the store
        {"m20000040,4", "08000000"},
        {"z2,20000040,4", "OK"},
        {"Z3,20000080,4", "OK"},
        {"c", "T05rwatch:20000080;"},
        {"z3,20000080,4", "OK"},
        {"Z4,20000042,1", "OK"},
        {"c", "T05awatch:20000042;"},
    });
    EXPECT_EQ(target.watchpoints.size(), 1u);
}

TEST_F(SessionTest, ReverseStepsAndContinuesReturnToWhereTheTargetWas)
{
    target.keepHistory = true;
    // The third instruction, so the value stored is 2, and 0 is what the RAM holds once it is
    // taken back.
    target.storeAt[0x08000104] = 0x20000040;
    std::string supported = session.handle("qSupported:swbreak+").packets.back();
    EXPECT_NE(supported.find(";ReverseStep+;ReverseContinue+"), std::string::npos) << supported;
    // Forward to 0x08000110 with r0 = 8, two steps to 10, one back to 9. From there bc finds the
    // breakpoint, and the next bc the store, held before it so that the word reads 0. The ?
    // repeats the last stop without moving anything. The watchpoint has to go before the final c,
    // which would otherwise stop just after the store at 0x08000104.
    expectReplies({
        {"bs", "T05replaylog:begin;"},  // nothing run yet to go back over
        {"pf", "00010008"},
        {"Z0,8000110,2", "OK"},
        {"c", "T05swbreak:;"},
        {"p0", "08000000"},  // r0 counts the instructions run
        {"s", "T05"},
        {"s", "T05"},
        {"bs", "T05"},
        {"pf", "12010008"},
        {"p0", "09000000"},
        {"bc", "T05swbreak:;"},  // the breakpoint passed on the way here
        {"pf", "10010008"},
        {"p0", "08000000"},
        {"m20000040,4", "02000000"},  // the store made before it
        {"Z2,20000040,4", "OK"},
        {"bc", "T05watch:20000040;"},  // before the store, where the value changes
        {"pf", "04010008"},
        {"m20000040,4", "00000000"},
        {"bc", "T05replaylog:begin;"},
        {"?", "T05replaylog:begin;"},
        {"pf", "00010008"},
        {"z2,20000040,4", "OK"},
        {"c", "T05swbreak:;"},  // forward again, as the first time
        {"p0", "08000000"},
        {"m20000040,4", "02000000"},
    });
}

TEST_F(SessionTest, AReverseRequestTheTargetRefusesIsShownAndMovesNothing)
{
    target.refuseReverse = "reverse execution needs a run without --window";
    // The refusal is sent as E. and the target's own text. The ? afterwards still gives the stop
    // of the step, so a refused request does not replace the last stop.
    expectReplies({
        {"s", "T05"},
        {"bs", "E.reverse execution needs a run without --window"},
        {"bc", "E.reverse execution needs a run without --window"},
        {"?", "T05"},
        {"pf", "02010008"},
    });
    EXPECT_EQ(target.instructions, 1u);
}

TEST(SessionEnd, TheRunsEndIsToldAsItCameAndEndsTheSession)
{
    struct Case {
        int status, signal;
        const char* reply;
    };
    // W carries the exit status and X the signal, both as two hex digits: signal 15 becomes X0f.
    for (const Case& c : {Case{0, 0, "W00"}, Case{1, 0, "W01"}, Case{2, 0, "W02"}, Case{0, 15, "X0f"},
                          Case{0, 2, "X02"}}) {
        FakeCortexM target;
        ScriptedChannel channel;
        // A new session for each case, because the end of the run also ends the session.
        gdb::Session session(target, channel);
        target.endAfter = 100;
        target.endStatus = c.status;
        target.endSignal = c.signal;
        gdb::Session::Response response = session.handle("c");
        EXPECT_EQ(response.packets.back(), c.reply);
        EXPECT_EQ(response.end, gdb::SessionEnd::TargetExited) << c.reply;
        EXPECT_EQ(target.instructions, 100u);
    }
}

TEST_F(SessionTest, DetachAndKill)
{
    gdb::Session::Response detach = session.handle("D");
    EXPECT_EQ(detach.packets.back(), "OK");
    EXPECT_EQ(detach.end, gdb::SessionEnd::Detached);
    // handle() still answers after the detach: ending is only reported in the response, and it is
    // for the caller to stop.
    gdb::Session::Response kill = session.handle("k");
    EXPECT_TRUE(kill.packets.empty());  // GDB waits for no reply
    EXPECT_EQ(kill.end, gdb::SessionEnd::Killed);
    gdb::Session::Response vKill = session.handle("vKill;1");
    EXPECT_EQ(vKill.packets.back(), "OK");
    EXPECT_EQ(vKill.end, gdb::SessionEnd::Killed);
}

TEST_F(SessionTest, MonitorCommands)
{
    session.handle("s");
    session.handle("s");
    EXPECT_EQ(monitorOutput("time"), "2 instructions\n");
    // Blanks and the newline around a command are dropped before it is looked up.
    EXPECT_EQ(monitorOutput("  stats\n"), "instructions run: 2\n");
    EXPECT_NE(monitorOutput("help").find("monitor reset"), std::string::npos);
    // An unknown name is echoed with its control character written out as \x01, so raw bytes do
    // not reach GDB's terminal.
    EXPECT_EQ(monitorOutput("frobnicate\x01"), "unknown monitor command 'frobnicate\\x01' (monitor help lists them)\n");
    // The target's own answer, with the name as typed (no name: the list).
    EXPECT_NE(monitorOutput("help").find("monitor peripheral [NAME]"), std::string::npos);
    EXPECT_EQ(monitorOutput("peripheral  tim4 "), "peripheral 'tim4'\n");
    EXPECT_EQ(monitorOutput("peripheral"), "peripheral ''\n");
    // The name has to match as a whole word; starting with a known command is not enough.
    EXPECT_EQ(monitorOutput("peripherals"), "unknown monitor command 'peripherals' (monitor help lists them)\n");
    EXPECT_EQ(target.resets, 0);
    EXPECT_NE(monitorOutput("reset").find("reset"), std::string::npos);
    EXPECT_EQ(target.resets, 1);
    EXPECT_EQ(target.registers[gdb::kPc], FakeCortexM::kEntry);
    EXPECT_EQ(target.instructions, 2u);  // the scenario's time goes on from where it was
    // An odd number of digits and characters that are not hex are both refused before any command
    // is looked up.
    expectReplies({{"qRcmd,7", "E01"}, {"qRcmd,zz", "E01"}});
}

TEST_F(SessionTest, NothingButRunCommandsAdvancesTheTarget)
{
    // Everything GDB does while the chip is held.
    for (const char* packet : {"?", "g", "pf", "P0=01000000", "m8000100,40", "M20000000,1:00", "Z0,8000150,2",
                               "z0,8000150,2", "Z2,20000000,4", "z2,20000000,4", "qRcmd,74696d65",
                               "qRcmd,7374617473", "qXfer:features:read:target.xml:0,100", "vCont?", "Hg0", "bs", "bc"}) {
        session.handle(packet);
    }
    EXPECT_EQ(target.instructions, 0u);
    // No question was asked, so resume() did not even start; the instruction count alone would not
    // show that.
    EXPECT_EQ(target.stopChecks, 0);
}

// Through the framing: what the server sends for what arrives.
class ServeTest : public SessionTest {
protected:
    // Each chunk is what one read returns. When the script is used up, the next waiting read
    // counts as the debugger gone, so a script that is to end otherwise has to finish with a
    // detach, a kill or the end of the run.
    gdb::SessionEnd serve(std::vector<std::string> chunks)
    {
        channel.incoming.assign(chunks.begin(), chunks.end());
        return session.serve();
    }
};

TEST_F(ServeTest, AcknowledgesRefusesBadChecksumsAndResendsOnNack)
{
    EXPECT_EQ(serve({"$g#00", "$?#3f", "-", "+", "$D#44"}), gdb::SessionEnd::Detached);
    // The bad checksum gets the -, the ? gets + and T05, the scripted - brings the same T05 again
    // without a new +, and the scripted + brings nothing. The detach then gets + and OK.
    EXPECT_EQ(channel.sent, "-+$T05#b9$T05#b9+$OK#9a");
}

TEST_F(ServeTest, OversizedAndMalformedPacketsGetAnErrorAndTheSessionGoesOn)
{
    std::string huge = gdb::framePacket("M20000000,4000:" + std::string(2 * gdb::kMaxPacket, '0'));
    // Both bad packets have a correct checksum, so they are acknowledged and then refused. In the
    // second, 61 + 7d = de in hex, but the } is an escape with no character after it.
    EXPECT_EQ(serve({huge, "$a}#de", "$?#3f", "$D#44"}), gdb::SessionEnd::Detached);
    EXPECT_EQ(channel.sent, "+$E01#a6+$E01#a6+$T05#b9+$OK#9a");
    EXPECT_EQ(target.ram[0], 0);
}

TEST_F(ServeTest, NoAckModeDropsAcknowledgements)
{
    EXPECT_EQ(serve({"$QStartNoAckMode#b0", "+", "$?#3f", "$g#00", "$D#44"}), gdb::SessionEnd::Detached);
    // The request itself is acknowledged; nothing after it, and a bad
    // checksum is dropped without a word.
    EXPECT_EQ(channel.sent, "+$OK#9a$T05#b9$OK#9a");
}

TEST_F(ServeTest, CtrlCStopsARunningTargetAtOnce)
{
    // c, then nothing for a while, then the interrupt byte.
    EXPECT_EQ(serve({"$c#63", "", "", "\x03", "$D#44"}), gdb::SessionEnd::Detached);
    EXPECT_EQ(channel.sent, "+$T02#b6+$OK#9a");
    // Each question reads one chunk: nothing at 0 instructions, nothing at 16, the interrupt byte
    // at 32.
    EXPECT_EQ(target.stopChecks, 3);  // stopped at the question after the byte came
    EXPECT_EQ(target.instructions, 2u * 16);
}

// GDB sends 0x03 while it takes the target for running; it may cross the
// stop reply of a breakpoint GDB steps over, or of a step, and reach the
// server with the target held. It stops the next c, s or vCont at once,
// before an instruction runs, whatever GDB asked in between.
TEST_F(ServeTest, ACtrlCThatCrossedAStopReplyStopsTheNextRunAtOnce)
{
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::string sent;
    };
    // Cases with an empty text are checked only for the T02 being among the replies, as they also
    // contain replies to other packets.
    for (const Case& c : std::vector<Case>{
             {"alone, then c", {"\x03", "$c#63", "$D#44"}, "+$T02#b6+$OK#9a"},
             {"then packets, then a step", {"\x03", "$g#67", "$m8000100,2#24", "$s#73", "$D#44"}, ""},
             {"with the vCont that runs", {"$vCont;c#a8\x03", "$D#44"}, "+$T02#b6+$OK#9a"},
             {"with the step that runs", {"$vCont;s#b8", "\x03$Z0,8000180,2#75$vCont;c#a8", "$D#44"}, ""},
         }) {
        // Everything is made anew for each case, since every script ends in a detach and the
        // instruction count has to start at 0.
        FakeCortexM fresh;
        ScriptedChannel script;
        script.incoming.assign(c.chunks.begin(), c.chunks.end());
        gdb::Session s(fresh, script);
        EXPECT_EQ(s.serve(), gdb::SessionEnd::Detached) << c.what;
        if (!c.sent.empty()) {
            EXPECT_EQ(script.sent, c.sent) << c.what;
        }
        EXPECT_NE(script.sent.find("$T02#b6"), std::string::npos) << c.what << ": " << script.sent;
        // Nothing ran for the interrupted request: at most the step before it.
        EXPECT_LE(fresh.instructions, 1u) << c.what;
    }
}

// Once answered, it stops nothing more: the run after the T02 goes on.
TEST_F(ServeTest, ACtrlCStopsOneRunOnly)
{
    target.endAfter = 40;
    // Two interrupt bytes before the first c count as one: the second c runs its 40 instructions
    // to the end.
    EXPECT_EQ(serve({"\x03\x03", "$c#63", "$c#63"}), gdb::SessionEnd::TargetExited);
    EXPECT_EQ(channel.sent, "+$T02#b6+$W00#b7");
}

TEST_F(ServeTest, PacketsThatArriveWhileRunningWaitForTheStop)
{
    target.endAfter = 40;
    EXPECT_EQ(serve({"$c#63", "$?#3f"}), gdb::SessionEnd::TargetExited);
    // The ? was read during the run but gets neither + nor reply, because the run ended the
    // session before its turn came.
    EXPECT_EQ(channel.sent, "+$W00#b7");
}

TEST_F(ServeTest, AFloodWhileRunningIsHeldToAFewPackets)
{
    std::string flood;
    for (int i = 0; i < 1000; ++i) {
        // Every ? that is kept is answered with the last stop, T02, so counting these replies
        // shows how many packets were held.
        flood += "$?#3f\x03";
    }
    EXPECT_EQ(serve({"$c#63", flood, "$D#44"}), gdb::SessionEnd::Detached);
    size_t stops = 0;
    for (size_t at = channel.sent.find("$T02#b6"); at != std::string::npos; at = channel.sent.find("$T02#b6", at + 1)) {
        ++stops;
    }
    // The stop, then the few packets kept (of 1000).
    EXPECT_GE(stops, 2u);
    EXPECT_LE(stops, 1u + 64u);
    // The detach comes in a later chunk and must still get through after the flood.
    EXPECT_NE(channel.sent.find("$OK#9a"), std::string::npos);
}

TEST_F(ServeTest, DebuggerGoneWhileRunningEndsTheSessionAndRemovesItsStops)
{
    EXPECT_EQ(serve({"$Z0,8000180,2#75", "$c#63", "", ScriptedChannel::kGone}), gdb::SessionEnd::ConnectionLost);
    EXPECT_TRUE(target.breakpoints.empty());
    // The breakpoint is 64 instructions from the entry and is not reached: the empty chunk is read
    // at 0 instructions, and at 16 the debugger is gone.
    EXPECT_EQ(target.instructions, 16u);
}

TEST_F(ServeTest, DetachRemovesBreakpointsAndWatchpoints)
{
    // No z packet is sent, so the session has to know what it inserted and remove both kinds
    // itself.
    EXPECT_EQ(serve({"$Z0,8000180,2#75", "$Z2,20000000,4#9a", "$D#44"}), gdb::SessionEnd::Detached);
    EXPECT_TRUE(target.breakpoints.empty());
    EXPECT_TRUE(target.watchpoints.empty());
}

TEST_F(ServeTest, KillEndsTheSession)
{
    EXPECT_EQ(serve({"$k#6b"}), gdb::SessionEnd::Killed);
    // The packet is acknowledged like any other, but k has no reply of its own.
    EXPECT_EQ(channel.sent, "+");
}

}  // namespace
