// Event diagnostics: the history of the last ten sent event names, and the event debugger, which
// streams every send to an external tool over a debug-server channel and lets the tool pause, resume
// and reset it.
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

namespace NEvent
{
/// Appends a sent event's name, keeping the last ten (oldest first); null is ignored.
void AddToEventHistory(const char* name);
/// Writes every history entry, oldest first, each followed by an empty line; false when the file
/// cannot be opened.
bool WriteEventHistory(const char* path);
/// A copy of the history, oldest first.
std::vector<std::string> GetEventHistory();
/// Empties the history.
void ClearEventHistory();

struct SEventId;
/// The event system's debug hook (CEventSystem::m_DebugHook), installed by the game start-up of the
/// development build: kind 0 or 1 is a send (with or without handlers), which goes to the history (its
/// name while name debugging is on, else an empty text) and to the event debugger; kind 2 a failed
/// registration, which goes to the event debugger with no handlers.
void EventDiagnosticsHook(u32 hash, u32 name_space, u32 kind);
/// Appends "<n> Events live", then per registered event (record order) "\n<name><references>
/// References, <handlers> Subscribers".
void GetEventStatistics(std::string& out);
/// Completion of event names for the console: the names of registered events with handlers that start
/// with the filter, at most 32 (the walk stops once 32 are found). A filter shorter than two characters
/// gives the hint "tab-compl need 2 or more filter characters" and an empty entry.
void CompleteEventName(const char* filter, std::vector<std::string>& out);
/// Developer benchmark: 10,000 handlers on "TestProfileEvent_<i>"; prints "<step>: <ms> ms" for create,
/// subscribe, send_event, send_msg and release.
void ProfileEvents();
} // namespace NEvent

/// One streamed send: event hash and namespace (the event id), time of the send in seconds of the
/// local day, and the number of handlers reached (0 for a failed registration).
struct SEventDebuggerRecord
{
    u32 m_Hash;
    u32 m_Namespace;
    i32 m_Time;
    i32 m_HandlerCount;
};

/// Client commands, little-endian 32-bit words.
enum EEventDebuggerCommand : u32
{
    E_EVENT_DEBUGGER_PAUSE = 0,
    E_EVENT_DEBUGGER_RESUME = 1,
    E_EVENT_DEBUGGER_RESET = 2,
};

class CEventDebugger
{
public:
    static constexpr u32 E_RECORD_CAPACITY = 100;
    static constexpr u16 E_PORT = 9402;

    /// Reserves room for 100 records; no channel yet.
    CEventDebugger();
    virtual ~CEventDebugger();
    CEventDebugger(const CEventDebugger&) = delete;
    CEventDebugger& operator=(const CEventDebugger&) = delete;

    /// Opens the "Event Debugger" channel (port 9402, 256-byte reads, 4096-byte writes) on g_DebugServer;
    /// false without a server (the channel id stays) or when the server has no free channel.
    bool SetupChannel(u16 port = E_PORT);
    /// Records one send while a client is connected and has resumed; flushes first when full.
    void RecordEvent(u32 hash, u32 name_space, i32 handler_count);
    void RecordEvent(const NEvent::SEventId& id, i32 handler_count);
    /// The live event debugger (the last one made), or null.
    static CEventDebugger* GetInstance() { return s_Instance; }
    /// The channel handler (see EDebugChannelEvent).
    i32 OnChannelEvent(u32 kind, const u8* data, u32 size);
    /// Sends the recorded events as one packet and empties the records.
    void Flush();

    u32 GetChannel() const { return m_Channel; }
    bool IsConnected() const { return m_Connected != 0; }
    bool IsRunning() const { return m_Running != 0; }
    i32 GetFrameCounter() const { return m_FrameCounter; }
    const std::vector<SEventDebuggerRecord>& GetRecords() const { return m_EventRecords; }

    /// The packet for a frame counter and records: i32 frame, i32 count, then 16 bytes per record, all
    /// little-endian.
    static std::vector<u8> BuildPacket(i32 frame_counter, const std::vector<SEventDebuggerRecord>& records);

protected:
    /// Seconds of a monotonic clock: the flush interval must keep working across midnight.
    virtual i64 GetMonotonicSeconds() const;
    /// Seconds of the local day, stored in the records.
    virtual i32 GetTimeOfDay() const;

private:
    static CEventDebugger* s_Instance;
    i32 ParseCommands(const u8* data, u32 size);

    i32 m_FrameCounter = 0;
    i64 m_LastFlushTime = -(i64(1) << 40); // long ago: the first tick flushes
    std::vector<SEventDebuggerRecord> m_EventRecords;
    std::vector<u8> m_Packet;
    u32 m_Channel = 0;
    u8 m_Connected = 0;
    u8 m_Running = 0;
};
