// The debug server: developer tools talk to the running game over plain TCP channels (one client per
// channel, a newer client replacing an older one), replies go out on a sender thread, and a channel
// owner can hold the main loop to pause or single-step the game. The main thread never waits on a
// client: a client that stops reading is dropped, and deadlines drop clients stuck in the middle of a
// message or silent for long. Development build only; channels listen on 127.0.0.1.
#pragma once

#include <atomic>
#include <functional>

#include "libs/corelibs/base/types.h"
#include "libs/network/socket.h"

struct SThread;
struct SThreadSemaphore;

enum EDebugChannelEvent : u32
{
    E_DEBUG_CHANNEL_CONNECTED = 0,
    E_DEBUG_CHANNEL_DATA = 1,
    E_DEBUG_CHANNEL_FRAME = 2,
    E_DEBUG_CHANNEL_DISCONNECTED = 3,
};

/// A channel owner's handler: (event, bytes, size). For E_DEBUG_CHANNEL_DATA it returns the number of
/// bytes consumed from the front (0: no complete message yet, keep them; negative: protocol error, drop
/// the client); other events pass null and 0 and their result is not used.
typedef std::function<i32(u32 event, const u8* data, u32 size)> DebugChannelHandler;

/// Hands the buffered bytes of a channel to its handler as the channel poll does: from the front, one
/// data event per call while the handler consumes bytes; the bytes left over move to the front.
/// Returns the number of bytes left, or -1 when the handler reported a protocol error (the bytes are
/// then undefined).
i32 DebugChannelDispatch(const DebugChannelHandler& handler, u8* data, u32 used);

struct SDebugChannelDesc
{
    const char* m_Name = "";
    u32 m_ReadBufferSize = 0;
    u32 m_WriteBufferSize = 0; ///< also the size of the send buffer
    DebugChannelHandler m_Handler;
    u16 m_Port = 0; ///< 0 picks a free port (see CDebugServer::GetPort)
};

class CDebugServer
{
public:
    enum
    {
        EMaxChannelCount = 2
    };

    /// Starts the sender thread "DebugServer" and registers "debug_server_show_info".
    CDebugServer();
    /// Drops every client (event 3 to its owner), closes the listening sockets and joins the sender.
    ~CDebugServer();
    CDebugServer(const CDebugServer&) = delete;
    CDebugServer& operator=(const CDebugServer&) = delete;

    /// Opens a channel listening on 127.0.0.1 at the description's port; the channel id (1 or 2), or 0
    /// when both channels are in use, the port cannot be opened or a buffer cannot be allocated.
    u32 AddChannel(const SDebugChannelDesc& desc);
    /// Copies the bytes into the channel's write buffer, handing full buffers to the sender mid-frame;
    /// the full size, or 0 when the channel has no client.
    u32 Send(u32 channel, const void* data, u32 size);
    bool IsConnected(u32 channel) const;
    /// Holds the game inside Update once `frames` more frames have run (0: at the next Update).
    void HoldAfterFrames(u32 channel, i32 frames);
    /// Ends a hold or a pending hold.
    void Release(u32 channel);
    /// True while the channel holds the game (hold requested and no frames left).
    bool IsHolding(u32 channel) const;
    /// Once per frame on the main thread: frame events, traffic statistics, polling (holding while a
    /// channel holds) and handing the written bytes to the sender.
    void Update(f32 dt);
    /// Draws the traffic report while "debug_server_show_info" is on.
    void Render();

    /// Longest hold in seconds before it is released by itself (default 300).
    void SetMaxHoldSeconds(f32 seconds) { m_MaxHoldSeconds = seconds; }
    /// Longest time in seconds the first bytes of an incomplete message may wait for the rest before
    /// the client is dropped (default 5).
    void SetMessageDeadlineSeconds(f32 seconds) { m_MessageDeadlineSeconds = seconds; }
    /// Longest time in seconds a client may go without traffic either way before it is dropped
    /// (default 600, longer than the longest hold).
    void SetIdleDeadlineSeconds(f32 seconds) { m_IdleDeadlineSeconds = seconds; }
    /// The port a channel listens on.
    u16 GetPort(u32 channel) const;
    /// The traffic report text that Render draws ("" when nothing is connected).
    void FormatReport(char* text, u32 size) const;
    u32 GetNumChannels() const { return m_NumChannels; }

    /// Turns the traffic report on or off (the console variable "debug_server_show_info").
    static void SetShowInfo(bool show);

private:
    struct SBuffer
    {
        u8* m_Data = nullptr;
        u32 m_Used = 0;
        u32 m_Capacity = 0;
    };
    struct SStatistics
    {
        f32 m_AccumulatedTime = 0.0f;
        u32 m_WindowSum = 0;
        std::atomic<u32> m_BytesThisFrame{0};
        u32 m_MaxBytesInFrame = 0;
        u8 m_Cursor = 0;
        u32 m_Slots[11] = {};
        void Clear();
        void Advance(f32 dt);
    };
    struct SChannel
    {
        SStatistics m_Statistics;
        char* m_Name = nullptr;
        DebugChannelHandler m_Handler;
        SOCKET m_ListenSocket = INVALID_SOCKET;
        SOCKET m_ClientSocket = INVALID_SOCKET;
        SBuffer m_WriteBuffer;
        SBuffer m_SendBuffer;
        SBuffer m_ReadBuffer;
        i32 m_FramesLeft = 0;
        std::atomic<u8> m_Flags{0};
        u16 m_Port = 0;
        u64 m_PartialSince = 0; ///< ticks since the read buffer has held an incomplete message; 0 when empty
        u64 m_LastTraffic = 0;  ///< ticks of the last byte received, written or sent
    };
    enum : u8
    {
        E_FLAG_HOLD = 1,
        E_FLAG_SEND_FAILED = 2,
        E_FLAG_READ_FULL = 4,
    };

    SChannel* GetChannel(u32 channel);
    const SChannel* GetChannel(u32 channel) const;
    bool IsAnyChannelHolding() const;
    void Poll(SChannel& channel);
    void Disconnect(SChannel& channel);
    /// Takes the sender's finished batch if it is done within `grace_ms` (0: only looks); then drops
    /// the clients whose batch failed. False while the sender is still busy.
    bool CollectSender(u32 grace_ms);
    /// Waits until the sender is done, first telling it to give up on every client whose socket is
    /// full: the wait depends on the sender thread only, never on a client.
    void WaitForSender();
    void DisconnectAfterSender(SChannel& channel);
    void HandToSender();
    static void SenderMain(void* server);
    void SendChannel(SChannel& channel);

    SChannel m_Channels[EMaxChannelCount];
    u32 m_NumChannels = 0;
    SThread* m_SenderThread = nullptr;
    SThreadSemaphore* m_SendRequest = nullptr;
    SThreadSemaphore* m_SendDone = nullptr;
    bool m_IsSending = false;
    std::atomic<bool> m_Quit{false};
    std::atomic<bool> m_AbortSend{false};
    f32 m_MaxHoldSeconds = 300.0f;
    f32 m_MessageDeadlineSeconds = 5.0f;
    f32 m_IdleDeadlineSeconds = 600.0f;
};

/// The program's debug server; null when it has none (owners then have no channel).
extern CDebugServer* g_DebugServer;
