// The game system manager: creator registration, creation, initialisation and reverse-order teardown.
#include "components/gamesystem/gamesystemmanager.h"

#include <cstdio>
#include <cstring>

#include "components/events/tdfsubscription.h"
#include "components/devtools/telemetry.h"
#include "components/gamesystem/cpufragmentstartup.h"
#include "components/gamesystem/gamesystemlist.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/io/streamer.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profilezone.h"

namespace
{
/// Time slice of the init thread's streamer pumping, and of its final drain.
constexpr u32 INIT_STREAMER_BUDGET_US = 4000;
constexpr u32 INIT_STREAMER_DRAIN_BUDGET_US = 2000;

// Pushes a memory scope for its lifetime.
class CTagScope
{
public:
    explicit CTagScope(u8 tag) { MemoryScopePush(tag, "CGameSystemManager"); }
    ~CTagScope() { MemoryScopePop(); }
    CTagScope(const CTagScope&) = delete;
    CTagScope& operator=(const CTagScope&) = delete;
};

// A system that does nothing, made for listed systems that do not exist yet.
class CStandInAppSystem : public Base::IAppSystem
{
public:
    explicit CStandInAppSystem(const char* name) : m_Name(name) {}
    const char* GetName() const override { return m_Name; }
    bool Init(const Base::SAppSystemStartup* params) override
    {
        (void)params;
        return true;
    }

private:
    const char* m_Name;
};

class CStandInCreator : public Base::IAppSystemCreator
{
public:
    explicit CStandInCreator(const char* name) : m_Name(name) {}
    ~CStandInCreator() override { Destroy(m_Instance); }
    Base::IAppSystem* Create() override
    {
        if (m_Instance)
        {
            VD_LOG_ERROR("DEFAULT", "AppSystem %s singleton is already created!!!!", m_Name);
            return nullptr;
        }
        void* block = Base::AppSystemAlloc(sizeof(CStandInAppSystem));
        if (block)
            m_Instance = new (block) CStandInAppSystem(m_Name);
        return m_Instance;
    }
    void Destroy(Base::IAppSystem* system) override
    {
        if (!system || system != m_Instance)
            return;
        m_Instance->~CStandInAppSystem();
        Base::AppSystemFree(m_Instance);
        m_Instance = nullptr;
    }

private:
    const char* m_Name;
    CStandInAppSystem* m_Instance = nullptr;
};

struct SFactoryOverride
{
    const char* m_Name;
    GameSystemCreatorFactory m_Factory;
};
std::vector<SFactoryOverride>& Overrides()
{
    static std::vector<SFactoryOverride> s_Overrides;
    return s_Overrides;
}

SGameSystemManagerHooks& Hooks()
{
    static SGameSystemManagerHooks s_Hooks;
    return s_Hooks;
}

// Holds the physics world's write mark for its lifetime, when there is a world to mark.
class CPhysicsWriteScope
{
public:
    CPhysicsWriteScope()
        : m_Unmark(Hooks().m_MarkPhysicsWorldForWrite && Hooks().m_MarkPhysicsWorldForWrite(false)
                       ? Hooks().m_MarkPhysicsWorldForWrite
                       : nullptr)
    {
    }
    ~CPhysicsWriteScope()
    {
        if (m_Unmark)
            m_Unmark(true);
    }
    CPhysicsWriteScope(const CPhysicsWriteScope&) = delete;
    CPhysicsWriteScope& operator=(const CPhysicsWriteScope&) = delete;

private:
    // The hook that made the mark undoes it, even if the hooks change in between.
    bool (*m_Unmark)(bool unmark);
};

void WaitPreviousThreads()
{
    if (Hooks().m_WaitPreviousThreads)
        Hooks().m_WaitPreviousThreads();
}

// Budget of a time slice in timer ticks; the elapsed check runs after each unit of work.
struct STimeSlice
{
    explicit STimeSlice(u32 budget_us) : m_Start(TimerGetTicks()), m_Budget(u64(budget_us) * TIMER_FREQUENCY / 1000000ull) {}
    bool Spent() const { return TimerGetTicks() - m_Start >= m_Budget; }
    u64 m_Start;
    u64 m_Budget;
};

// Shutdown (initialised ones, flag cleared) then destruction of the entries [first, end), last first.
void ShutdownAndDestroy(std::vector<SGameSystemEntry>& systems, size_t first)
{
    for (size_t i = systems.size(); i-- > first;)
    {
        Base::IAppSystem* system = systems[i].m_System;
        if (system && system->GetHasBeenInitialized())
        {
            system->Shutdown();
            system->SetHasBeenInitialized(false);
        }
    }
    for (size_t i = systems.size(); i-- > first;)
    {
        if (systems[i].m_System)
            systems[i].m_Creator->Destroy(systems[i].m_System);
        systems[i].m_System = nullptr;
    }
    systems.resize(first);
}

void DeleteCreators(std::vector<SGameSystemCreatorEntry>& creators, size_t first)
{
    for (size_t i = creators.size(); i-- > first;)
        delete creators[i].m_Creator;
    creators.resize(first);
}
} // namespace

void GameSystemPumpStreamer(u32 budget_us)
{
    if (StreamerGetInstance())
        StreamerUpdate(budget_us);
}

bool GameSystemStreamerBusy()
{
    return StreamerGetInstance() && StreamerGetBusyFlags() != 0;
}

void GameSystemSetCreatorFactory(const char* name, GameSystemCreatorFactory factory)
{
    std::vector<SFactoryOverride>& overrides = Overrides();
    for (size_t i = 0; i < overrides.size(); ++i)
    {
        if (std::strcmp(overrides[i].m_Name, name) == 0)
        {
            if (factory)
                overrides[i].m_Factory = factory;
            else
                overrides.erase(overrides.begin() + i);
            return;
        }
    }
    if (factory)
        overrides.push_back({name, factory});
}

void GameSystemClearCreatorFactories()
{
    Overrides().clear();
}

Base::IAppSystemCreator* GameSystemCreateStandInCreator(const char* name)
{
    return new CStandInCreator(name);
}

void GameSystemSetManagerHooks(const SGameSystemManagerHooks* hooks)
{
    Hooks() = hooks ? *hooks : SGameSystemManagerHooks();
}

const SGameSystemManagerHooks& GameSystemGetManagerHooks()
{
    return Hooks();
}

CGameSystemManager::CGameSystemManager()
{
    VD_ASSERT(Instance == nullptr);
    if (!Instance)
        Instance = this;
}

CGameSystemManager::~CGameSystemManager()
{
    ShutdownGameSystems();
    DestroyGameSystems();
    DestroyCoreGameSystems();
    m_NextToInitialize = 0;
    // Last, so that no system outlives the service it may subscribe to.
    if (m_OwnSubscriptionService)
    {
        if (NTDFSubscription::TDFSubscriptionService::Instance == m_OwnSubscriptionService)
            NTDFSubscription::TDFSubscriptionService::Instance = nullptr;
        delete m_OwnSubscriptionService;
        m_OwnSubscriptionService = nullptr;
    }
    if (Instance == this)
        Instance = nullptr;
}

void CGameSystemManager::AddCreator(const char* name, Base::IAppSystemCreator* creator)
{
    m_Creators.push_back({name, creator});
}

void CGameSystemManager::AppendCreators(const SGameSystemListEntry* list, u32 count)
{
    const u32 build = GameSystemCurrentBuild();
    for (u32 i = 0; i < count; ++i)
    {
        if (!(list[i].m_Builds & build))
            continue;
        GameSystemCreatorFactory factory = nullptr;
        for (const SFactoryOverride& entry : Overrides())
        {
            if (std::strcmp(entry.m_Name, list[i].m_Name) == 0)
                factory = entry.m_Factory;
        }
        Base::IAppSystemCreator* creator = factory ? factory(list[i].m_Name) : nullptr;
        AddCreator(list[i].m_Name, creator ? creator : GameSystemCreateStandInCreator(list[i].m_Name));
    }
}

void CGameSystemManager::SetupCoreGameSystems(const SAppSystemInitParams* params)
{
    CTagScope scope(GAME_SYSTEM_MEMORY_TAG);
    RegisterCoreGameSystems();
    CreateCoreGameSystems();
    InitializeCoreGameSystems(params);
    PostInitializeCoreGameSystems();
}

void CGameSystemManager::RegisterCoreGameSystems()
{
    u32 count = 0;
    const SGameSystemListEntry* list = GameSystemCoreList(&count);
    AppendCreators(list, count);
}

namespace
{
/// The name of a system's external-profiler zone, formatted only while the external profiler is loaded
/// (empty otherwise), so that without it the loops do no string work.
struct SSystemZoneName
{
    SSystemZoneName(const char* format, const char* name)
    {
        m_Text[0] = '\0';
        if (ProfilerInterfaceGet())
            std::snprintf(m_Text, sizeof(m_Text), format, name);
    }
    char m_Text[128];
};
} // namespace

void CGameSystemManager::CreateCoreGameSystems()
{
    VD_PROFILE_SCOPE("CGameSystemManager_CreateCoreGameSystems");
    for (; m_CreatedCount < m_Creators.size(); ++m_CreatedCount)
    {
        const SGameSystemCreatorEntry& entry = m_Creators[m_CreatedCount];
        SSystemZoneName zone_name("Creating System: %s", entry.m_Name);
        CProfilerZone zone(__FILE__, __LINE__, zone_name.m_Text);
        Base::IAppSystem* core_system = entry.m_Creator->Create();
        VD_ASSERT(core_system != 0x0);
        m_Systems.push_back({entry.m_Name, core_system, entry.m_Creator});
    }
    m_CoreCount = m_CreatedCount;
}

void CGameSystemManager::InitializeCoreGameSystems(const SAppSystemInitParams* params)
{
    VD_PROFILE_SCOPE("CGameSystemManager_InitializeCoreGameSystems");
    if (params)
        m_InitParams = *params;
    for (SGameSystemEntry& entry : m_Systems)
    {
        Base::IAppSystem* core_system = entry.m_System;
        SSystemZoneName zone_name("Initialize System: %s", entry.m_Name.c_str());
        CProfilerZone zone(__FILE__, __LINE__, zone_name.m_Text);
        VD_ASSERT(core_system != 0x0);
        // An entry without a system stays out of every later step.
        if (!core_system)
            continue;
        VD_ASSERT(!core_system->GetHasBeenInitialized());
        core_system->Init(&m_InitParams);
        core_system->SetHasBeenInitialized(true);
    }
}

void CGameSystemManager::PostInitializeCoreGameSystems()
{
    // The start world's two values stay as the game object passed them until a world configuration
    // can be asked for them.
    if (SCpuFragmentSystem* system = CpuFragmentGetSystem())
        InitCpuFragments(system, FragmentWorkerInit);
}

void CGameSystemManager::RegisterGameSystems()
{
    u32 count = 0;
    const SGameSystemListEntry* list = GameSystemGameList(&count);
    AppendCreators(list, count);
    m_Creators.shrink_to_fit();
}

bool CGameSystemManager::CreateGameSystems(u32 budget_us)
{
    VD_PROFILE_SCOPE("CGameSystemManager_CreateGameSystems");
    STimeSlice slice(budget_us);
    while (m_CreatedCount < m_Creators.size())
    {
        const SGameSystemCreatorEntry& entry = m_Creators[m_CreatedCount];
        if (Base::IAppSystem* system = entry.m_Creator->Create())
            m_Systems.push_back({entry.m_Name, system, entry.m_Creator});
        ++m_CreatedCount;
        if (slice.Spent())
            return false;
    }
    m_NextToInitialize = m_CoreCount;
    return true;
}

void CGameSystemManager::CreateGameObject(EGameObject object, const SGameObjectHooks& hooks)
{
    if (!hooks.m_Create)
        return;
    hooks.m_Create();
    m_MadeObjects[object] = hooks;
}

void CGameSystemManager::ShutdownGameObject(EGameObject object)
{
    if (m_MadeObjects[object].m_Shutdown)
        m_MadeObjects[object].m_Shutdown();
}

void CGameSystemManager::DestroyGameObject(EGameObject object)
{
    void (*destroy)() = m_MadeObjects[object].m_Destroy;
    m_MadeObjects[object] = SGameObjectHooks();
    if (destroy)
        destroy();
}

void CGameSystemManager::PostCreateGameSystems()
{
    VD_PROFILE_SCOPE("PostCreateGameSystems");
    // Input window binding and the graphics console commands join here as their systems are built.
    // A second call would make a second set of process-wide objects over the first.
    if (m_ObjectsCreated)
        return;
    m_ObjectsCreated = true;
    const SGameSystemManagerHooks hooks = Hooks();
    // The development build alone has the debug server and the event debugger on it.
    const bool development = (GameSystemCurrentBuild() & E_GAME_SYSTEM_BUILDS_DEV) != 0;
    if (development)
        CreateGameObject(E_OBJECT_DEBUG_SERVER, hooks.m_DebugServer);
    if (development)
        CreateGameObject(E_OBJECT_EVENT_DEBUGGER, hooks.m_EventDebugger);
    CreateGameObject(E_OBJECT_GAME_CAMERA_MANAGER, hooks.m_GameCameraManager);
    // The ray-cast and sphere-collision schedulers belong to the physics system, which has them from
    // its creation on; the road decoration manager and the interaction kits join as they are built.
    CreateGameObject(E_OBJECT_PAUSE_UTILITY, hooks.m_PauseUtility);
}

void CGameSystemManager::InitializeSystems()
{
    {
        VD_PROFILE_SCOPE("InitializeSystems");
        TelemetryNameCurrentThread();
        // Systems may change the physics world while they initialise: this thread holds the write mark
        // for its whole run.
        CPhysicsWriteScope physics_mark;
        PreInitializeGameSystems();
        {
            CTagScope scope(GAME_SYSTEM_MEMORY_TAG);
            while (!InitializeGameSystems(INIT_STREAMER_BUDGET_US))
            {
                VD_PROFILE_SCOPE("InitializeSystems_Inner");
                GameSystemPumpStreamer(INIT_STREAMER_BUDGET_US);
                ThreadYield();
            }
            PostInitializeGameSystems();
        }
        VD_PROFILE_SCOPE("InitializeSystems_Wait");
        while (GameSystemStreamerBusy())
        {
            GameSystemPumpStreamer(INIT_STREAMER_DRAIN_BUDGET_US);
            ThreadYield();
        }
    }
    // Set once the physics mark is released: the Init state may touch the world as soon as it sees
    // the flag, and a mark still held here would then collide with its own.
    m_InitializeDone.store(true, std::memory_order_release);
}

void CGameSystemManager::PreInitializeGameSystems()
{
    VD_PROFILE_SCOPE("PreInitializeGameSystems");
    // The ambient-occlusion volume manager, the animation state-machine registry and the vehicle list
    // are made here as they are built.
    if (!NTDFSubscription::TDFSubscriptionService::Instance)
    {
        m_OwnSubscriptionService = new NTDFSubscription::TDFSubscriptionService();
        NTDFSubscription::TDFSubscriptionService::Instance = m_OwnSubscriptionService;
    }
}

bool CGameSystemManager::InitializeGameSystems(u32 budget_us)
{
    VD_PROFILE_SCOPE("CGameSystemManager_InitializeGameSystems");
    STimeSlice slice(budget_us);
    while (m_NextToInitialize < m_Systems.size())
    {
        Base::IAppSystem* system = m_Systems[m_NextToInitialize].m_System;
        if (system && !system->GetHasBeenInitialized())
        {
            system->Init(&m_InitParams);
            system->SetHasBeenInitialized(true);
        }
        ++m_NextToInitialize;
        if (slice.Spent())
            return false;
    }
    return true;
}

void CGameSystemManager::PostInitializeGameSystems()
{
    MemoryScopePush(GAME_SYSTEM_MEMORY_TAG, "PostInitializeGameSystems");
    // The post-effect presets and the night light's settings join here once the render engine's
    // post-effect store and light records exist.
    for (SGameSystemEntry& entry : m_Systems)
    {
        if (entry.m_System)
            entry.m_System->PostInit();
    }
    m_Systems.shrink_to_fit();
    MemoryScopePop();
}

void CGameSystemManager::ShutdownGameSystems()
{
    // The previous frame's jobs read the physics world; they finish before this thread marks it for
    // writing, or their reads would meet the write mark.
    WaitPreviousThreads();
    CPhysicsWriteScope physics_mark;
    for (size_t i = m_Systems.size(); i-- > 0;)
    {
        Base::IAppSystem* system = m_Systems[i].m_System;
        if (system && system->GetHasBeenInitialized())
            system->PreShutdown();
    }
}

void CGameSystemManager::DestroyGameSystems()
{
    WaitPreviousThreads();
    CPhysicsWriteScope physics_mark;
    ShutdownGameObject(E_OBJECT_GAME_CAMERA_MANAGER);
    DestroyGameObject(E_OBJECT_PAUSE_UTILITY);
    const size_t core = m_CoreCount < m_Systems.size() ? m_CoreCount : m_Systems.size();
    ShutdownAndDestroy(m_Systems, core);
    DestroyGameObject(E_OBJECT_GAME_CAMERA_MANAGER);
    DestroyGameObject(E_OBJECT_DEBUG_SERVER);
    const size_t core_creators = m_CoreCount < m_Creators.size() ? m_CoreCount : m_Creators.size();
    DeleteCreators(m_Creators, core_creators);
    DestroyGameObject(E_OBJECT_EVENT_DEBUGGER);
    m_ObjectsCreated = false;
    m_CreatedCount = m_CoreCount < m_CreatedCount ? m_CoreCount : m_CreatedCount;
    if (SCpuFragmentSystem* system = CpuFragmentGetSystem())
        DeinitCpuFragments(system, FragmentWorkerDeinit);
}

void CGameSystemManager::DestroyCoreGameSystems()
{
    ShutdownAndDestroy(m_Systems, 0);
    DeleteCreators(m_Creators, 0);
    m_CreatedCount = 0;
    m_CoreCount = 0;
}
