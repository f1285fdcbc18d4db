// The debug server: TCP channels, the sender thread, holding the main loop and the traffic report.
#include "components/devtools/debugserver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "components/devtools/telemetry.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

CDebugServer* g_DebugServer = nullptr;

namespace
{
// Developer channels exist only in the development build.
#if defined(VD_BUILD_DEVELOPMENT)
constexpr bool DEBUG_CHANNELS_AVAILABLE = true;
#else
constexpr bool DEBUG_CHANNELS_AVAILABLE = false;
#endif
bool s_ShowInfo = false;
// A send that makes no progress for this long counts as failed.
constexpr u64 SEND_STALL_LIMIT_MS = 10000;
// How long a frame waits for the sender to finish the previous batch before it goes on without it
// (the batch being written then waits for the next frame).
constexpr u32 FRAME_SENDER_GRACE_MS = 5;
// How long a full write buffer waits for the sender before the clients whose sockets are full are
// given up on.
constexpr u32 FLUSH_SENDER_GRACE_MS = 20;

u64 SecondsToTicks(f32 seconds)
{
    return seconds <= 0.0f ? 0 : u64(f64(seconds) * f64(TimerGetFrequency()));
}
} // namespace

i32 DebugChannelDispatch(const DebugChannelHandler& handler, u8* data, u32 used)
{
    u8* ptr = data;
    u8* const end = data + used;
    i32 parsed_bytes = 0;
    while (ptr < end)
    {
        parsed_bytes = handler(E_DEBUG_CHANNEL_DATA, ptr, u32(end - ptr));
        if (parsed_bytes <= 0)
            break;
        VD_ASSERT(parsed_bytes <= (end - ptr));
        if (parsed_bytes > end - ptr)
            parsed_bytes = i32(end - ptr);
        ptr += parsed_bytes;
    }
    if (parsed_bytes < 0)
        return -1;
    const u32 left = u32(end - ptr);
    std::memmove(data, ptr, left);
    return i32(left);
}

void CDebugServer::SetShowInfo(bool show)
{
    s_ShowInfo = show;
}

// ---- Traffic statistics ----

void CDebugServer::SStatistics::Clear()
{
    m_AccumulatedTime = 0.0f;
    m_WindowSum = 0;
    m_BytesThisFrame = 0;
    m_MaxBytesInFrame = 0;
    m_Cursor = 0;
    std::memset(m_Slots, 0, sizeof(m_Slots));
}

void CDebugServer::SStatistics::Advance(f32 dt)
{
    m_AccumulatedTime += dt;
    const u32 bytes = m_BytesThisFrame.exchange(0);
    m_Slots[m_Cursor] += bytes;
    if (bytes > m_MaxBytesInFrame)
        m_MaxBytesInFrame = bytes;
    const i32 steps = i32(m_AccumulatedTime * 2.0f);
    for (i32 i = 0; i < steps; ++i)
    {
        m_WindowSum += m_Slots[m_Cursor];
        m_Cursor = u8((m_Cursor + 1) % 11);
        m_WindowSum -= m_Slots[m_Cursor];
        m_Slots[m_Cursor] = 0;
    }
    m_AccumulatedTime -= f32(steps) * 0.5f;
}

// ---- Construction ----

CDebugServer::CDebugServer()
{
    m_SendRequest = ThreadSemaphoreCreate(0);
    m_SendDone = ThreadSemaphoreCreate(0);
    m_SenderThread = ThreadCreate("DebugServer", &CDebugServer::SenderMain, this, 4096);
    RegisterConsoleBool(&s_ShowInfo, "debug_server_show_info", "", "");
}

CDebugServer::~CDebugServer()
{
    WaitForSender();
    for (u32 i = 0; i < m_NumChannels; ++i)
    {
        SChannel& channel = m_Channels[i];
        if (channel.m_ClientSocket != INVALID_SOCKET)
        {
            SocketClose(channel.m_ClientSocket);
            channel.m_ClientSocket = INVALID_SOCKET;
            if (channel.m_Handler)
                channel.m_Handler(E_DEBUG_CHANNEL_DISCONNECTED, nullptr, 0);
        }
    }
    m_Quit = true;
    ThreadSemaphorePost(m_SendRequest);
    ThreadDestroy(m_SenderThread);
    for (u32 i = 0; i < m_NumChannels; ++i)
    {
        SChannel& channel = m_Channels[i];
        if (channel.m_ListenSocket != INVALID_SOCKET)
            ServerSocketClose(channel.m_ListenSocket);
        delete[] channel.m_WriteBuffer.m_Data;
        delete[] channel.m_SendBuffer.m_Data;
        delete[] channel.m_ReadBuffer.m_Data;
        delete[] channel.m_Name;
    }
    m_NumChannels = 0;
    ThreadSemaphoreDestroy(m_SendRequest);
    ThreadSemaphoreDestroy(m_SendDone);
}

namespace
{
bool AllocateBuffer(u8*& data, u32& used, u32& capacity, u32 size)
{
    VD_ASSERT_TEXT(!data, "!m_Data");
    data = new (std::nothrow) u8[size ? size : 1];
    used = 0;
    capacity = data ? size : 0;
    return data != nullptr;
}
} // namespace

u32 CDebugServer::AddChannel(const SDebugChannelDesc& desc)
{
    VD_ASSERT(m_NumChannels < EMaxChannelCount);
    if (m_NumChannels >= EMaxChannelCount)
        return 0;
    if (!DEBUG_CHANNELS_AVAILABLE)
        return 0;
    SChannel& channel = m_Channels[m_NumChannels];
    SOCKET listener = INVALID_SOCKET;
    const ESocketError err = SocketListen(desc.m_Port, &listener);
    if (err == E_SOCKET_ERROR_ADDRINUSE)
    {
        // Another program (another running game) holds the port: the channel stays closed.
        VD_LOG_WARNING("DebugServer", "channel '%s' not opened: port %u is in use", desc.m_Name ? desc.m_Name : "",
                       u32(desc.m_Port));
        return 0;
    }
    VD_ASSERT(err == E_SOCKET_ERROR_OK);
    if (err != E_SOCKET_ERROR_OK)
        return 0;
    ServerSocketSetBlocking(listener, false);
    bool res = desc.m_WriteBufferSize > 0 && desc.m_ReadBufferSize > 0;
    res = res && AllocateBuffer(channel.m_ReadBuffer.m_Data, channel.m_ReadBuffer.m_Used,
                                channel.m_ReadBuffer.m_Capacity, desc.m_ReadBufferSize);
    res = res && AllocateBuffer(channel.m_WriteBuffer.m_Data, channel.m_WriteBuffer.m_Used,
                                channel.m_WriteBuffer.m_Capacity, desc.m_WriteBufferSize);
    res = res && AllocateBuffer(channel.m_SendBuffer.m_Data, channel.m_SendBuffer.m_Used,
                                channel.m_SendBuffer.m_Capacity, desc.m_WriteBufferSize);
    VD_ASSERT(res);
    if (!res)
    {
        for (SBuffer* buffer : {&channel.m_ReadBuffer, &channel.m_WriteBuffer, &channel.m_SendBuffer})
        {
            delete[] buffer->m_Data;
            *buffer = SBuffer();
        }
        ServerSocketClose(listener);
        return 0;
    }
    const size_t name_length = std::strlen(desc.m_Name ? desc.m_Name : "");
    channel.m_Name = new char[name_length + 1];
    std::memcpy(channel.m_Name, desc.m_Name ? desc.m_Name : "", name_length + 1);
    channel.m_Handler = desc.m_Handler;
    channel.m_ListenSocket = listener;
    SocketGetLocalPort(listener, &channel.m_Port);
    channel.m_Flags = 0;
    channel.m_FramesLeft = 0;
    channel.m_Statistics.Clear();
    return ++m_NumChannels;
}

CDebugServer::SChannel* CDebugServer::GetChannel(u32 channel)
{
    VD_ASSERT(channel && channel <= m_NumChannels);
    return channel && channel <= m_NumChannels ? &m_Channels[channel - 1] : nullptr;
}

const CDebugServer::SChannel* CDebugServer::GetChannel(u32 channel) const
{
    VD_ASSERT(channel && channel <= m_NumChannels);
    return channel && channel <= m_NumChannels ? &m_Channels[channel - 1] : nullptr;
}

u16 CDebugServer::GetPort(u32 channel) const
{
    const SChannel* record = GetChannel(channel);
    return record ? record->m_Port : 0;
}

bool CDebugServer::IsConnected(u32 channel) const
{
    const SChannel* record = GetChannel(channel);
    return record && record->m_ClientSocket != INVALID_SOCKET;
}

void CDebugServer::HoldAfterFrames(u32 channel, i32 frames)
{
    if (SChannel* record = GetChannel(channel))
    {
        record->m_Flags |= E_FLAG_HOLD;
        record->m_FramesLeft = frames;
    }
}

void CDebugServer::Release(u32 channel)
{
    if (SChannel* record = GetChannel(channel))
    {
        record->m_Flags &= u8(~E_FLAG_HOLD);
        record->m_FramesLeft = 0;
    }
}

bool CDebugServer::IsHolding(u32 channel) const
{
    const SChannel* record = GetChannel(channel);
    return record && (record->m_Flags & E_FLAG_HOLD) && record->m_FramesLeft == 0;
}

// ---- Sending ----

u32 CDebugServer::Send(u32 channel_id, const void* data, u32 size)
{
    SChannel* channel = GetChannel(channel_id);
    if (!channel || channel->m_ClientSocket == INVALID_SOCKET)
        return 0;
    const u8* bytes = static_cast<const u8*>(data);
    u32 num_written = 0;
    while (num_written < size)
    {
        SBuffer& buffer = channel->m_WriteBuffer;
        const u32 room = buffer.m_Capacity - buffer.m_Used;
        const u32 piece = size - num_written < room ? size - num_written : room;
        std::memcpy(buffer.m_Data + buffer.m_Used, bytes + num_written, piece);
        buffer.m_Used += piece;
        num_written += piece;
        if (num_written == size)
            break;
        VD_LOG_VERBOSE("DebugServer", "write buffer full on channel '%s', sending mid-frame.", channel->m_Name);
        // The previous batch gets a short while; a client that still has not taken it is dropped.
        if (!CollectSender(FLUSH_SENDER_GRACE_MS))
            WaitForSender();
        if (channel->m_ClientSocket == INVALID_SOCKET)
            return 0; // the client was dropped while the previous batch went out
        std::swap(channel->m_WriteBuffer, channel->m_SendBuffer);
        channel->m_WriteBuffer.m_Used = 0;
        VD_ASSERT(!m_IsSending);
        m_IsSending = true;
        ThreadSemaphorePost(m_SendRequest);
    }
    VD_ASSERT(num_written == size);
    channel->m_LastTraffic = TimerGetTicks();
    return num_written;
}

bool CDebugServer::CollectSender(u32 grace_ms)
{
    if (!m_IsSending)
        return true;
    const u64 start = TimerGetTicks();
    while (!ThreadSemaphoreTryWait(m_SendDone))
    {
        if (TimerTicksToMs(TimerGetTicks() - start) >= f64(grace_ms))
            return false;
        ThreadYield();
    }
    m_IsSending = false;
    for (u32 i = 0; i < m_NumChannels; ++i)
    {
        SChannel& channel = m_Channels[i];
        if (channel.m_ClientSocket != INVALID_SOCKET && (channel.m_Flags & (E_FLAG_SEND_FAILED | E_FLAG_READ_FULL)))
            Disconnect(channel);
    }
    return true;
}

void CDebugServer::WaitForSender()
{
    if (!m_IsSending)
        return;
    m_AbortSend = true;
    ThreadSemaphoreWait(m_SendDone);
    ThreadSemaphorePost(m_SendDone);
    m_AbortSend = false;
    CollectSender(0);
}

void CDebugServer::DisconnectAfterSender(SChannel& channel)
{
    // The sender may be writing to this client's socket: it must be done before the socket closes.
    WaitForSender();
    if (channel.m_ClientSocket != INVALID_SOCKET)
        Disconnect(channel);
}

void CDebugServer::HandToSender()
{
    bool any = false;
    for (u32 i = 0; i < m_NumChannels; ++i)
    {
        SChannel& channel = m_Channels[i];
        if (channel.m_WriteBuffer.m_Used == 0)
            continue;
        std::swap(channel.m_WriteBuffer, channel.m_SendBuffer);
        channel.m_WriteBuffer.m_Used = 0;
        any = true;
    }
    if (!any)
        return;
    VD_ASSERT(!m_IsSending);
    m_IsSending = true;
    ThreadSemaphorePost(m_SendRequest);
}

void CDebugServer::SendChannel(SChannel& channel)
{
    SBuffer& buffer = channel.m_SendBuffer;
    u32 sent_total = 0;
    u64 stalled_since = 0;
    while (sent_total < buffer.m_Used && !m_Quit)
    {
        i32 bytes = 0;
        const ESocketError err = SocketSend(channel.m_ClientSocket, reinterpret_cast<const char*>(buffer.m_Data) + sent_total,
                                            i32(buffer.m_Used - sent_total), &bytes);
        if (err == E_SOCKET_ERROR_WOULDBLOCK)
        {
            VD_ASSERT(bytes == 0);
            const u64 now = TimerGetTicks();
            if (stalled_since == 0)
                stalled_since = now;
            // The main thread gave up waiting: a client whose socket is full is too slow to keep.
            if (m_AbortSend || TimerTicksToMs(now - stalled_since) > f64(SEND_STALL_LIMIT_MS))
            {
                channel.m_Flags |= E_FLAG_SEND_FAILED;
                break;
            }
            ThreadSleep(1);
            continue;
        }
        if (err != E_SOCKET_ERROR_OK || bytes <= 0)
        {
            channel.m_Flags |= E_FLAG_SEND_FAILED;
            break;
        }
        stalled_since = 0;
        sent_total += u32(bytes);
        channel.m_Statistics.m_BytesThisFrame += u32(bytes);
    }
    buffer.m_Used = 0;
}

void CDebugServer::SenderMain(void* argument)
{
    CDebugServer* server = static_cast<CDebugServer*>(argument);
    if (SProfiler* profiler = ProfilerGet())
        ProfilerSetThreadName(profiler, "DebugServer");
    if (TelemetryIsConnected())
        TelemetryNameCurrentThread();
    for (;;)
    {
        ThreadSemaphoreWait(server->m_SendRequest);
        if (server->m_Quit)
            return;
        for (u32 i = 0; i < server->m_NumChannels; ++i)
        {
            SChannel& channel = server->m_Channels[i];
            if (channel.m_ClientSocket != INVALID_SOCKET && channel.m_SendBuffer.m_Used > 0)
                server->SendChannel(channel);
        }
        ThreadSemaphorePost(server->m_SendDone);
    }
}

// ---- Receiving and the frame ----

void CDebugServer::Disconnect(SChannel& channel)
{
    SocketClose(channel.m_ClientSocket);
    channel.m_ClientSocket = INVALID_SOCKET;
    if (channel.m_Handler)
        channel.m_Handler(E_DEBUG_CHANNEL_DISCONNECTED, nullptr, 0);
    channel.m_Flags &= u8(~(E_FLAG_HOLD | E_FLAG_SEND_FAILED | E_FLAG_READ_FULL));
    channel.m_WriteBuffer.m_Used = 0;
    channel.m_SendBuffer.m_Used = 0;
    channel.m_ReadBuffer.m_Used = 0;
    channel.m_FramesLeft = 0;
    channel.m_PartialSince = 0;
    channel.m_Statistics.Clear();
}

void CDebugServer::Poll(SChannel& channel)
{
    if (channel.m_ListenSocket == INVALID_SOCKET)
        return;
    SOCKET accepted = INVALID_SOCKET;
    const ESocketError accept_error = SocketAccept(channel.m_ListenSocket, &accepted);
    if (accept_error == E_SOCKET_ERROR_OK)
    {
        if (channel.m_ClientSocket != INVALID_SOCKET)
        {
            VD_LOG_VERBOSE("DebugServer", "got new client on channel '%s', dropping old one", channel.m_Name);
            // The old client's batch may be on its way: the sender must be done with it first.
            DisconnectAfterSender(channel);
        }
        SocketSetBlocking(accepted, false);
        channel.m_Flags &= u8(~(E_FLAG_SEND_FAILED | E_FLAG_READ_FULL));
        channel.m_ClientSocket = accepted;
        channel.m_PartialSince = 0;
        channel.m_LastTraffic = TimerGetTicks();
        if (channel.m_Handler)
            channel.m_Handler(E_DEBUG_CHANNEL_CONNECTED, nullptr, 0);
    }
    else if (accept_error != E_SOCKET_ERROR_WOULDBLOCK)
        VD_LOG_VERBOSE("DebugServer", "accept failed on channel '%s' - %s", channel.m_Name,
                       SocketErrorName(accept_error));

    if (channel.m_ClientSocket == INVALID_SOCKET || !channel.m_Handler || (channel.m_Flags & E_FLAG_READ_FULL))
        return;
    SBuffer& buffer = channel.m_ReadBuffer;
    for (;;)
    {
        const u32 bytes_to_read = buffer.m_Capacity - buffer.m_Used;
        if (bytes_to_read == 0)
        {
            // A message larger than the read buffer can never complete: drop the client now rather
            // than leave the channel stalled.
            VD_LOG_VERBOSE("DebugServer", "Read buffer full on channel '%s'", channel.m_Name);
            DisconnectAfterSender(channel);
            return;
        }
        u32 received = 0;
        const ESocketError err = SocketReceive(channel.m_ClientSocket, reinterpret_cast<char*>(buffer.m_Data) + buffer.m_Used,
                                               i32(bytes_to_read), &received);
        if (err == E_SOCKET_ERROR_WOULDBLOCK)
            break;
        if (err != E_SOCKET_ERROR_OK || received == 0)
        {
            DisconnectAfterSender(channel);
            return;
        }
        const u64 now = TimerGetTicks();
        channel.m_LastTraffic = now;
        buffer.m_Used += received;
        const i32 left = DebugChannelDispatch(channel.m_Handler, buffer.m_Data, buffer.m_Used);
        if (left < 0)
        {
            buffer.m_Used = 0;
            DisconnectAfterSender(channel);
            return;
        }
        // An incomplete message starts its deadline when its first bytes are kept.
        if (left == 0)
            channel.m_PartialSince = 0;
        else if (channel.m_PartialSince == 0 || u32(left) < buffer.m_Used)
            channel.m_PartialSince = now;
        buffer.m_Used = u32(left);
        // The handler may have dropped nothing but the channel may have lost its client meanwhile.
        if (channel.m_ClientSocket == INVALID_SOCKET)
            return;
    }

    // Deadlines: the rest of a message that never comes, and a client that has gone silent.
    const u64 now = TimerGetTicks();
    if (channel.m_PartialSince && now - channel.m_PartialSince > SecondsToTicks(m_MessageDeadlineSeconds))
    {
        VD_LOG_VERBOSE("DebugServer", "incomplete message on channel '%s' for %.1f s, dropping the client",
                       channel.m_Name, f64(m_MessageDeadlineSeconds));
        DisconnectAfterSender(channel);
    }
    else if (now - channel.m_LastTraffic > SecondsToTicks(m_IdleDeadlineSeconds))
    {
        VD_LOG_VERBOSE("DebugServer", "no traffic on channel '%s' for %.1f s, dropping the client", channel.m_Name,
                       f64(m_IdleDeadlineSeconds));
        DisconnectAfterSender(channel);
    }
}

bool CDebugServer::IsAnyChannelHolding() const
{
    for (u32 i = 0; i < m_NumChannels; ++i)
    {
        const SChannel& channel = m_Channels[i];
        if ((channel.m_Flags & E_FLAG_HOLD) && channel.m_FramesLeft == 0)
            return true;
    }
    return false;
}

void CDebugServer::Update(f32 dt)
{
    for (u32 i = 0; i < m_NumChannels; ++i)
    {
        SChannel& channel = m_Channels[i];
        if (channel.m_ClientSocket == INVALID_SOCKET)
            continue;
        if ((channel.m_Flags & E_FLAG_HOLD) && channel.m_FramesLeft > 0)
            --channel.m_FramesLeft;
        if (channel.m_Handler)
            channel.m_Handler(E_DEBUG_CHANNEL_FRAME, nullptr, 0);
        if (channel.m_Statistics.m_BytesThisFrame.load() > 0)
            channel.m_LastTraffic = TimerGetTicks();
        channel.m_Statistics.Advance(dt);
    }
    // The previous batch is normally long gone; a sender still busy with a slow client is not waited
    // for: this frame's bytes then wait for the next frame.
    CollectSender(FRAME_SENDER_GRACE_MS);

    const u64 hold_start = TimerGetTicks();
    for (;;)
    {
        for (u32 i = 0; i < m_NumChannels; ++i)
            Poll(m_Channels[i]);
        if (!IsAnyChannelHolding())
            break;
        // A held channel without a client cannot be released by its tool: the hold ends with it.
        for (u32 i = 0; i < m_NumChannels; ++i)
        {
            SChannel& channel = m_Channels[i];
            if (channel.m_ClientSocket == INVALID_SOCKET && (channel.m_Flags & E_FLAG_HOLD))
            {
                channel.m_Flags &= u8(~E_FLAG_HOLD);
                channel.m_FramesLeft = 0;
            }
        }
        if (TimerTicksToMs(TimerGetTicks() - hold_start) > f64(m_MaxHoldSeconds) * 1000.0)
        {
            for (u32 i = 0; i < m_NumChannels; ++i)
            {
                SChannel& channel = m_Channels[i];
                if ((channel.m_Flags & E_FLAG_HOLD) && channel.m_FramesLeft == 0)
                {
                    VD_LOG_WARNING("DebugServer", "hold on channel '%s' released after %.1f s", channel.m_Name,
                                   f64(m_MaxHoldSeconds));
                    channel.m_Flags &= u8(~E_FLAG_HOLD);
                }
            }
            break;
        }
        // Batches written by the handlers while held go out now, so the tool sees its answers.
        if (CollectSender(0))
            HandToSender();
        ThreadYield();
    }
    if (CollectSender(0))
        HandToSender();
}

// ---- Report ----

void CDebugServer::FormatReport(char* text, u32 size) const
{
    if (size == 0)
        return;
    text[0] = '\0';
    u32 used = 0;
    for (u32 i = 0; i < m_NumChannels; ++i)
    {
        const SChannel& channel = m_Channels[i];
        if (channel.m_ClientSocket == INVALID_SOCKET || used + 1 >= size)
            continue;
        const u32 rate = (channel.m_Statistics.m_WindowSum * 2) / 10;
        const u32 maximum = channel.m_Statistics.m_MaxBytesInFrame;
        const int written = std::snprintf(text + used, size - used,
                                          "%s\n  Rate: %.1f kB/s  (%.1f kB/frame)\n  Max:  %.1f kB/s  (%.1f kB/frame)\n\n",
                                          channel.m_Name, f64(rate) * 0.001, f64(rate) / 30000.0,
                                          f64(maximum) * 0.03, f64(maximum) * 0.001);
        if (written > 0)
            used += u32(written) < size - used ? u32(written) : size - used - 1;
    }
}

void CDebugServer::Render()
{
    if (!s_ShowInfo)
        return;
    char text[256];
    FormatReport(text, sizeof(text));
    if (text[0] && g_DebugRenderer)
        g_DebugRenderer->DrawText(text, CVector2f(1.0f / 64.0f, 1.0f / 36.0f), CVector4f(1.0f, 1.0f, 1.0f, 1.0f), 0.75f,
                                  0);
}
