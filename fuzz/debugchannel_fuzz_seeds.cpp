// Writes a seed corpus for the debug-channel fuzzer: event debugger commands (pause, resume, reset and
// unknown words, whole and cut), a packet of the event debugger's own writer, and length-prefixed
// messages with a protocol error.
#include <string>
#include <vector>

#include "components/devtools/eventdebugger.h"
#include "fuzz/fuzzsupport.h"

namespace
{
std::string Words(const std::vector<u32>& words)
{
    std::string bytes;
    for (u32 word : words)
        for (int i = 0; i < 4; ++i)
            bytes += char(word >> (8 * i));
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = FuzzWriteSeed(dir + "/commands.bin", Words({E_EVENT_DEBUGGER_RESUME, E_EVENT_DEBUGGER_PAUSE,
                                                         E_EVENT_DEBUGGER_RESUME, 77, E_EVENT_DEBUGGER_RESET}));
    ok &= FuzzWriteSeed(dir + "/pause.bin", Words({E_EVENT_DEBUGGER_RESUME, E_EVENT_DEBUGGER_PAUSE}));
    ok &= FuzzWriteSeed(dir + "/cut.bin", Words({E_EVENT_DEBUGGER_RESUME}) + std::string("\x01\x00", 2));
    const std::vector<SEventDebuggerRecord> records = {{0x1234u, 7u, 3600, 2}, {0xABCDu, 0u, 0, 0}};
    ok &= FuzzWriteSeed(dir + "/packet.bin", CEventDebugger::BuildPacket(42, records));
    ok &= FuzzWriteSeed(dir + "/prefixed.bin", std::string("\x03" "abc" "\x00" "\x05" "hello" "\xff", 12));
    ok &= FuzzWriteSeed(dir + "/long.bin", std::string(300, '\x02'));
    return ok ? 0 : 1;
}
