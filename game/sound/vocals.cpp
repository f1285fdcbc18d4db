// Vocals: retrigger timers, variation shuffling, the vocals manager's global filters and the per-entity
// event filtering, priorities and playback.
#include "game/sound/vocals.h"

#include <algorithm>
#include <cstdio>

#include "components/devtools/debugdraw.h"
#include "engine/property/variant.h"
#include "game/sound/vocalsfiles.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"

namespace
{
constexpr f32 VOCAL_ACTIVATION_TEXT_SIZE = 4.0f;
} // namespace

f32 VocalsRandomUnit(CLcgRandom& random)
{
    return f32((NextState(random) >> 16) & 0xFFFFu) / 65536.0f;
}

void SRetriggerTimer::Init(f32 minimum, f32 maximum, CLcgRandom& random)
{
    m_Min = minimum;
    m_Max = maximum;
    m_LastStart = 0.0f;
    m_Threshold = m_Min + (m_Max - m_Min) * VocalsRandomUnit(random);
}

void SRetriggerTimer::Restart(f32 now, CLcgRandom& random)
{
    m_LastStart = now;
    m_Threshold = m_Min + (m_Max - m_Min) * VocalsRandomUnit(random);
}

void VocalsAdvanceVariation(SVocalsEventDef& event, CLcgRandom& shuffle_random)
{
    const u32 count = u32(event.Variations.size());
    const bool fresh = event.VariationIndex == SVocalsEventDef::NO_VARIATION;
    if (!fresh)
        ++event.VariationIndex;
    if (event.VariationIndex < count)
        return;
    if (count == 0)
        return;
    const bool had_last = !fresh;
    const u32 last = event.Variations[count - 1];
    for (u32 i = 1; i < count; ++i)
        std::swap(event.Variations[i], event.Variations[Next15(shuffle_random) % (i + 1)]);
    if (had_last && count > 1 && event.Variations[0] == last)
        std::swap(event.Variations[0], event.Variations[count - 1]);
    event.VariationIndex = 0;
}

// Manager -------------------------------------------------------------------------------------------------------

CVocalsManager::CVocalsManager(CDialogueManager* dialogue, IVocalsClock& clock) : m_Dialogue(dialogue), m_Clock(clock)
{
}

bool CVocalsManager::InitializeSystem()
{
    std::shared_ptr<SVocalsSettings> settings;
    VocalsLoadSettings(VOCALS_SETTINGS_FILE, settings);
    return Initialize(std::move(settings));
}

bool CVocalsManager::Initialize(std::shared_ptr<const SVocalsSettings> settings)
{
    Shutdown();
    m_Settings = std::move(settings);
    if (!m_Settings)
        return true; // a missing settings file still lets the game run, without vocal types
    for (const SVocalsGlobalFilterDef& def : m_Settings->GlobalFilters)
    {
        SGlobalFilter filter;
        filter.m_Timer.Init(def.MinRetriggerTime, def.MaxRetriggerTime, m_Random);
        m_Filters.push_back(filter);
    }
    if (!CEventSystem::Instance)
        return true; // no engine events to listen to (tools, tests)
    for (size_t i = 0; i < m_Filters.size(); ++i)
    {
        const SVocalsGlobalFilterDef& def = m_Settings->GlobalFilters[i];
        SGlobalFilter& filter = m_Filters[i];
        if (!def.EnableEvent.empty())
        {
            filter.m_EnableEvent.RegisterByName(def.EnableEvent.c_str(), NEvent::EVENT_SIGNATURE_ANY, true);
            Subscribe(filter.m_EnableEvent);
        }
        if (!def.DisableEvent.empty())
        {
            filter.m_DisableEvent.RegisterByName(def.DisableEvent.c_str(), NEvent::EVENT_SIGNATURE_ANY, true);
            Subscribe(filter.m_DisableEvent);
        }
    }
    return true;
}

void CVocalsManager::Shutdown()
{
    for (SGlobalFilter& filter : m_Filters)
    {
        Unsubscribe(filter.m_EnableEvent);
        Unsubscribe(filter.m_DisableEvent);
        filter.m_EnableEvent.Reset();
        filter.m_DisableEvent.Reset();
    }
    m_Filters.clear();
    m_Settings.reset();
}

void CVocalsManager::HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&)
{
    for (SGlobalFilter& filter : m_Filters)
    {
        if (filter.m_EnableEvent.Matches(record))
            filter.m_Enabled = 1;
        if (filter.m_DisableEvent.Matches(record))
            filter.m_Enabled = 0;
    }
}

const SVocalsTypeDef* CVocalsManager::GetType(u32 index) const
{
    const bool valid = index < GetTypeCount();
    VD_ASSERT(valid && "i<m_Count");
    return valid ? &m_Settings->Types[index] : nullptr;
}

CVocalsManager::SGlobalFilter* CVocalsManager::GetGlobalFilter(u32 index)
{
    return index < m_Filters.size() ? &m_Filters[index] : nullptr;
}

// Entity vocals -------------------------------------------------------------------------------------------------

CVocalsBase::CVocalsBase(CVocalsManager& manager, u32 random_value) : m_Manager(manager), m_RandomValue(random_value) {}

CVocalsBase::~CVocalsBase()
{
    ReleaseGlobalEvents();
    if (DialogueControllerPtr current = m_Current.lock())
        current->ClearCallbacks(this);
}

void CVocalsBase::SetDefinition(std::shared_ptr<SVocalsDefinition> definition)
{
    m_Definition = std::move(definition);
    Load();
}

void CVocalsBase::LoadTuning(const char* path)
{
    std::shared_ptr<SVocalsDefinition> definition;
    const EVocalsLoadResult result = VocalsLoadDefinition(path, definition);
    if (result != E_VOCALS_LOAD_OK)
        VD_LOG_WARNING("DEFAULT", "Error loading vocals tuning '%s' ; %d", path, i32(result));
    SetDefinition(std::move(definition));
}

void CVocalsBase::ReadTuningProperty(const SRuntimeContainerInstance& properties, u32 property_hash)
{
    const SRuntimeContainerProperty property = properties.FindProperty(property_hash);
    if (property.GetType() != NVariant::T_VARIANT_STRING)
        return;
    const char* source = property.GetString();
    if (!source || !*source)
        return;
    const std::string compiled = std::string(source) + "c";
    LoadTuning(compiled.c_str());
}

void CVocalsBase::ReleaseGlobalEvents()
{
    for (SGlobalEvent& global : m_GlobalEventsLookup)
    {
        Unsubscribe(global.m_Bound);
        global.m_Bound.Reset();
    }
    m_GlobalEventsLookup.clear();
}

void CVocalsBase::Load()
{
    const i32 entered = m_Guard++;
    VD_ASSERT(entered == 0);
    (void)entered;
    ReleaseGlobalEvents();
    m_Events.clear();
    m_PendingEvent = SPendingEvent{};
    if (m_Definition)
    {
        CLcgRandom& random = m_Manager.GetRandom();
        m_EntityTimer.Init(m_Definition->MinRetriggerTime, m_Definition->MaxRetriggerTime, random);
        m_ExclamationTimer.Init(m_Definition->MinExclRetriggerTime, m_Definition->MaxExclRetriggerTime, random);
        for (SVocalsEventDef& def : m_Definition->VocalEvents)
        {
            // Events that cannot be spoken are left out here rather than failing on every lookup.
            if (def.TypeIndex >= m_Manager.GetTypeCount())
            {
                VD_LOG_WARNING("VOCALS", "Vocal event 0x%x in %s has type index %u but there are %u types; ignored",
                               def.NameHash, GetEntityName(), def.TypeIndex, m_Manager.GetTypeCount());
                continue;
            }
            if (def.Variations.empty())
            {
                VD_LOG_WARNING("VOCALS", "Vocal event 0x%x in %s has no variations; ignored", def.NameHash,
                               GetEntityName());
                continue;
            }
            SRuntimeEvent event;
            event.m_NameHash = def.NameHash;
            event.m_Event = &def;
            event.m_Type = m_Manager.GetType(def.TypeIndex);
            event.m_Timer.Init(event.m_Type->MinRetriggerTime, event.m_Type->MaxRetriggerTime, random);
            if (def.VariationIndex >= def.Variations.size())
                VocalsAdvanceVariation(def, m_Manager.GetShuffleRandom());
            m_Events.push_back(event);
        }
        std::stable_sort(m_Events.begin(), m_Events.end(),
                         [](const SRuntimeEvent& a, const SRuntimeEvent& b) { return a.m_NameHash < b.m_NameHash; });
        [[maybe_unused]] size_t global_events_count = m_GlobalEventsLookup.size();
        for (SRuntimeEvent& event : m_Events)
        {
            if (event.m_Event->GlobalEventHash == 0)
                continue;
            ++global_events_count;
            SGlobalEvent global;
            global.m_Hash = event.m_Event->GlobalEventHash;
            global.m_Event = &event;
            if (CEventSystem::Instance)
            {
                global.m_Bound.RegisterReceiverById(global.m_Hash, true);
                Subscribe(global.m_Bound);
            }
            m_GlobalEventsLookup.push_back(global);
        }
        VD_ASSERT(m_GlobalEventsLookup.size() == global_events_count);
        std::stable_sort(m_GlobalEventsLookup.begin(), m_GlobalEventsLookup.end(),
                         [](const SGlobalEvent& a, const SGlobalEvent& b) { return a.m_Hash < b.m_Hash; });
    }
    --m_Guard;
}

CVocalsBase::SRuntimeEvent* CVocalsBase::FindEvent(u32 id)
{
    auto it = std::lower_bound(m_Events.begin(), m_Events.end(), id,
                               [](const SRuntimeEvent& e, u32 v) { return e.m_NameHash < v; });
    return it != m_Events.end() && it->m_NameHash == id ? &*it : nullptr;
}

void CVocalsBase::TriggerEvent(u32 event_id)
{
    if (event_id == m_ExclusiveEventId && event_id != 0)
        return;
    MemoryScopePush(2);
    if (SRuntimeEvent* event = FindEvent(event_id))
    {
        event->m_Triggered = 1;
        m_AnyTriggered = 1;
    }
    else
        m_MissingEventId = event_id;
    OnEventTriggered();
    MemoryScopePop();
}

void CVocalsBase::HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&)
{
    auto it = std::lower_bound(m_GlobalEventsLookup.begin(), m_GlobalEventsLookup.end(), record->m_NameHash,
                               [](const SGlobalEvent& e, u32 v) { return e.m_Hash < v; });
    for (; it != m_GlobalEventsLookup.end() && it->m_Hash == record->m_NameHash; ++it)
    {
        if (!it->m_Bound.Matches(record))
            continue;
        if (it->m_Event->m_NameHash == m_ExclusiveEventId && m_ExclusiveEventId != 0)
            continue;
        it->m_Event->m_Triggered = 1;
        m_AnyTriggered = 1;
        OnEventTriggered();
    }
}

u32 CVocalsBase::GetEventState(u32 event_id) const
{
    if (event_id == m_CurrentEventId && event_id != 0)
        return EVocalState_Playing;
    if (!m_AnyTriggered)
        return m_PendingEvent.m_EventPtr && m_PendingEvent.m_Id == event_id ? EVocalState_Pending : EVocalState_None;
    auto it = std::lower_bound(m_Events.begin(), m_Events.end(), event_id,
                               [](const SRuntimeEvent& e, u32 v) { return e.m_NameHash < v; });
    return it != m_Events.end() && it->m_NameHash == event_id && it->m_Triggered ? EVocalState_Pending
                                                                                 : EVocalState_None;
}

bool CVocalsBase::IsBusy() const
{
    return m_AnyTriggered || m_PendingEvent.m_EventPtr != nullptr || !m_Current.expired();
}

void CVocalsBase::StopCurrent()
{
    if (DialogueControllerPtr current = m_Current.lock())
    {
        current->Stop(true);
        current->ClearCallbacks(this);
    }
    m_Current.reset();
    m_CurrentEventId = 0;
    m_PendingEvent = SPendingEvent{};
}

SRetriggerTimer& CVocalsBase::EntityTimer(const SVocalsTypeDef& type)
{
    return type.Type == SDialogueDesc::E_TYPE_EXCLAMATION ? m_ExclamationTimer : m_EntityTimer;
}

void CVocalsBase::Filtered(const SRuntimeEvent& event, const char* reason)
{
    CDialogueManager* dialogue = m_Manager.GetDialogueManager();
    if (!dialogue || !dialogue->m_ShowFilteredRequests)
        return;
    const SVocalsEventDef& def = *event.m_Event;
    const u32 line = def.VariationIndex < def.Variations.size() ? def.Variations[def.VariationIndex] : 0;
    SDialogueLineInfo info;
    char name[32];
    if (!dialogue->GetHost().FindLine(line, info))
    {
        std::snprintf(name, sizeof(name), "0x%x", line);
        info.m_Name = name;
    }
    char text[512];
    std::snprintf(text, sizeof(text), "Filtered Dlg [%s:%s] %s", DialogueTypeName(event.m_Type->Type),
                  info.m_Name.c_str(), reason);
    dialogue->DrawFiltered(text);
}

void CVocalsBase::TryQueue(SRuntimeEvent& event)
{
    if (event.m_NameHash == m_CurrentEventId || (m_PendingEvent.m_EventPtr && event.m_NameHash == m_PendingEvent.m_Id))
        return;
    const SVocalsTypeDef& type = *event.m_Type;
    const f32 now = m_Manager.GetClock().GetNow();
    if (!AreVocalsEnabled())
        return Filtered(event, "Entity Vocals Disabled");
    if (!EntityTimer(type).HasElapsed(now))
        return Filtered(event, "Entity filtered");
    if (type.MaxDistance > 0.0f && GetDistanceSqToListener() > type.MaxDistance * type.MaxDistance)
        return Filtered(event, "Distance filtered");
    for (u32 index : type.GlobalFilters)
    {
        CVocalsManager::SGlobalFilter* filter = m_Manager.GetGlobalFilter(index);
        if (filter && (!filter->m_Enabled || !filter->m_Timer.HasElapsed(now)))
            return Filtered(event, "Global Type filtered");
    }
    if (!event.m_Timer.HasElapsed(now))
        return Filtered(event, "Local Type filtered");
    if (m_PendingEvent.m_EventPtr)
    {
        if (type.Priority < m_PendingEvent.m_EventPtr->m_Type->Priority)
        {
            Filtered(*m_PendingEvent.m_EventPtr, "Interrupted by higher priority");
            m_PendingEvent = SPendingEvent{};
        }
        else
            return Filtered(event, "Already has higher priority event queued");
    }
    VD_ASSERT(m_PendingEvent.m_EventPtr == 0);
    m_PendingEvent.m_EventPtr = &event;
    m_PendingEvent.m_Id = event.m_NameHash;
    m_PendingEvent.m_Delay = type.PreDelay;
    CLcgRandom& random = m_Manager.GetRandom();
    for (u32 index : type.GlobalFilters)
        if (CVocalsManager::SGlobalFilter* filter = m_Manager.GetGlobalFilter(index))
            filter->m_Timer.Restart(now, random);
    event.m_Timer.Restart(now, random);
    EntityTimer(type).Restart(now, random);
}

DialogueControllerPtr CVocalsBase::PlayLine(const SDialogueDesc& request)
{
    CDialogueManager* dialogue = m_Manager.GetDialogueManager();
    if (!dialogue)
        return {};
    SDialogueDesc desc = request;
    u64 user = 0;
    if (!desc.m_SoundEvent)
    {
        SDialogueLineInfo line;
        if (!dialogue->GetHost().FindLine(desc.m_LineHash, line))
            return {};
        desc.m_SoundEvent = FindSoundEvent(line.m_FMODEvent, user);
        if (!desc.m_SoundEvent)
        {
            VD_LOG_ERROR("VOCALS", "Unable to find fmod event for line id %s in %s", line.m_Name.c_str(),
                         GetEntityName());
            return {};
        }
    }
    DialogueControllerPtr controller = dialogue->RequestAndStart(desc, this, user);
    if (controller)
    {
        if (DialogueControllerPtr previous = m_Current.lock())
        {
            previous->Stop(true);
            previous->ClearCallbacks(this);
        }
        m_Current = controller;
    }
    return controller;
}

void CVocalsBase::Update(f32 time_step)
{
    CDialogueManager* dialogue = m_Manager.GetDialogueManager();
    if (!dialogue)
        return;
    if (m_AnyTriggered)
    {
        m_AnyTriggered = 0;
        for (SRuntimeEvent& event : m_Events)
            if (event.m_Triggered)
            {
                TryQueue(event);
                event.m_Triggered = 0;
            }
    }
    if (m_MissingEventId != 0)
    {
        if (dialogue->m_ShowFilteredRequests)
        {
            char text[256];
            std::snprintf(text, sizeof(text), "Vocal event 0x%x not found in %s", m_MissingEventId, GetEntityName());
            dialogue->DrawFiltered(text);
        }
        m_MissingEventId = 0;
    }
    if (m_PendingEvent.m_EventPtr && m_PendingEvent.m_Delay <= 0.0f)
    {
        SRuntimeEvent& event = *m_PendingEvent.m_EventPtr;
        const SVocalsTypeDef& type = *event.m_Type;
        SVocalsEventDef& def = *event.m_Event;
        SDialogueDesc desc;
        desc.m_LineHash = def.Variations[std::min<size_t>(def.VariationIndex, def.Variations.size() - 1)];
        desc.m_Priority = i32(type.Priority);
        desc.m_Flags = type.Flags & 7u;
        desc.m_Type = type.Type;
        DialogueControllerPtr current = m_Current.lock();
        const bool speak = !current || (desc.m_Priority < current->GetDesc().m_Priority &&
                                        desc.m_Type == SDialogueDesc::E_TYPE_EXCLAMATION &&
                                        current->GetDesc().m_Type != SDialogueDesc::E_TYPE_EXCLAMATION);
        if (speak)
        {
            if (DialogueControllerPtr controller = PlayLine(desc))
            {
                if (m_Manager.m_ShowVocalActivations)
                    DebugPrintWorld(controller->GetTransform().GetTranslation(), CVector4f(1.0f, 1.0f, 0.0f, 1.0f),
                                    VOCAL_ACTIVATION_TEXT_SIZE, "VocalEvent: %s",
                                    controller->GetSubtitle().m_LineName.c_str());
                m_CurrentEventId = m_PendingEvent.m_Id;
                VocalsAdvanceVariation(def, m_Manager.GetShuffleRandom());
                m_ExclusiveEventId = (type.Flags & SVocalsTypeDef::FLAG_EXCLUSIVE) ? m_CurrentEventId : 0;
                m_PendingEvent = SPendingEvent{};
            }
        }
        else if (!(desc.m_Flags & SDialogueDesc::E_FLAG_QUEUE))
        {
            Filtered(event, "Lower priority than existing line");
            m_PendingEvent = SPendingEvent{};
        }
    }
    else
        m_PendingEvent.m_Delay -= time_step;
    if (m_CurrentEventId != 0 && m_Current.expired())
        m_CurrentEventId = 0;
}
