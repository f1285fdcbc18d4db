// The game world: object creation by class hash, the remove queue, the four object-update phases over
// the update queue, teleporting, the locations, reload signals and the start-up of the world's parts.
#pragma once

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/events/event.h"
#include "components/events/signal.h"
#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameobject/gameupdateinfo.h"
#include "game/gameworld/gamelocationsystem.h"
#include "game/gameworld/landscapeextensions.h"
#include "game/gameworld/materialsystem.h"
#include "game/gameworld/updatequeue.h"
#include "game/worldservices/teleport.h"
#include "libs/corelibs/base/lock.h"

/// The part of the frame record the object phases read.
struct SGameStepRecord
{
    f32 m_StepTime = 0.0f;       // seconds
    f32 m_ClockFrameStep = 0.0f; // seconds
    bool m_Paused = false;       // skips the simulation bands and the remove queue
};

/// The render phase's record: the render step and a second value the world keeps.
struct SGameRenderRecord
{
    f32 m_RenderStep = 0.0f;
    f32 m_TimeValue = 1.0f;
};

/// The resource-reload signals: (resource type, name hash, name).
typedef CSignal<void(u32, u32, const char*)> TResourceReloadSignal;
/// What a reloaded resource of a loader type refreshes.
enum EResourceReloadTarget : u32
{
    E_RELOAD_TARGET_NONE = 0,
    E_RELOAD_TARGET_POST_EFFECTS,     // textures: the post effects' look-up data
    E_RELOAD_TARGET_TDF_SUBSCRIBERS,  // effects and tuning data: the TDF subscription service
    E_RELOAD_TARGET_SHADER_PARAMETERS, // vertex and fragment programs: the global shader parameters
};
/// The target of a resource loader type: texture (1); effect (22), billboard trim details (23) and the
/// tuning types 40-49, 51, 52, 54, 55, 57, 61, 62; vertex (28) and fragment (29) programs; else none.
EResourceReloadTarget GameWorldReloadTarget(u32 resource_type);

/// What the world tells systems above it of a reload; a null hook is skipped.
struct SGameWorldReloadHooks
{
    void (*m_RefreshPostEffects)() = nullptr;
    void (*m_RefreshShaderParameters)() = nullptr;
    /// The spawn system, when it exists.
    void (*m_SpawnSystemReloaded)(u32 type, u32 name_hash, const char* name) = nullptr;
};
/// Installs the reload hooks (a copy is kept).
void GameWorldSetReloadHooks(const SGameWorldReloadHooks& hooks);

/// The vehicle system's counters that the world's telemetry variables show: instance counts (all
/// vehicles, cars, boats, motorbikes, helicopters, airplanes, physics LOD 0-3) and simulation times in
/// milliseconds (total and average, each for all vehicles and LOD 0-3).
struct SGameWorldVehicleCounters
{
    static constexpr u32 COUNT_VALUES = 10;
    static constexpr u32 TIME_VALUES = 10;
    i32 m_Counts[COUNT_VALUES] = {};
    f32 m_Milliseconds[TIME_VALUES] = {};
};
/// Points the telemetry variables at the vehicle system's counters; null shows zeros.
void GameWorldSetVehicleCounters(const SGameWorldVehicleCounters* counters);
/// The telemetry names, groups, units and flags in registration order (counts first, then times).
struct SGameWorldTelemetryVariable
{
    const char* m_Name;
    const char* m_Group;
    const char* m_Unit;
    u32 m_Flags;
};
extern const SGameWorldTelemetryVariable g_GameWorldTelemetryVariables[SGameWorldVehicleCounters::COUNT_VALUES +
                                                                        SGameWorldVehicleCounters::TIME_VALUES];

/// The game speed that "debug_updatespeed" sets (process-wide, initially 1.0).
f32& GameWorldDebugUpdateSpeed();

/// Keeps what the game world reads of the command line ("-disable_closelocations").
void GameWorldSetArguments(i32 count, const char* const* arguments);

/// Lines of the on-screen reload list and how long each stays, in seconds.
constexpr u32 GAMEWORLD_RELOAD_LINES = 5;
constexpr f32 GAMEWORLD_RELOAD_LINE_SECONDS = 5.0f;

/// One line of the on-screen reload list.
struct SReloadLine
{
    std::string m_Text;
    f32 m_Remaining = 0.0f;
};

/// The priority bands of the four phases.
constexpr u32 GAMEWORLD_PRESIM_FIRST = 0, GAMEWORLD_PRESIM_LAST = 1023;
constexpr u32 GAMEWORLD_POSTSIM_FIRST = 1024, GAMEWORLD_POSTSIM_LAST = 2047;
constexpr u32 GAMEWORLD_POSTCAM_FIRST = 2048, GAMEWORLD_POSTCAM_LAST = 3071;
constexpr u32 GAMEWORLD_RENDER_FIRST = 3072, GAMEWORLD_RENDER_LAST = 4095;
/// Most time the remove-queue update spends per frame, in microseconds.
constexpr u64 GAMEWORLD_REMOVE_BUDGET_US = 1000;

/// Objects waiting to be released and the update queue.
class CGameWorldObjectManager
{
public:
    struct SRemoveEntry
    {
        boost::shared_ptr<CGameObject> m_Object;
        f32 m_Time;
        bool m_Fade;
    };

    CGameWorldObjectManager();
    /// Asserts "m_RemoveQueue.empty()", then destroys the factory (if any) and the update queue.
    ~CGameWorldObjectManager();

    /// Queues the object (or, when queued already, sets its entry's delay and fade flag).
    void RemoveObject(const boost::shared_ptr<CGameObject>& object, f32 delay, bool fade);
    /// Drops every entry of the object.
    void CancelRemoveObject(const CGameObject* object);
    /// Counts the entries down by dt for at most the budget; entries that reach 0 are dropped (the last
    /// reference destroys the object), entries in their last second with fade and no other holder get
    /// the object's remove-fade hook.
    void UpdateRemoveQueue(f32 dt, u64 budget_us = GAMEWORLD_REMOVE_BUDGET_US);
    /// Lets the factory finish its deletions, drops every entry whatever its delay, commits the update
    /// queue; the queue is empty afterwards.
    void FlushRemoveQueue();
    size_t GetRemoveQueueSize() const;
    /// The queued entry of an object, or null (main thread, for inspection).
    const SRemoveEntry* FindRemoveEntry(const CGameObject* object) const;

    /// FlushRemoveQueue at shutdown.
    void Shutdown();

    CUpdateQueue& GetUpdateQueue() { return *m_UpdateQueue; }
    /// Owned from the game world's post-initialisation on.
    void SetFactory(CGameObjectFactory* factory) { m_Factory.reset(factory); }
    CGameObjectFactory* GetFactory() const { return m_Factory.get(); }

    /// Objects owning entries (each with its children, recursively), committed and peak entries, and
    /// free handles.
    void GetUpdateStatistics(u32* objects, u32* committed, u32* peak, u32* free_handles) const;

private:
    mutable CMutex m_Mutex;
    std::vector<SRemoveEntry> m_RemoveQueue;
    std::unique_ptr<CUpdateQueue> m_UpdateQueue;
    std::unique_ptr<CGameObjectFactory> m_Factory;
};

/// The game world as game code sees it.
class IGameWorld : public Base::CSingle<IGameWorld>
{
public:
    virtual ~IGameWorld() {}

    /// A new object of the class; empty, with "GameWorld Failed to create class %s\n" logged, when the
    /// class is unknown. With refresh, the object registers its update phases.
    virtual boost::shared_ptr<CGameObject> CreateObject(u32 class_hash, bool refresh) = 0;
    virtual void RemoveObject(const boost::shared_ptr<CGameObject>& object, f32 delay, bool fade) = 0;
    virtual void CancelRemoveObject(const CGameObject* object) = 0;
    /// Commits the update queue's pending additions and removals.
    virtual void CommitAddRemove() = 0;
    virtual CGameWorldObjectManager* GetObjectManager() = 0;
    virtual u32 AddUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio, u8 freq,
                          bool allow_parallel, bool allow_anytime) = 0;
    virtual u32 ReplaceUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio, u8 freq,
                              bool allow_parallel, bool allow_anytime) = 0;
    /// A priority-0 entry with the packed flags 68 (frequency 1, parallel).
    virtual u32 AddPhaseEntry(UpdateQueueFunction func, CGameObject* object) = 0;
    virtual void RemoveUpdates(const u32* handles, u32 count) = 0;
    virtual bool HasUpdate(const CGameObject* object, u16 prio) = 0;
    virtual u16 GetUpdatePriority(u32 handle) = 0;
    virtual void UpdatePreSim(const SGameStepRecord& record) = 0;
    virtual void UpdatePostSim(const SGameStepRecord& record) = 0;
    virtual void UpdatePostCamera(const SGameStepRecord& record) = 0;
    virtual void UpdateRender(const SGameRenderRecord& record) = 0;
    virtual f32 GetRenderTimeValue() const = 0;
    /// True when no committed update entry refers to the object.
    virtual bool IsObjectUnregistered(const CGameObject* object) = 0;

    // Teleporting and screen fades (through the installed teleport host).
    /// Starts a teleport of the local player; see CTeleporter::Teleport.
    virtual void Teleport(const STeleportRequest& request) = 0;
    /// Teleports to the spawn point's transform and tells the spawn point it was used.
    virtual void TeleportToSpawnPoint(ITeleportSpawnPoint* spawn_point, const STeleportRequest& options) = 0;
    /// Blackens the screen at once and waits for a teleport (only when idle).
    virtual void BeginTeleportFade() = 0;
    /// Moves the player at once, without the state machine.
    virtual void TeleportImmediately(const CMatrix4f& target, u32 animation_state) = 0;
    /// True when the landscape is ready, no location loads and the streamer is idle.
    virtual bool IsWorldStreamingSettled() const = 0;
    /// The overlay fades to black over `fade_out`, then fades from black over `fade_in`.
    virtual void FadeOutAndIn(f32 fade_out, f32 fade_in) = 0;
    /// True while the game-state machine is in its Run state (as the teleport host reports it).
    virtual bool IsGameRunning() const = 0;
    /// Installs what the teleport reaches of the game (states, player, camera, screen); null puts
    /// back the world's own, which knows no player, camera or game state. Refused while teleporting.
    virtual bool SetTeleportHost(ITeleportHost* host) = 0;

    // What the Frontend and Load states use while a reserve loads.
    /// Clears the world's per-reserve lists before a new reserve loads.
    virtual void Reset() = 0;
    /// True while a teleport is under way.
    virtual bool IsTeleporting() const = 0;
    /// Releases and empties the objects the world keeps locked across a load.
    virtual void ReleaseLockedObjects() = 0;
    /// The two updates the Load state runs each loading step; the first advances the location loading.
    virtual void UpdateLoading(const SGameUpdateInfo& info) = 0;
    virtual void UpdateLoadingPost(const SGameUpdateInfo& info) = 0;

    // Other names callers use for the same operations.
    void RemoveGameObject(const boost::shared_ptr<CGameObject>& object, f32 delay, bool fade)
    {
        RemoveObject(object, delay, fade);
    }
    void CancelRemoveGameObject(const CGameObject* object) { CancelRemoveObject(object); }
    void FlushUpdateQueue() { CommitAddRemove(); }
};

/// Registers the creators of the game's object classes with the factory.
void RegisterGameObjectCreators(CGameObjectFactory* factory);
/// Registers the creator of the game world with the game-system manager under "CGameWorld".
void GameWorldRegisterSystem();
/// Whether the civilian spawn rules may run (switched by "civ.rule.enable" and "civ.rule.disable").
bool GameWorldGetCivilianRulesEnabled();

/// The teleport host the world uses until the game installs its own: events go through the event
/// system, the streamer and locations are asked directly, and there is no player, camera or screen.
class CGameWorldTeleportHost : public ITeleportHost
{
public:
    explicit CGameWorldTeleportHost(const CGameLocationSystem* locations) : m_Locations(locations) {}
    bool IsInLoadState() const override { return false; }
    bool IsInRunState() const override { return false; }
    void RequestLoadState() override {}
    void SetPhysicsTeleportFlag(bool on) override { m_PhysicsTeleportFlag = on; }
    void ClearLoadSpawnReset() override {}
    CVector3f GetCameraPosition() const override { return CVector3f(0.0f, 0.0f, 0.0f); }
    void MoveCameraTo(const CMatrix4f&) override {}
    void OverlayFadeToBlack(f32, u32) override {}
    void OverlayFadeFromBlack(f32) override {}
    void PostEffectFadeToBlack(f32) override {}
    void SetLoadScreenTag(bool, const char*, i32) override {}
    void EndHudCountdown() override {}
    void PostEvent(const char* name) override;
    void SendEvent(const char* name) override;
    bool HasPlayer() const override { return false; }
    bool HasCharacter() const override { return false; }
    void NotifyTeleportStarted() override {}
    bool PlayerHasControl() const override { return false; }
    void SetPlayerControl(bool) override {}
    void SetCharacterGuard(f32) override {}
    void SetCharacterTransform(const CMatrix4f&) override {}
    void ForceNeutralState() override {}
    void ClearControllerFlag() override {}
    void ForceAnimationState(u32) override {}
    bool PlayerInventoryFlag() const override { return false; }
    void RefreshInventory() override {}
    void SetCharacterModelVisible() override {}
    bool HasLandscape() const override { return false; }
    bool IsLandscapeReady() const override { return false; }
    bool IsStreamerIdle() const override;
    bool AreLocationsIdle() const override;

    bool GetPhysicsTeleportFlag() const { return m_PhysicsTeleportFlag; }

private:
    const CGameLocationSystem* m_Locations;
    bool m_PhysicsTeleportFlag = false;
};

class CGameWorld : public NEvent::CEventHandler, public IGameWorld, public Base::IAppSystem
{
public:
    /// Becomes IGameWorld::Instance (a second world asserts and is not installed) and installs its
    /// update queue as the one game objects register with.
    CGameWorld();
    ~CGameWorld() override;
    CGameWorld(const CGameWorld&) = delete;
    CGameWorld& operator=(const CGameWorld&) = delete;

    const char* GetName() const override { return "CGameWorld"; }
    /// Registers the vehicle telemetry variables; binds "civ.rule.enable" and "civ.rule.disable" (when
    /// the event system runs) and subscribes to
    /// them at once on the thread that made the world; on another thread (the game-system manager's
    /// initialisation thread) the subscription waits for the world's next main-thread update, since
    /// handler lists belong to the main thread. The start-up parameters are not used. True.
    bool Init(const Base::SAppSystemStartup* params) override;
    bool Initialize() { return Init(nullptr); }
    bool PostInit() override { return PostInitialize(); }
    /// Registers the creators with the factory the world made (when it made one), the vegetation zone callback, the water
    /// extensions manager and the material system (reading "settings/game_materials.bin"), then makes
    /// the location system from "locations/world.bin", reads "settings/factions.bin" and registers
    /// "debug_updatespeed" (with the debug-menu entry "Update Speed"). True.
    bool PostInitialize();
    /// Undoes PostInitialize and shuts the object manager down. The debug menu keeps its "Update Speed"
    /// entry, over the process-wide value, since the menu has no way to drop one.
    void Shutdown() override;
    /// The civilian-rule events switch the civilian-rules flag; nothing else is handled.
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments& arguments) override;

    boost::shared_ptr<CGameObject> CreateObject(u32 class_hash, bool refresh) override;
    void RemoveObject(const boost::shared_ptr<CGameObject>& object, f32 delay, bool fade) override;
    void CancelRemoveObject(const CGameObject* object) override;
    void CommitAddRemove() override;
    CGameWorldObjectManager* GetObjectManager() override { return m_ObjectManager.get(); }
    u32 AddUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio, u8 freq, bool allow_parallel,
                  bool allow_anytime) override;
    u32 ReplaceUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio, u8 freq,
                      bool allow_parallel, bool allow_anytime) override;
    u32 AddPhaseEntry(UpdateQueueFunction func, CGameObject* object) override;
    void RemoveUpdates(const u32* handles, u32 count) override;
    bool HasUpdate(const CGameObject* object, u16 prio) override;
    u16 GetUpdatePriority(u32 handle) override;
    void UpdatePreSim(const SGameStepRecord& record) override;
    void UpdatePostSim(const SGameStepRecord& record) override;
    /// The PostSim phase's steps inside its scope and memory tag.
    void UpdatePostSimSteps(const SGameStepRecord& record);
    void UpdatePostCamera(const SGameStepRecord& record) override;
    void UpdateRender(const SGameRenderRecord& record) override;
    f32 GetRenderTimeValue() const override { return m_RenderTimeValue; }
    bool IsObjectUnregistered(const CGameObject* object) override;
    void Teleport(const STeleportRequest& request) override;
    void TeleportToSpawnPoint(ITeleportSpawnPoint* spawn_point, const STeleportRequest& options) override;
    void BeginTeleportFade() override;
    void TeleportImmediately(const CMatrix4f& target, u32 animation_state) override;
    bool IsWorldStreamingSettled() const override { return m_Teleporter->IsWorldStreamingSettled(); }
    void FadeOutAndIn(f32 fade_out, f32 fade_in) override;
    bool IsGameRunning() const override { return m_TeleportHost->IsInRunState(); }
    bool SetTeleportHost(ITeleportHost* host) override;
    void Reset() override;
    bool IsTeleporting() const override { return m_Teleporter->IsTeleporting(); }
    void ReleaseLockedObjects() override;
    void UpdateLoading(const SGameUpdateInfo& info) override;
    void UpdateLoadingPost(const SGameUpdateInfo& info) override;
    const STeleportInfo& GetTeleportInfo() const { return m_Teleporter->GetInfo(); }
    const CGameWorldTeleportHost& GetDefaultTeleportHost() const { return m_DefaultTeleportHost; }
    CGameLocationSystem& GetLocationSystem() { return m_Locations; }
    /// True once the civilian-rule events are subscribed.
    bool AreCivilianRuleEventsSubscribed() const { return m_CivRulesSubscribed; }

    /// Emits the reload-begin signal.
    void OnResourceReloadBegin(u32 type, u32 name_hash, const char* name);
    /// Refreshes what the resource type feeds (GameWorldReloadTarget), tells the spawn system, writes
    /// "Reloaded <name>" to the next of the five reload lines (5 s) and emits the reloaded signal.
    void OnResourceReloaded(u32 type, u32 name_hash, const char* name);
    TResourceReloadSignal& GetResourceReloadBeginSignal() { return m_ReloadBeginSignal; }
    TResourceReloadSignal& GetResourceReloadedSignal() { return m_ReloadedSignal; }
    const SReloadLine& GetReloadLine(u32 index) const { return m_ReloadLines[index % GAMEWORLD_RELOAD_LINES]; }

    /// The world location file once it has loaded ("locations/world.bin"), else empty.
    const std::string& GetWorldFile() const { return m_WorldFile; }
    bool HasFactions() const { return m_HasFactions; }
    CMaterialSystem* GetMaterialSystem() const { return m_MaterialSystem.get(); }
    CLandscapeExtensions& GetLandscapeExtensions() { return m_LandscapeExtensions; }

private:
    void RunBand(u32 first, u32 last, f32 dt);
    /// Subscribes the civilian-rule events bound by Init, when that waits for the main thread.
    void SubscribePendingEvents();

    f32 m_RenderTimeValue = 1.0f;
    std::unique_ptr<CGameWorldObjectManager> m_ObjectManager;
    std::string m_WorldFile;
    CLandscapeExtensions m_LandscapeExtensions;
    boost::shared_ptr<CMaterialSystem> m_MaterialSystem;
    bool m_HasFactions = false;
    bool m_CreatorsRegistered = false;
    TResourceReloadSignal m_ReloadBeginSignal;
    TResourceReloadSignal m_ReloadedSignal;
    SReloadLine m_ReloadLines[GAMEWORLD_RELOAD_LINES];
    u32 m_NextReloadLine = 0;
    NEvent::CEvent m_CivRuleDisable;
    NEvent::CEvent m_CivRuleEnable;
    bool m_CivRulesSubscribed = false;
    u32 m_OwnerThread = 0;
    CGameLocationSystem m_Locations;
    CGameWorldTeleportHost m_DefaultTeleportHost{&m_Locations};
    ITeleportHost* m_TeleportHost = &m_DefaultTeleportHost;
    std::unique_ptr<CTeleporter> m_Teleporter;
    CMutex m_LockedObjectsMutex;
    std::vector<boost::shared_ptr<CGameObject>> m_LockedObjects;
};
