// Event history and the event debugger's channel protocol.
#include "components/devtools/eventdebugger.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "components/devtools/debugserver.h"
#include "components/events/event.h"
#include "components/events/eventnames.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"

// ---- History ----

namespace
{
constexpr size_t HISTORY_LENGTH = 10;
std::mutex s_HistoryMutex;
std::vector<std::string> s_History;

void PutU32(u8* out, u32 value)
{
    out[0] = u8(value);
    out[1] = u8(value >> 8);
    out[2] = u8(value >> 16);
    out[3] = u8(value >> 24);
}

u32 GetU32(const u8* in)
{
    return u32(in[0]) | (u32(in[1]) << 8) | (u32(in[2]) << 16) | (u32(in[3]) << 24);
}
} // namespace

void NEvent::AddToEventHistory(const char* name)
{
    if (!name)
        return;
    std::lock_guard<std::mutex> lock(s_HistoryMutex);
    if (s_History.size() >= HISTORY_LENGTH)
        s_History.erase(s_History.begin());
    s_History.push_back(name);
}

bool NEvent::WriteEventHistory(const char* path)
{
    SFile* file = nullptr;
    if (FileOpen(path, E_FILE_MODE_WRITE, &file) != E_FILE_OK)
        return false;
    {
        std::lock_guard<std::mutex> lock(s_HistoryMutex);
        for (const std::string& name : s_History)
            FilePrintf(file, "%s\n\n", name.c_str());
    }
    FileClose(file);
    return true;
}

std::vector<std::string> NEvent::GetEventHistory()
{
    std::lock_guard<std::mutex> lock(s_HistoryMutex);
    return s_History;
}

void NEvent::ClearEventHistory()
{
    std::lock_guard<std::mutex> lock(s_HistoryMutex);
    s_History.clear();
}

// ---- The event system's diagnostics ----

void NEvent::EventDiagnosticsHook(u32 hash, u32 name_space, u32 kind)
{
    CEventSystem* system = CEventSystem::Instance;
    const SEventRecord* record = system ? system->FindRecord(hash, name_space) : nullptr;
    if (kind != 2)
    {
        // The name costs a lookup, so it is kept only while name debugging is on.
        const bool names = system && system->IsNameDebugging();
        AddToEventHistory(!names ? "" : record ? record->GetName() : LookupEventName(hash, nullptr, 0));
    }
    if (CEventDebugger* debugger = CEventDebugger::GetInstance())
        debugger->RecordEvent(hash, name_space, kind == 0 && record ? i32(record->GetHandlerCount()) : 0);
}

namespace
{
// Calls `visit` for every registered record in record order until it returns false.
template <typename F>
void ForEachRegisteredRecord(CEventSystem& system, F visit)
{
    u32 left = system.GetRegisteredCount();
    for (u32 i = 0; i < CEventSystem::MAX_REGISTERED_EVENTS && left > 0; ++i)
    {
        const NEvent::SEventRecord* record = system.GetRecord(u16(i));
        if (record->m_References <= 0)
            continue;
        --left;
        if (!visit(*record))
            return;
    }
}
} // namespace

void NEvent::GetEventStatistics(std::string& out)
{
    CEventSystem* system = CEventSystem::Instance;
    if (!system)
        return;
    out.reserve(out.size() + 1024);
    out += std::to_string(system->GetRegisteredCount()) + " Events live";
    ForEachRegisteredRecord(*system, [&](const SEventRecord& record) {
        out += "\n";
        out += record.GetName();
        out += std::to_string(record.m_References) + " References, " + std::to_string(record.GetHandlerCount()) +
               " Subscribers";
        return true;
    });
}

void NEvent::CompleteEventName(const char* filter, std::vector<std::string>& out)
{
    const size_t length = filter ? std::strlen(filter) : 0;
    if (length < 2)
    {
        out.push_back("tab-compl need 2 or more filter characters");
        out.push_back("");
        return;
    }
    CEventSystem* system = CEventSystem::Instance;
    if (!system)
        return;
    ForEachRegisteredRecord(*system, [&](const SEventRecord& record) {
        if (!record.m_Handlers)
            return true;
        if (const char* name = LookupEventName(record.m_NameHash, filter, u32(length)))
            out.push_back(name);
        return out.size() < 32;
    });
}

namespace
{
// A benchmark handler: receives on one event and owns a sending handle for another; ignores events.
class CProfileTestHandler : public NEvent::CEventHandler
{
public:
    void HandleEvent(const NEvent::SEventRecord*, const NEvent::SEventArguments&) override {}
    NEvent::CEvent m_Receive;
    NEvent::CEvent* m_Send = nullptr;
};
} // namespace

void NEvent::ProfileEvents()
{
    constexpr u32 COUNT = 10000;
    std::vector<u32> hashes(COUNT);
    for (u32 i = 0; i < COUNT; ++i)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "TestProfileEvent_%d", i32(i));
        SEventId id;
        ParseEventNames(name, &id, 1);
        hashes[i] = id.m_NameHash;
    }
    auto report = [](const char* step, u64 start) {
        std::printf("%s: %f ms\n", step, TimerTicksToMs(TimerGetTicks() - start));
    };
    u64 start = TimerGetTicks();
    std::vector<CProfileTestHandler*> handlers(COUNT);
    for (u32 i = 0; i < COUNT; ++i)
        handlers[i] = new CProfileTestHandler();
    report("create", start);

    start = TimerGetTicks();
    for (u32 i = 0; i < COUNT; ++i)
    {
        handlers[i]->m_Receive.RegisterById(hashes[i], EVENT_SIGNATURE_ANY, true, true);
        handlers[i]->Subscribe(handlers[i]->m_Receive);
        RegisterSenderById(&handlers[i]->m_Send, hashes[(i + COUNT / 2) % COUNT]);
    }
    report("subscribe", start);

    start = TimerGetTicks();
    for (u32 i = 0; i < COUNT; ++i)
        CEvent::Send(&handlers[i]->m_Send);
    report("send_event", start);

    start = TimerGetTicks();
    for (u32 i = 0; i < COUNT; ++i)
        SendEventById(hashes[i]);
    report("send_msg", start);

    start = TimerGetTicks();
    for (CProfileTestHandler* handler : handlers)
    {
        DeleteEvent(&handler->m_Send);
        delete handler;
    }
    report("release", start);
}

// ---- Event debugger ----

CEventDebugger* CEventDebugger::s_Instance = nullptr;

CEventDebugger::~CEventDebugger()
{
    if (s_Instance == this)
        s_Instance = nullptr;
}

void CEventDebugger::RecordEvent(const NEvent::SEventId& id, i32 handler_count)
{
    RecordEvent(id.m_NameHash, id.m_NameSpace, handler_count);
}

CEventDebugger::CEventDebugger()
{
    s_Instance = this;
    m_EventRecords.reserve(E_RECORD_CAPACITY);
    m_Packet.reserve(8 + 16 * E_RECORD_CAPACITY);
}

i64 CEventDebugger::GetMonotonicSeconds() const
{
    return i64(TimerGetTicks() / TimerGetFrequency());
}

i32 CEventDebugger::GetTimeOfDay() const
{
    const time_t now = time(nullptr);
    tm local;
    if (!localtime_r(&now, &local))
        return 0;
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

bool CEventDebugger::SetupChannel(u16 port)
{
    if (!g_DebugServer)
        return false;
    SDebugChannelDesc desc;
    desc.m_Name = "Event Debugger";
    desc.m_Port = port;
    desc.m_ReadBufferSize = 256;
    desc.m_WriteBufferSize = 4096;
    desc.m_Handler = [this](u32 kind, const u8* data, u32 size) { return OnChannelEvent(kind, data, size); };
    m_Channel = g_DebugServer->AddChannel(desc);
    return m_Channel != 0;
}

void CEventDebugger::RecordEvent(u32 hash, u32 name_space, i32 handler_count)
{
    if (m_Channel == 0 || !m_Connected || !m_Running)
        return;
    if (m_EventRecords.size() >= E_RECORD_CAPACITY)
    {
        Flush();
        VD_ASSERT(m_EventRecords.empty());
    }
    m_EventRecords.push_back({hash, name_space, GetTimeOfDay(), handler_count});
}

std::vector<u8> CEventDebugger::BuildPacket(i32 frame_counter, const std::vector<SEventDebuggerRecord>& records)
{
    std::vector<u8> packet(8 + 16 * records.size());
    PutU32(&packet[0], u32(frame_counter));
    PutU32(&packet[4], u32(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
    {
        u8* out = &packet[8 + 16 * i];
        PutU32(out, records[i].m_Hash);
        PutU32(out + 4, records[i].m_Namespace);
        PutU32(out + 8, u32(records[i].m_Time));
        PutU32(out + 12, u32(records[i].m_HandlerCount));
    }
    return packet;
}

void CEventDebugger::Flush()
{
    if (m_EventRecords.empty() || !g_DebugServer || m_Channel == 0)
        return;
    m_Packet = BuildPacket(m_FrameCounter, m_EventRecords);
    const u32 written = g_DebugServer->Send(m_Channel, m_Packet.data(), u32(m_Packet.size()));
    if (written != m_Packet.size())
        VD_LOG_VERBOSE("DEFAULT", "EventDebugger (server side): error sending data to the client.");
    m_EventRecords.clear();
}

i32 CEventDebugger::ParseCommands(const u8* data, u32 size)
{
    if (size % 4 != 0)
        return 0;
    for (u32 offset = 0; offset < size; offset += 4)
    {
        switch (GetU32(data + offset))
        {
        case E_EVENT_DEBUGGER_PAUSE:
            m_Running = 0;
            if (g_DebugServer && m_Channel)
                g_DebugServer->HoldAfterFrames(m_Channel, 0);
            break;
        case E_EVENT_DEBUGGER_RESUME:
            m_Running = 1;
            if (g_DebugServer && m_Channel)
                g_DebugServer->Release(m_Channel);
            break;
        case E_EVENT_DEBUGGER_RESET:
            m_Running = 0;
            m_Connected = 0;
            if (g_DebugServer && m_Channel && g_DebugServer->IsHolding(m_Channel))
                g_DebugServer->Release(m_Channel);
            m_EventRecords.clear();
            m_FrameCounter = 0;
            return i32(size);
        default:
            break; // unknown words are skipped
        }
    }
    return i32(size);
}

i32 CEventDebugger::OnChannelEvent(u32 kind, const u8* data, u32 size)
{
    switch (kind)
    {
    case E_DEBUG_CHANNEL_CONNECTED:
        m_Connected = 1;
        return 0;
    case E_DEBUG_CHANNEL_DATA:
        return ParseCommands(data, size);
    case E_DEBUG_CHANNEL_FRAME:
    {
        ++m_FrameCounter;
        const i64 now = GetMonotonicSeconds();
        if (now - m_LastFlushTime > 59)
        {
            m_LastFlushTime = now;
            Flush();
        }
        return 0;
    }
    case E_DEBUG_CHANNEL_DISCONNECTED:
        m_Connected = 0;
        m_Running = 0;
        return 0;
    default:
        VD_ASSERT(!"Unknown debug channel event.");
        return i32(0xFFFFFFFF);
    }
}
