// What a debugger sends to the GDB server, driving an in-memory Cortex-M:
// the bytes are split into reads at each newline (dropped), so packets and
// 0x03 also arrive while the target runs. Whatever arrives, the session
// ends when the bytes do, and everything it sent is well framed.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fake_target.h"
#include "gdb_server/packet.h"
#include "gdb_server/session.h"
#include "scripted_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FakeCortexM target;
    target.endAfter = 5000;  // every run has an end
    target.storeAt[0x08000110] = 0x20000040;
    target.loadAt[0x08000120] = 0x20000080;
    ScriptedChannel channel;
    std::string chunk;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            channel.incoming.push_back(chunk);
            chunk.clear();
        } else {
            chunk += char(data[i]);
        }
    }
    channel.incoming.push_back(chunk);
    gdb::Session session(target, channel);
    session.serve();
    if (target.instructions > 5000) {
        __builtin_trap();
    }
    gdb::PacketReader reader;
    for (char c : channel.sent) {
        if (auto event = reader.feed(uint8_t(c))) {
            using Kind = gdb::PacketEvent::Kind;
            if (event->kind != Kind::Packet && event->kind != Kind::Ack && event->kind != Kind::Nack) {
                __builtin_trap();
            }
        }
    }
    if (!reader.idle()) {
        __builtin_trap();  // a reply cut off
    }
    return 0;
}
