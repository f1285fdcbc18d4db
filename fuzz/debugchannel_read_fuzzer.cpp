// libFuzzer target for the bytes a tool sends on the debug server's channels: the input goes to the
// event debugger's channel and then to a channel whose owner reads length-prefixed messages (255
// announces a protocol error), each from a loopback client in pieces while the server runs frames, with
// events recorded between them. A pause holds the frame only until the client leaves or the short
// maximum hold passes; every client must be gone once it has closed.
#include <string>

#include "components/devtools/debugserver.h"
#include "components/devtools/eventdebugger.h"
#include "fuzz/fuzzloopback.h"
#include "fuzz/fuzzsupport.h"

namespace
{
// A message is a length byte and that many bytes; a length of 255 is a protocol error.
i32 LengthPrefixed(u32 event, const u8* data, u32 size)
{
    if (event != E_DEBUG_CHANNEL_DATA || size == 0)
        return 0;
    if (data[0] == 255)
        return -1;
    return 1u + data[0] <= size ? i32(1u + data[0]) : 0;
}

struct SChannels
{
    CEventDebugger* m_Events = nullptr;
    u32 m_Prefixed = 0;
};

SChannels& Channels()
{
    static SChannels channels = [] {
        SChannels made;
        g_DebugServer = new CDebugServer();
        g_DebugServer->SetMaxHoldSeconds(0.002f);
        made.m_Events = new CEventDebugger();
        made.m_Events->SetupChannel(0);
        SDebugChannelDesc desc;
        desc.m_Name = "Prefixed";
        desc.m_ReadBufferSize = 64;
        desc.m_WriteBufferSize = 64;
        desc.m_Handler = &LengthPrefixed;
        made.m_Prefixed = g_DebugServer->AddChannel(desc);
        return made;
    }();
    return channels;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SChannels& channels = Channels();
    const u32 ids[] = {channels.m_Events->GetChannel(), channels.m_Prefixed};
    const size_t piece = 1 + size % 61;
    for (u32 id : ids)
    {
        if (id == 0)
            continue;
        u32 frame = 0;
        const bool closed =
            FuzzLoopbackExchange(g_DebugServer->GetPort(id), data, size, piece, [&channels, &frame] {
                channels.m_Events->RecordEvent(0x1234u + frame, 7u, i32(frame % 3));
                g_DebugServer->Update(1.0f / 30.0f);
                ++frame;
            });
        g_DebugServer->Update(1.0f / 30.0f);
        FuzzCheck(closed && !g_DebugServer->IsConnected(id) && !g_DebugServer->IsHolding(id));
    }
    return 0;
}
