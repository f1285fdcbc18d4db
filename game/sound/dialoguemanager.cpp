// The dialogue manager, its controllers and their subtitles.
#include "game/sound/dialoguemanager.h"

#include <algorithm>
#include <cstdio>

#include "components/base/consoleregistry.h"
#include "components/devtools/debugdraw.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"

namespace
{
constexpr const char* DIALOGUE_LANGUAGE_FOLDER = "eng";
/// Memory tag of the manager's initialisation and update.
constexpr u8 DIALOGUE_MEMORY_TAG = 25;
constexpr u32 HASH_NONE = 0x48B2B22C;

struct SHashValue
{
    u32 m_Hash;
    u32 m_Value;
};
constexpr SHashValue INCOMING_CALLS[] = {
    {HASH_NONE, 0}, {0x289A6AA5, 1}, {0x36C190EC, 2}, {0x4A190597, 3}, {0x70F9A897, 4},
};
constexpr SHashValue SPEAKERS[] = {
    {HASH_NONE, 0},   {0x50032275, 1},  {0x6D8F53DD, 2},  {0xCB2F8C4B, 3},  {0x91BB64A4, 4},
    {0x33B52E89, 6},  {0x0532A3F8, 7},  {0x1C94262A, 8},  {0xF4829AB4, 9},  {0x013E83E2, 11},
    {0xAD5CED46, 12}, {0x2651E0CB, 13}, {0x4D9B508C, 14}, {0x4DAB8125, 15}, {0x219B5FB6, 16},
    {0x255EBFF2, 17}, {0x5FDB755E, 18}, {0xDAE32C97, 19}, {0x97945AC9, 20}, {0x7EC39A15, 21},
};
constexpr u32 SPEAKER_ANY_CALL = 7;

bool IsLoadingOrPlaying(const CDialogueController& c)
{
    return c.GetState() == CDialogueController::E_STATE_LOADING || c.GetState() == CDialogueController::E_STATE_PLAYING;
}
} // namespace

const char* DialogueTypeName(u32 type)
{
    static const char* const names[] = {"primary", "secondary", "exclamation"};
    return type < SDialogueDesc::NOF_TYPES ? names[type] : "unknown";
}

const char* DialogueStateName(u32 state)
{
    static const char* const names[] = {"idle", "loading", "playing", "paused", "finished", "waiting"};
    return state < 6 ? names[state] : "unknown";
}

// Subtitle ------------------------------------------------------------------------------------------------------

CDialogueSubtitle::CDialogueSubtitle(const SDialogueDesc& desc, IDialogueHost& host) : m_Host(host)
{
    SDialogueLineInfo line;
    const bool found = host.FindLine(desc.m_LineHash, line);
    if (found)
    {
        m_LineName = line.m_Name;
        bool known = false;
        for (const SHashValue& e : INCOMING_CALLS)
            if (e.m_Hash == line.m_IncomingCall)
            {
                m_IncomingCall = e.m_Value;
                known = true;
            }
        if (!known)
            VD_LOG_ERROR("DIALOGUE", "Unknown incoming call type (%u).", line.m_IncomingCall);
        m_Speaker = CDialogueManager::SPEAKER_UNKNOWN;
        for (const SHashValue& e : SPEAKERS)
            if (e.m_Hash == line.m_CharacterName)
                m_Speaker = e.m_Value;
    }
    const bool timed = found && std::any_of(line.m_Subtitles.begin(), line.m_Subtitles.end(),
                                            [](const SDialogueLineSegment& s) { return s.m_Duration > 0.0f; });
    if (timed)
    {
        for (const SDialogueLineSegment& s : line.m_Subtitles)
            m_Subtitles.push_back(SSegment{s.m_Start, s.m_Start + s.m_Duration, s.m_LineHash});
        m_SoundEventHash = i32(line.m_FMODEvent);
        m_ResourceFlags = line.m_Flags;
        const i32 priority = desc.m_Type == SDialogueDesc::E_TYPE_PRIMARY ? 6 : 3;
        char path[512];
        if (m_ResourceFlags & RESOURCE_ANIMATION)
        {
            std::snprintf(path, sizeof(path), "animations/qxv_characters/dialogue/archive/%s/%s.ban",
                          DIALOGUE_LANGUAGE_FOLDER, line.m_Name.c_str());
            m_AnimationPath = path;
            host.RequestResource(m_AnimationPath, priority);
        }
        if (m_ResourceFlags & RESOURCE_VOICE)
        {
            std::snprintf(path, sizeof(path), "sound/dialogue/%s/%s.wavc", DIALOGUE_LANGUAGE_FOLDER,
                          line.m_Name.c_str());
            m_SoundPath = path;
            host.RequestResource(m_SoundPath, priority);
        }
        return;
    }
    const f32 seconds = std::max(3.0f, 0.1f * f32(host.GetTextLength(desc.m_LineHash)));
    m_Subtitles.push_back(SSegment{0.0f, seconds, desc.m_LineHash});
}

bool CDialogueSubtitle::AreResourcesLoaded() const
{
    if ((m_ResourceFlags & RESOURCE_ANIMATION) && !m_Host.IsResourceLoaded(m_AnimationPath))
        return false;
    if ((m_ResourceFlags & RESOURCE_VOICE) && !m_Host.IsResourceLoaded(m_SoundPath))
        return false;
    return true;
}

void CDialogueSubtitle::Advance(f32 step)
{
    m_Time += step;
    VD_ASSERT(m_Subtitles.size() > 0);
    while (m_Index < m_Subtitles.size() && m_Time >= m_Subtitles[m_Index].m_End)
    {
        m_Hidden = false;
        ++m_Index;
    }
}

bool CDialogueSubtitle::HasSegmentsLeft() const
{
    return AreResourcesLoaded() && m_Index < m_Subtitles.size();
}

bool CDialogueSubtitle::IsValid() const
{
    return !m_Hidden && AreResourcesLoaded() && m_Index < m_Subtitles.size();
}

u32 CDialogueSubtitle::GetCurrentTextHash() const
{
    return IsValid() ? m_Subtitles[m_Index].m_TextHash : 0;
}

// Controller ----------------------------------------------------------------------------------------------------

CDialogueController::CDialogueController(CDialogueManager& manager, const SDialogueDesc& desc,
                                         IDialogueControllerCallbacks* callbacks, u64 user)
    : m_Manager(manager), m_Velocity(0.0f), m_Desc(desc), m_Subtitle(desc, manager.GetHost()),
      m_Callbacks(callbacks ? callbacks : this), m_User(user)
{
}

CDialogueController::~CDialogueController()
{
    // A released line fades its voice out and reports a call end, but calls back no owner.
    m_Callbacks = this;
    Stop(false);
}

void CDialogueController::Start()
{
    if (!m_Subtitle.AreResourcesLoaded())
    {
        m_State = E_STATE_LOADING;
        return;
    }
    IDialogueHost& host = m_Manager.GetHost();
    if ((m_Desc.m_Flags & SDialogueDesc::E_FLAG_VOICE) && (m_Subtitle.m_ResourceFlags & CDialogueSubtitle::RESOURCE_VOICE) &&
        m_Desc.m_SoundEvent)
    {
        m_Voice = host.CreateVoice(*m_Desc.m_SoundEvent, m_Subtitle.m_SoundPath);
        if (m_Voice)
            m_Callbacks->OnUpdate(*this, m_User);
    }
    m_Subtitle.m_Time = 0.0f;
    m_Subtitle.m_Index = 0;
    // A line hidden while it waited in its queue shows from its first segment once it starts.
    m_Subtitle.m_Hidden = false;
    m_State = E_STATE_PLAYING;
    m_Callbacks->OnStarted(*this, m_User);
}

void CDialogueController::Update(f32 game_step, f32 real_step)
{
    IDialogueHost& host = m_Manager.GetHost();
    if (m_State == E_STATE_LOADING)
    {
        Start();
        return;
    }
    if (m_State == E_STATE_PLAYING)
    {
        if (m_Voice)
            m_Callbacks->OnUpdate(*this, m_User);
        m_Subtitle.Advance((m_Desc.m_Flags & SDialogueDesc::E_FLAG_IGNORE_LIMIT) ? real_step : game_step);
        // A subtitle hidden behind a more important line still runs its segments: hiding does not end it.
        if ((m_Desc.m_Flags & SDialogueDesc::E_FLAG_SUBTITLES) && m_Subtitle.HasSegmentsLeft())
            return;
        if (!m_Voice || !host.IsVoicePlaying(m_Voice))
            Finish();
        return;
    }
    if (m_Manager.m_DrawControllers)
        m_Callbacks->OnUpdate(*this, m_User);
}

void CDialogueController::Finish()
{
    m_Subtitle.m_Index = u32(m_Subtitle.m_Subtitles.size());
    if (m_Voice)
    {
        m_Manager.GetHost().StopVoice(m_Voice, true);
        m_Voice = 0;
    }
    m_Callbacks->OnFinished(*this, m_User);
    m_State = E_STATE_FINISHED;
}

void CDialogueController::Stop(bool immediate)
{
    if (m_State == E_STATE_PLAYING)
    {
        if (m_Voice)
            m_Manager.GetHost().StopVoice(m_Voice, immediate);
        m_Subtitle.m_Index = u32(m_Subtitle.m_Subtitles.size());
    }
    else
        m_State = E_STATE_FINISHED;
    EndCall();
}

void CDialogueController::EndCall()
{
    const u32 kind = m_Subtitle.m_IncomingCall;
    if (kind != 0 && (m_State != E_STATE_FINISHED || kind == 1 || kind == 4))
        m_Manager.OnCallEnded(m_Subtitle.m_Speaker);
}

void CDialogueController::SetPosition(const CMatrix4f& transform, const CVector3f& velocity)
{
    m_Transform = transform;
    m_Velocity = velocity;
    if (m_Voice)
        m_Manager.GetHost().SetVoicePosition(m_Voice, transform, velocity);
}

void CDialogueController::SetSpeakerMix(const f32* mix)
{
    if (m_Voice)
        m_Manager.GetHost().SetVoiceSpeakerMix(m_Voice, mix);
}

void CDialogueController::SetParameter(u32 index, f32 value)
{
    if (m_Voice)
        m_Manager.GetHost().SetVoiceParameter(m_Voice, index, value);
}

void CDialogueController::VerifyCallbacks(IDialogueControllerCallbacks* callbacks) const
{
    VD_ASSERT(callbacks == m_Callbacks && "callback == m_Callbacks");
}

void CDialogueController::ClearCallbacks(IDialogueControllerCallbacks* callbacks)
{
    VerifyCallbacks(callbacks);
    m_Callbacks = this;
}

bool CDialogueController::IsRadioLine() const
{
    return u32(m_Subtitle.m_SoundEventHash) == HashString("Radio");
}

void CDialogueController::OnUpdate(CDialogueController&, u64)
{
    if (m_Voice)
        m_Manager.GetHost().SetVoicePosition(m_Voice, m_Transform, m_Velocity);
}

// Manager -------------------------------------------------------------------------------------------------------

CDialogueManager::CDialogueManager(IDialogueHost& host) : m_Host(host) {}

CDialogueManager::~CDialogueManager()
{
    ClearQueues();
}

bool CDialogueManager::Initialize()
{
    MemoryScopePush(DIALOGUE_MEMORY_TAG);
    if (CEventSystem::Instance && !m_ResetEvent.IsBound())
    {
        m_ResetEvent.RegisterByName("dialoguemanager.reset", NEvent::EVENT_SIGNATURE_ANY, true);
        Subscribe(m_ResetEvent);
    }
    RegisterConsoleBool(&m_DrawControllers, "show_dialogue_controllers", "Draw Dialogue Controllers",
                        "Dev|Sound|Dialogue|Draw Dialogue Controllers");
    RegisterConsoleBool(&m_ShowFilteredRequests, "show_filtered_dialogue_requests", "Show Filtered Dialogue Requests",
                        "Dev|Sound|Dialogue|Show Filtered Dialogue Requests");
    m_Initialized = true;
    MemoryScopePop();
    return true;
}

void CDialogueManager::Shutdown()
{
    Unsubscribe(m_ResetEvent);
    m_ResetEvent.Reset();
    UnregisterConsoleVariable(&m_DrawControllers);
    UnregisterConsoleVariable(&m_ShowFilteredRequests);
    ClearQueues();
    m_Initialized = false;
}

void CDialogueManager::HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&)
{
    if (m_ResetEvent.Matches(record))
        ClearQueues();
}

void CDialogueManager::DrawFiltered(const char* text)
{
    if (m_ShowFilteredRequests)
        DrawDebugText(text, CVector4f(1.0f, 0.3f, 0.0f, 1.0f));
}

void CDialogueManager::DrawDebugText(const char* text, const CVector4f& colour)
{
    DebugDrawText(DEBUG_TEXT_X, m_DebugCursorY, colour, DEBUG_TEXT_SCALE, "%s", text);
    m_DebugCursorY += DEBUG_TEXT_STEP;
    m_Host.DrawDebugLine(text);
}

DialogueControllerPtr CDialogueManager::Request(const SDialogueDesc& desc, bool& start_now,
                                                IDialogueControllerCallbacks* callbacks, u64 user)
{
    start_now = false;
    const i32 entered = m_RequestGuard++;
    VD_ASSERT(entered == 0 && "AtomicIncrement(&m_Count) == 0");
    (void)entered;
    struct SGuard
    {
        i32& m_Count;
        ~SGuard() { --m_Count; }
    } guard{m_RequestGuard};

    VD_ASSERT(desc.m_Type < SDialogueDesc::NOF_TYPES && "type < SDialogueDesc::NOF_TYPES");
    if (desc.m_Type >= SDialogueDesc::NOF_TYPES || !m_Host.IsGamePlay())
        return {};
    const bool busy = !m_Queues[SDialogueDesc::E_TYPE_PRIMARY].empty() || !m_Queues[SDialogueDesc::E_TYPE_SECONDARY].empty();
    const bool full = m_Queues[desc.m_Type].size() >= QUEUE_LIMITS[desc.m_Type] &&
                      !(desc.m_Flags & SDialogueDesc::E_FLAG_IGNORE_LIMIT);
    if (!full)
        start_now = !(busy && ((desc.m_Flags & SDialogueDesc::E_FLAG_QUEUE) || desc.m_Type == SDialogueDesc::E_TYPE_SECONDARY));
    if ((full || !start_now) && !(desc.m_Flags & SDialogueDesc::E_FLAG_QUEUE))
    {
        if (m_ShowFilteredRequests)
        {
            SDialogueLineInfo line;
            m_Host.FindLine(desc.m_LineHash, line);
            char text[512];
            std::snprintf(text, sizeof(text), "Filtered Dlg [%s:%s] %s", DialogueTypeName(desc.m_Type),
                          line.m_Name.c_str(), "Not allowed on dialogue manager level");
            DrawFiltered(text);
        }
        start_now = false;
        return {};
    }
    DialogueControllerPtr controller = std::make_shared<CDialogueController>(*this, desc, callbacks, user);
    m_Queues[desc.m_Type].push_back(controller);
    return controller;
}

DialogueControllerPtr CDialogueManager::RequestAndStart(const SDialogueDesc& desc,
                                                        IDialogueControllerCallbacks* callbacks, u64 user)
{
    bool start_now = false;
    DialogueControllerPtr controller = Request(desc, start_now, callbacks, user);
    if (controller && start_now)
        controller->Start();
    return controller;
}

DialogueControllerPtr CDialogueManager::RequestAndStart(const SDialogueDesc& desc, const CMatrix4f& transform,
                                                        const CVector3f& velocity)
{
    bool start_now = false;
    DialogueControllerPtr controller = Request(desc, start_now, nullptr, 0);
    if (controller)
    {
        controller->SetPosition(transform, velocity);
        if (start_now)
            controller->Start();
    }
    return controller;
}

void CDialogueManager::Update(f32 game_step, f32 real_step)
{
    MemoryScopePush(DIALOGUE_MEMORY_TAG);
    m_SubtitleTextHash = 0;
    u32 total_active = 0;
    for (const std::vector<DialogueControllerPtr>& queue : m_Queues)
        for (const DialogueControllerPtr& c : queue)
            total_active += IsLoadingOrPlaying(*c) ? 1 : 0;

    bool chosen = false;
    for (u32 q = 0; q < SDialogueDesc::NOF_TYPES; ++q)
    {
        std::vector<DialogueControllerPtr>& queue = m_Queues[q];
        for (size_t i = 0; i < queue.size();)
        {
            if (queue[i]->IsFinished())
            {
                std::swap(queue[i], queue.back());
                queue.pop_back();
            }
            else
                ++i;
        }
        u64 active = 0;
        for (const DialogueControllerPtr& c : queue)
            active += IsLoadingOrPlaying(*c) ? 1 : 0;
        if (active < queue.size() && active < QUEUE_LIMITS[q])
        {
            std::stable_sort(queue.begin(), queue.end(), [](const DialogueControllerPtr& a, const DialogueControllerPtr& b) {
                return a->GetDesc().m_Priority < b->GetDesc().m_Priority;
            });
            const size_t count = std::min<size_t>(queue.size(), QUEUE_LIMITS[q]);
            for (size_t i = 0; i < count; ++i)
            {
                CDialogueController& c = *queue[i];
                if (IsLoadingOrPlaying(c))
                    continue;
                if (!(c.GetDesc().m_Flags & SDialogueDesc::E_FLAG_QUEUE) || total_active == 0)
                    c.Start();
            }
        }
        i32 best = SDialogueDesc::PRIORITY_LOWEST;
        for (size_t i = 0; i < queue.size(); ++i)
        {
            CDialogueController& c = *queue[i];
            c.Update(game_step, real_step);
            CDialogueSubtitle& subtitle = c.GetSubtitle();
            const bool competes = subtitle.IsValid() && (c.GetDesc().m_Flags & SDialogueDesc::E_FLAG_SUBTITLES) &&
                                  c.GetState() == CDialogueController::E_STATE_PLAYING &&
                                  subtitle.GetCurrentTextHash() != 0;
            const bool loses = !competes || (chosen && best < c.GetDesc().m_Priority);
            if (loses)
            {
                if (q != 0)
                    subtitle.m_Hidden = true;
                continue;
            }
            best = c.GetDesc().m_Priority;
            if (chosen && q != 0)
                for (size_t j = 0; j < i; ++j)
                    queue[j]->GetSubtitle().m_Hidden = true;
            chosen = true;
            m_SubtitleTextHash = subtitle.GetCurrentTextHash();
            m_SubtitleLineHash = c.GetDesc().m_LineHash;
            if (subtitle.m_IncomingCall != 0)
            {
                m_CallActive = 1;
                if (subtitle.m_Speaker != SPEAKER_ANY_CALL)
                    m_CallSpeaker = subtitle.m_Speaker;
            }
        }
    }
    MemoryScopePop();
}

void CDialogueManager::DrawDebug()
{
    // The filtered-request lines of this frame came first; the cursor starts again at the top afterwards.
    struct SResetCursor
    {
        f32& m_Y;
        ~SResetCursor() { m_Y = DEBUG_TEXT_TOP; }
    } reset{m_DebugCursorY};
    if (!m_DrawControllers)
        return;
    for (const std::vector<DialogueControllerPtr>& queue : m_Queues)
        for (const DialogueControllerPtr& c : queue)
        {
            VD_ASSERT(c.get() != 0 && "(*iter).get() != 0");
            if (!c)
                continue;
            char text[512];
            std::snprintf(text, sizeof(text), "%s - type=%s, state=%s, priority=%d\n",
                          c->GetSubtitle().m_LineName.c_str(), DialogueTypeName(c->GetDesc().m_Type),
                          DialogueStateName(c->GetState()), c->GetDesc().m_Priority);
            DrawDebugText(text, CVector4f(1.0f, 1.0f, 1.0f, 1.0f));
        }
}

void CDialogueManager::ClearQueues()
{
    for (std::vector<DialogueControllerPtr>& queue : m_Queues)
    {
        std::vector<DialogueControllerPtr> dropped;
        dropped.swap(queue);
        dropped.clear();
    }
    m_CallSpeaker = 0;
    m_CallActive = 0;
}

bool CDialogueManager::HasQueued(u32 type) const
{
    VD_ASSERT(type < SDialogueDesc::NOF_TYPES);
    return type < SDialogueDesc::NOF_TYPES && !m_Queues[type].empty();
}

bool CDialogueManager::IsAnyDialogueQueued() const
{
    return std::any_of(std::begin(m_Queues), std::end(m_Queues), [](const auto& q) { return !q.empty(); });
}

void CDialogueManager::OnCallEnded(u32 speaker)
{
    if (speaker == SPEAKER_UNKNOWN)
    {
        VD_LOG_ERROR("DIALOGUE", "A call ended with an unknown character.");
        return;
    }
    if (speaker == 0)
        return;
    if (speaker == SPEAKER_ANY_CALL || speaker == m_CallSpeaker)
    {
        m_CallSpeaker = 0;
        m_CallActive = 0;
    }
}
