// CGameSystemManager: creates the application systems through their creators in a fixed order,
// initialises them (the core group at once, the game group in time slices on the init thread) and
// shuts them down and destroys them in exactly the reverse order at exit.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "components/gamesystem/appsystemhost.h"

namespace NTDFSubscription
{
class TDFSubscriptionService;
}
#include "libs/corelibs/base/types.h"

/// Allocation tag of game-system creation and of the start-up steps around it.
constexpr u8 GAME_SYSTEM_MEMORY_TAG = 25;

/// One streamer update with the budget when the streamer exists; nothing otherwise.
void GameSystemPumpStreamer(u32 budget_us);
/// True when the streamer exists and reports any busy flag.
bool GameSystemStreamerBusy();

struct SGameSystemCreatorEntry
{
    const char* m_Name; ///< a literal: the name logs show
    Base::IAppSystemCreator* m_Creator; ///< owned
};

struct SGameSystemEntry
{
    std::string m_Name;
    Base::IAppSystem* m_System; ///< null for a core creator that made nothing
    Base::IAppSystemCreator* m_Creator; ///< the creator that made it, which also destroys it
};

/// Makes the creator of one listed system; see GameSystemSetCreatorFactory.
typedef Base::IAppSystemCreator* (*GameSystemCreatorFactory)(const char* name);

/// Installs the factory whose creators the manager registers for the listed system `name` (a literal
/// of the system list); null puts back the stand-in. Systems without a factory get a stand-in creator
/// that makes a system doing nothing. Call before the manager registers that group.
void GameSystemSetCreatorFactory(const char* name, GameSystemCreatorFactory factory);
/// Removes every installed factory.
void GameSystemClearCreatorFactories();

/// The stand-in creator for a system that does not exist yet: one instance per creator at a time.
Base::IAppSystemCreator* GameSystemCreateStandInCreator(const char* name);

/// One process-wide object of the game that the manager makes and frees; each step may be null
/// (skipped).
struct SGameObjectHooks
{
    void (*m_Create)() = nullptr;
    /// Its shutdown step, run before the game systems shut down.
    void (*m_Shutdown)() = nullptr;
    void (*m_Destroy)() = nullptr;
};

/// Services of systems above this library that the manager's steps call; each may be null (skipped).
struct SGameSystemManagerHooks
{
    /// Marks (unmark false) or unmarks (unmark true) the physics world for writing by the calling thread;
    /// answers whether there was a world to mark. Held by the init thread for its whole run and by the
    /// shutdown and destruction of the game systems.
    bool (*m_MarkPhysicsWorldForWrite)(bool unmark) = nullptr;
    /// Waits for the Run state's jobs of the previous frame.
    void (*m_WaitPreviousThreads)() = nullptr;

    /// The objects PostCreateGameSystems makes on the main thread, in this order (the debug server and
    /// the event debugger in the development build only). DestroyGameSystems frees the pause utility
    /// before the game systems shut down, the camera manager and the debug server once they are
    /// destroyed, and the event debugger after their creators. Only what this manager made is freed,
    /// through the hooks it was made with.
    SGameObjectHooks m_DebugServer;
    SGameObjectHooks m_EventDebugger;
    SGameObjectHooks m_GameCameraManager;
    SGameObjectHooks m_PauseUtility;
};
/// Installs the hooks (copied); null empties them. Installers that fill one field start from
/// GameSystemGetManagerHooks so that the others stay.
void GameSystemSetManagerHooks(const SGameSystemManagerHooks* hooks);
const SGameSystemManagerHooks& GameSystemGetManagerHooks();

class CGameSystemManager
{
public:
    /// The one manager, or null.
    static inline CGameSystemManager* Instance = nullptr;

    CGameSystemManager();
    /// Shuts down and destroys every system (ShutdownGameSystems, DestroyGameSystems,
    /// DestroyCoreGameSystems).
    ~CGameSystemManager();
    CGameSystemManager(const CGameSystemManager&) = delete;
    CGameSystemManager& operator=(const CGameSystemManager&) = delete;

    /// Core start-up: registers, creates and initialises the core systems, prepares the fragment
    /// workers and resolves the start world.
    void SetupCoreGameSystems(const SAppSystemInitParams* params);
    void StartCoreSystems(const SAppSystemInitParams* params) { SetupCoreGameSystems(params); }

    /// Appends one creator entry (the manager owns the creator).
    void AddCreator(const char* name, Base::IAppSystemCreator* creator);
    /// Appends the build's core creators.
    void RegisterCoreGameSystems();
    /// Runs every creator entry once; a null result asserts "core_system != 0x0" and is kept as an
    /// entry without a system.
    void CreateCoreGameSystems();
    /// Copies the parameters and initialises every core system in list order.
    void InitializeCoreGameSystems(const SAppSystemInitParams* params);
    /// Prepares the fragment workers and resolves the start world.
    void PostInitializeCoreGameSystems();

    /// Appends the build's game creators and shrinks the creator list.
    void RegisterGameSystems();
    void RegisterGameCreators() { RegisterGameSystems(); }
    /// Runs creators from the created count on until the list ends (true) or `budget_us` is spent
    /// (false). At least one creation per call. A null result is skipped.
    bool CreateGameSystems(u32 budget_us);
    /// Main-thread step after the last creation: makes the game's process-wide objects through the
    /// hooks (once; a second call makes nothing more).
    void PostCreateGameSystems();

    /// Body of "InitializeSystemsThread": initialises the game systems in slices, post-initialises
    /// every system and sets the done flag.
    void InitializeSystems();
    void PreInitializeGameSystems();
    /// Initialises systems from the next-to-initialise index on, skipping initialised ones, until the
    /// list ends (true) or the budget is spent (false).
    bool InitializeGameSystems(u32 budget_us);
    void PostInitializeGameSystems();
    /// Set by InitializeSystems as its last step.
    bool IsInitializeDone() const { return m_InitializeDone.load(std::memory_order_acquire); }
    void ClearInitializeDone() { m_InitializeDone.store(false, std::memory_order_release); }

    /// Pre-shutdown of every initialised system, last to first.
    void ShutdownGameSystems();
    /// Shutdown and destruction of the game systems, last to first; the worker tear-down.
    void DestroyGameSystems();
    /// Shutdown and destruction of the core systems, last to first; empties both lists.
    void DestroyCoreGameSystems();

    const std::vector<SGameSystemEntry>& GetSystems() const { return m_Systems; }
    const std::vector<SGameSystemCreatorEntry>& GetCreators() const { return m_Creators; }
    u32 GetCoreCount() const { return m_CoreCount; }
    u32 GetCreatedCount() const { return m_CreatedCount; }
    u32 GetNextToInitialize() const { return m_NextToInitialize; }
    const SAppSystemInitParams& GetInitParams() const { return m_InitParams; }

private:
    enum EGameObject : u32
    {
        E_OBJECT_DEBUG_SERVER,
        E_OBJECT_EVENT_DEBUGGER,
        E_OBJECT_GAME_CAMERA_MANAGER,
        E_OBJECT_PAUSE_UTILITY,
        E_OBJECT_COUNT
    };
    void CreateGameObject(EGameObject object, const SGameObjectHooks& hooks);
    void ShutdownGameObject(EGameObject object);
    void DestroyGameObject(EGameObject object);
    void AppendCreators(const struct SGameSystemListEntry* list, u32 count);

    u32 m_NextToInitialize = 0;
    u32 m_CreatedCount = 0;
    u32 m_CoreCount = 0;
    SAppSystemInitParams m_InitParams;
    std::vector<SGameSystemCreatorEntry> m_Creators;
    std::vector<SGameSystemEntry> m_Systems;
    std::atomic<bool> m_InitializeDone{false};
    /// The hooks each game object was made with; empty for one this manager did not make.
    SGameObjectHooks m_MadeObjects[E_OBJECT_COUNT];
    bool m_ObjectsCreated = false;
    /// The data subscription service when this manager made it.
    NTDFSubscription::TDFSubscriptionService* m_OwnSubscriptionService = nullptr;
};
