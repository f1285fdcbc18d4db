// The game world: object creation by class hash, the remove queue, the four object-update phases over
// the update queue, and the start-up that creates the factory, the extensions and the materials.
#pragma once

#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

#include "components/base/appsystem.h"
#include "components/base/event.h"
#include "components/base/signal.h"
#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameobject/gameupdateinfo.h"
#include "game/gameworld/landscapeextensions.h"
#include "game/gameworld/materialsystem.h"
#include "game/gameworld/updatequeue.h"
#include "libs/corelibs/lock.h"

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

    // What the Frontend and Load states use while a reserve loads.
    /// Clears the world's per-reserve lists before a new reserve loads.
    virtual void Reset() = 0;
    /// True while a teleport is under way.
    virtual bool IsTeleporting() const = 0;
    /// Releases and empties the objects the world keeps locked across a load.
    virtual void ReleaseLockedObjects() = 0;
    /// The two updates the Load state runs each loading step.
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
    /// Binds and subscribes to "civ.rule.enable" and "civ.rule.disable" (when the event system runs);
    /// the start-up parameters are not used. True.
    bool Init(const Base::SAppSystemStartup* params) override;
    bool Initialize() { return Init(nullptr); }
    bool PostInit() override { return PostInitialize(); }
    /// Registers the creators with the factory the world made (when it made one), the vegetation zone callback, the water
    /// extensions manager and the material system (reading "settings/game_materials.bin"), then reads
    /// "locations/world.bin" and "settings/factions.bin". True.
    bool PostInitialize();
    /// Undoes PostInitialize and shuts the object manager down.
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
    void UpdatePostCamera(const SGameStepRecord& record) override;
    void UpdateRender(const SGameRenderRecord& record) override;
    f32 GetRenderTimeValue() const override { return m_RenderTimeValue; }
    bool IsObjectUnregistered(const CGameObject* object) override;
    void Reset() override;
    bool IsTeleporting() const override { return false; }
    void ReleaseLockedObjects() override;
    void UpdateLoading(const SGameUpdateInfo&) override {}
    void UpdateLoadingPost(const SGameUpdateInfo&) override {}

    /// Emits the reload-begin signal.
    void OnResourceReloadBegin(u32 type, u32 name_hash, const char* name);
    /// Writes "Reloaded <name>" to the next of the five reload lines (5 s) and emits the reloaded
    /// signal.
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
    CMutex m_LockedObjectsMutex;
    std::vector<boost::shared_ptr<CGameObject>> m_LockedObjects;
};
