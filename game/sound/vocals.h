// Vocals: the voice-over definitions (settings, types, global filters, entity definitions and events),
// the vocals manager with its global filters, and the vocals base that filters, prioritises and speaks an
// entity's vocal events through the dialogue manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/events/event.h"
#include "engine/math/lcgrandom.h"
#include "engine/property/runtimecontainer.h"
#include "game/sound/dialoguemanager.h"

// Voice-over definitions --------------------------------------------------------------------------------------

struct SVocalsGlobalFilterDef
{
    f32 MinRetriggerTime = 0.0f;
    f32 MaxRetriggerTime = 0.0f;
    std::string EnableEvent;
    std::string DisableEvent;
};

struct SVocalsTypeDef
{
    /// Bit 3 of Flags: after a line of the event started, further triggers of it are ignored until
    /// another event of the entity is spoken.
    static constexpr u32 FLAG_EXCLUSIVE = 8;

    u32 SettingsNameHash = 0;
    f32 PreDelay = 0.0f;
    f32 MinRetriggerTime = 0.0f;
    f32 MaxRetriggerTime = 1.0f;
    std::vector<u32> GlobalFilters;
    u32 Type = 0;
    u32 Flags = 0;
    f32 MaxDistance = 100.0f;
    u32 Priority = 0;
    u32 MaxTriggerCount = 0;
};

struct SVocalsSettings
{
    std::vector<SVocalsGlobalFilterDef> GlobalFilters;
    std::vector<SVocalsTypeDef> Types;
};

struct SVocalsEventDef
{
    static constexpr u32 NO_VARIATION = 0xFFFFFFFF;
    u32 NameHash = 0;
    u32 GlobalEventHash = 0;
    u32 TypeIndex = 0;
    std::vector<u32> Variations;
    u32 VariationIndex = NO_VARIATION;
};

struct SVocalsDefinition
{
    f32 MinRetriggerTime = 0.0f;
    f32 MaxRetriggerTime = 0.0f;
    f32 MinExclRetriggerTime = 0.0f;
    f32 MaxExclRetriggerTime = 0.0f;
    std::vector<SVocalsEventDef> VocalEvents;
};

// Timers and random numbers -----------------------------------------------------------------------------------

/// r in [0, 1) from the shared linear congruential generator: ((seed >> 16) & 0xFFFF) / 65536.
f32 VocalsRandomUnit(CLcgRandom& random);

struct SRetriggerTimer
{
    f32 m_Min = 0.0f;
    f32 m_Max = 0.0f;
    f32 m_LastStart = 0.0f;
    f32 m_Threshold = 0.0f;

    /// A fresh timer: last start 0 and a drawn threshold.
    void Init(f32 minimum, f32 maximum, CLcgRandom& random);
    void Restart(f32 now, CLcgRandom& random);
    /// now - last start > threshold (strictly).
    bool HasElapsed(f32 now) const { return now - m_LastStart > m_Threshold; }
};

/// Moves an event to its next variation; past the end, reshuffles so that a cycle never starts with the
/// line that ended the previous one.
void VocalsAdvanceVariation(SVocalsEventDef& event, CLcgRandom& shuffle_random);

// Manager -----------------------------------------------------------------------------------------------------

/// Time, random numbers and the listener for every entity's vocals.
class IVocalsClock
{
public:
    virtual ~IVocalsClock() = default;
    /// The performance counter in seconds.
    virtual f32 GetNow() const = 0;
};

/// What entity vocals ask of the sound system: event resources named by properties and the listener.
class IVocalsSoundSystem
{
public:
    virtual ~IVocalsSoundSystem() = default;
    /// The loaded event resource that a property of `node` names; null when there is none.
    virtual std::shared_ptr<const SDialogueSoundEvent> GetEventResourceByProperty(const SRuntimeContainerInstance& node,
                                                                                  u32 property_hash) = 0;
    /// The listener's world transform and velocity.
    virtual void GetListener(CMatrix4f& out_transform, CVector3f& out_velocity) const = 0;
};

class CVocalsManager : public NEvent::CEventHandler, public Base::IAppSystem, public Base::CSingle<CVocalsManager>
{
public:
    struct SGlobalFilter
    {
        SRetriggerTimer m_Timer;
        NEvent::CEvent m_EnableEvent;
        NEvent::CEvent m_DisableEvent;
        u8 m_Enabled = 1;
    };

    CVocalsManager(CDialogueManager* dialogue, IVocalsClock& clock);

    const char* GetName() const override { return "CVocalsManager"; }
    /// The game system manager's set-up step: InitializeSystem.
    bool Init(const Base::SAppSystemStartup*) override { return InitializeSystem(); }
    /// Loads "sound/vocals_settings.vocals_settingsc" and builds the global filters. True even when the
    /// file is missing or unreadable (logged): the game then runs without vocal types.
    bool InitializeSystem();
    /// Takes the global vocals settings (null: none) and builds the runtime global filters.
    bool Initialize(std::shared_ptr<const SVocalsSettings> settings);
    void Shutdown() override;
    /// A filter's enable event enables it, its disable event disables it.
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments& arguments) override;
    /// The type at an index; null after the report when there is none.
    const SVocalsTypeDef* GetType(u32 index) const;
    u32 GetTypeCount() const { return m_Settings ? u32(m_Settings->Types.size()) : 0; }
    SGlobalFilter* GetGlobalFilter(u32 index);

    CDialogueManager* GetDialogueManager() const { return m_Dialogue; }
    IVocalsClock& GetClock() const { return m_Clock; }
    /// The program's shared generator (timers) and the shuffle generator.
    CLcgRandom& GetRandom() { return m_Random; }
    CLcgRandom& GetShuffleRandom() { return m_ShuffleRandom; }

    /// "Dev|Sound|Stats|Show vocal activations", registered by the game sound manager: spoken vocal lines
    /// are named in 3D at the voice.
    bool m_ShowVocalActivations = false;

private:
    CDialogueManager* m_Dialogue;
    IVocalsClock& m_Clock;
    std::shared_ptr<const SVocalsSettings> m_Settings;
    std::vector<SGlobalFilter> m_Filters;
    CLcgRandom m_Random;
    CLcgRandom m_ShuffleRandom;
};

// Entity vocals -----------------------------------------------------------------------------------------------

class CVocalsBase : public NEvent::CEventHandler, public IDialogueControllerCallbacks
{
public:
    enum EVocalState : u32
    {
        EVocalState_None = 0,
        EVocalState_Pending = 1,
        EVocalState_Playing = 2,
    };

    CVocalsBase(CVocalsManager& manager, u32 random_value);
    ~CVocalsBase() override;
    CVocalsBase(const CVocalsBase&) = delete;
    CVocalsBase& operator=(const CVocalsBase&) = delete;

    /// Takes a definition (null: none) and rebuilds the runtime events.
    void SetDefinition(std::shared_ptr<SVocalsDefinition> definition);
    /// Loads a definition file (".vocalsc") and rebuilds the events. A file that cannot be loaded logs
    /// "Error loading vocals tuning '%s' ; %d" and leaves the entity without events.
    void LoadTuning(const char* path);
    /// Reads the entity's string property `property_hash` (the tuning's source name), appends "c" (the
    /// compiled file) and loads it; an absent or empty property changes nothing.
    void ReadTuningProperty(const SRuntimeContainerInstance& properties, u32 property_hash);
    void Load();
    void TriggerEvent(u32 event_id);
    /// The engine events of the definition's global events flag their vocal events.
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments& arguments) override;
    u32 GetEventState(u32 event_id) const;
    bool IsBusy() const;
    void StopCurrent();
    DialogueControllerPtr PlayLine(const SDialogueDesc& desc);
    virtual void Update(f32 time_step);

    const DialogueControllerPtr GetCurrentController() const { return m_Current.lock(); }
    u32 GetCurrentEventId() const { return m_CurrentEventId; }
    u32 GetPendingEventId() const { return m_PendingEvent.m_EventPtr ? m_PendingEvent.m_Id : 0; }
    f32 GetPendingDelay() const { return m_PendingEvent.m_Delay; }

    // Entity hooks.
    virtual void OnEventTriggered() {}
    virtual f32 GetDistanceSqToListener() const { return 0.0f; }
    virtual const char* GetEntityName() const = 0;
    virtual bool AreVocalsEnabled() const { return true; }
    /// The sound event for a line's FMODEvent hash, and the user value for the callbacks.
    virtual std::shared_ptr<const SDialogueSoundEvent> FindSoundEvent(u32 fmod_event_hash, u64& user) = 0;

    void OnStarted(CDialogueController&, u64) override {}
    void OnFinished(CDialogueController&, u64) override {}
    void OnUpdate(CDialogueController&, u64) override {}

protected:
    struct SRuntimeEvent
    {
        u32 m_NameHash = 0;
        u8 m_Triggered = 0;
        SRetriggerTimer m_Timer;
        SVocalsEventDef* m_Event = nullptr;
        const SVocalsTypeDef* m_Type = nullptr;
    };
    struct SPendingEvent
    {
        SRuntimeEvent* m_EventPtr = nullptr;
        u32 m_Id = 0;
        f32 m_Delay = 0.0f;
    };
    struct SGlobalEvent
    {
        u32 m_Hash = 0;
        NEvent::CEvent m_Bound;
        SRuntimeEvent* m_Event = nullptr;
    };
    void ReleaseGlobalEvents();

    void TryQueue(SRuntimeEvent& event);
    void Filtered(const SRuntimeEvent& event, const char* reason);
    SRuntimeEvent* FindEvent(u32 id);
    SRetriggerTimer& EntityTimer(const SVocalsTypeDef& type);

    CVocalsManager& m_Manager;
    u32 m_RandomValue;
    std::vector<SGlobalEvent> m_GlobalEventsLookup;
    std::vector<SRuntimeEvent> m_Events;
    SPendingEvent m_PendingEvent;
    SRetriggerTimer m_EntityTimer;
    SRetriggerTimer m_ExclamationTimer;
    std::weak_ptr<CDialogueController> m_Current;
    u32 m_CurrentEventId = 0;
    u8 m_AnyTriggered = 0;
    u32 m_ExclusiveEventId = 0;
    u32 m_MissingEventId = 0;
    std::shared_ptr<SVocalsDefinition> m_Definition;
    i32 m_Guard = 0;
};
