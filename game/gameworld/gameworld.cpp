// The game world: the object manager's remove queue, object creation by class hash, the update-queue
// forwarding, the four phases, teleporting, reloads and the start-up and shutdown of the world's parts.
#include "game/gameworld/gameworld.h"

#include <cstring>
#include <utility>

#include "components/base/consoleregistry.h"
#include "components/filesystem/runtimecontainerloader.h"
#include "components/events/tdfsubscription.h"
#include "components/devtools/telemetry.h"
#include "components/console/debugmenu.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/character/charactermanager.h"
#include "game/gameworld/waterextensions.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/hashstring/hashstring.h"
#include "libs/profile/profiler.h"

namespace
{
/// Allocation tag of the game world's update phases.
constexpr u8 GAMEWORLD_MEMORY_TAG = 25;
} // namespace

namespace
{
bool g_CivilianRulesEnabled = true;
bool g_DisableCloseLocations = false;
SGameWorldReloadHooks g_ReloadHooks;
const SGameWorldVehicleCounters* g_VehicleCounters = nullptr;

template <u32 Index>
i32 VehicleCount()
{
    return g_VehicleCounters ? g_VehicleCounters->m_Counts[Index] : 0;
}

template <u32 Index>
f32 VehicleMilliseconds()
{
    return g_VehicleCounters ? g_VehicleCounters->m_Milliseconds[Index] : 0.0f;
}

template <u32... Index>
void PlotVehicleVariables(std::integer_sequence<u32, Index...>)
{
    constexpr u32 counts = SGameWorldVehicleCounters::COUNT_VALUES;
    (TelemetryPlotIntFunction(&VehicleCount<Index>, g_GameWorldTelemetryVariables[Index].m_Flags,
                              g_GameWorldTelemetryVariables[Index].m_Name, g_GameWorldTelemetryVariables[Index].m_Group,
                              g_GameWorldTelemetryVariables[Index].m_Unit),
     ...);
    (TelemetryPlotFloatFunction(&VehicleMilliseconds<Index>, g_GameWorldTelemetryVariables[counts + Index].m_Flags,
                                g_GameWorldTelemetryVariables[counts + Index].m_Name,
                                g_GameWorldTelemetryVariables[counts + Index].m_Group,
                                g_GameWorldTelemetryVariables[counts + Index].m_Unit),
     ...);
}

// The registry text of a class hash for messages: "(empty)" for the empty name's hash, and the name
// alone when the registry gives "<id> = <name>".
[[maybe_unused]] const char* ClassNameText(u32 class_hash)
{
    if (class_hash == 0xDEADBEEF)
        return "(empty)";
    return HashStringLookupName(class_hash, "");
}

u32 CountWithChildren(const CGameObject* object)
{
    u32 count = 1;
    for (const boost::shared_ptr<CGameObject>& child : object->GetChildren())
        if (child)
            count += CountWithChildren(child.get());
    return count;
}
} // namespace

// ---- Object manager ------------------------------------------------------------------------------------

CGameWorldObjectManager::CGameWorldObjectManager() : m_UpdateQueue(std::make_unique<CUpdateQueue>())
{
}

CGameWorldObjectManager::~CGameWorldObjectManager()
{
    VD_ASSERT(m_RemoveQueue.empty());
    {
        CScopedMutexLock lock(m_Mutex);
        m_RemoveQueue.clear();
    }
    // Objects deleted by the factory still leave the update queue through the object interface.
    m_Factory.reset();
    if (GameObjectGetUpdateQueue() == m_UpdateQueue.get())
        GameObjectSetUpdateQueue(nullptr);
    m_UpdateQueue.reset();
}

void CGameWorldObjectManager::RemoveObject(const boost::shared_ptr<CGameObject>& object, f32 delay, bool fade)
{
    if (!object)
        return;
    CScopedMutexLock lock(m_Mutex);
    for (SRemoveEntry& entry : m_RemoveQueue)
        if (entry.m_Object == object)
        {
            entry.m_Time = delay;
            entry.m_Fade = fade;
            return;
        }
    m_RemoveQueue.push_back({object, delay, fade});
}

void CGameWorldObjectManager::CancelRemoveObject(const CGameObject* object)
{
    boost::shared_ptr<CGameObject> keep; // released after the lock
    CScopedMutexLock lock(m_Mutex);
    for (size_t i = 0; i < m_RemoveQueue.size();)
    {
        if (m_RemoveQueue[i].m_Object.get() == object)
        {
            keep = m_RemoveQueue[i].m_Object;
            m_RemoveQueue.erase(m_RemoveQueue.begin() + i);
        }
        else
            ++i;
    }
}

void CGameWorldObjectManager::UpdateRemoveQueue(f32 dt, u64 budget_us)
{
    // Dropped references are released after the lock: a destructor may queue or cancel removals.
    std::vector<boost::shared_ptr<CGameObject>> dropped;
    {
        CScopedMutexLock lock(m_Mutex);
        const u64 start = TimerGetTicks();
        const u64 budget = budget_us * TIMER_FREQUENCY / 1000000;
        size_t kept = 0;
        size_t i = 0;
        for (; i < m_RemoveQueue.size(); ++i)
        {
            if (TimerGetTicks() - start >= budget)
                break;
            SRemoveEntry& entry = m_RemoveQueue[i];
            entry.m_Time -= dt;
            if (entry.m_Time > 0.0f)
            {
                if (entry.m_Time <= 1.0f && entry.m_Fade && entry.m_Object.use_count() == 1)
                    entry.m_Object->OnRemoveFade(entry.m_Time);
                if (kept != i)
                    m_RemoveQueue[kept] = std::move(entry);
                ++kept;
                continue;
            }
            dropped.push_back(std::move(entry.m_Object));
        }
        // Entries past the budget wait for the next frame, in their order.
        for (; i < m_RemoveQueue.size(); ++i, ++kept)
            if (kept != i)
                m_RemoveQueue[kept] = std::move(m_RemoveQueue[i]);
        m_RemoveQueue.resize(kept);
    }
    dropped.clear();
}

void CGameWorldObjectManager::FlushRemoveQueue()
{
    if (m_Factory)
        m_Factory->Flush();
    std::vector<SRemoveEntry> dropped;
    {
        CScopedMutexLock lock(m_Mutex);
        dropped.swap(m_RemoveQueue);
    }
    // Released outside the lock: the last reference hands its object back to the factory.
    dropped.clear();
    m_UpdateQueue->Commit();
    (void)m_UpdateQueue->GetFreeHandleCount();
    VD_ASSERT(m_RemoveQueue.empty());
}

size_t CGameWorldObjectManager::GetRemoveQueueSize() const
{
    CScopedMutexLock lock(m_Mutex);
    return m_RemoveQueue.size();
}

const CGameWorldObjectManager::SRemoveEntry* CGameWorldObjectManager::FindRemoveEntry(const CGameObject* object) const
{
    CScopedMutexLock lock(m_Mutex);
    for (const SRemoveEntry& entry : m_RemoveQueue)
        if (entry.m_Object.get() == object)
            return &entry;
    return nullptr;
}

void CGameWorldObjectManager::Shutdown()
{
    FlushRemoveQueue();
}

void CGameWorldObjectManager::GetUpdateStatistics(u32* objects, u32* committed, u32* peak, u32* free_handles) const
{
    u32 owners = 0;
    const CGameObject* last = nullptr;
    for (u32 i = 0; i < m_UpdateQueue->GetSortedCount(); ++i)
    {
        const SUpdateQueueEntry& entry = m_UpdateQueue->GetSortedEntry(i);
        if (entry.m_Object && entry.m_Object != last && entry.m_Handle != INVALID_HANDLE)
        {
            // An object is counted at its first entry in its handle array.
            if (entry.m_Object->GetUpdateHandle(0) == entry.m_Handle)
                owners += CountWithChildren(entry.m_Object);
            last = entry.m_Object;
        }
    }
    if (objects)
        *objects = owners;
    if (committed)
        *committed = m_UpdateQueue->GetSortedCount();
    if (peak)
        *peak = m_UpdateQueue->GetPeakCount();
    if (free_handles)
        *free_handles = m_UpdateQueue->GetFreeHandleCount();
}

// ---- Game world ------------------------------------------------------------------------------------------

CGameWorld::CGameWorld()
    : m_ObjectManager(std::make_unique<CGameWorldObjectManager>()), m_OwnerThread(ThreadGetCurrentID()),
      m_Teleporter(std::make_unique<CTeleporter>(m_TeleportHost))
{
    VD_ASSERT_MSG(IGameWorld::Instance == nullptr, "AppSystem %s singleton is already created!!!!", "CGameWorld");
    if (!IGameWorld::Instance)
        IGameWorld::Instance = this;
    if (!GameObjectGetUpdateQueue())
        GameObjectSetUpdateQueue(&m_ObjectManager->GetUpdateQueue());
    // The factory takes the thread that makes it as the one objects are deleted on: it is made here,
    // on the thread that creates and later destroys the world, not in the initialisation, which the
    // game-system manager runs on its own thread.
    if (!CGameObjectFactory::GetInstance())
        m_ObjectManager->SetFactory(new CGameObjectFactory());
}

CGameWorld::~CGameWorld()
{

    if (CEventSystem::Instance)
    {
        Unsubscribe(m_CivRuleEnable);
        Unsubscribe(m_CivRuleDisable);
    }
    if (MaterialSystemGetInstance() == m_MaterialSystem.get())
        MaterialSystemSetInstance(nullptr);
    m_ObjectManager.reset();
    if (IGameWorld::Instance == this)
        IGameWorld::Instance = nullptr;
}

const SGameWorldTelemetryVariable g_GameWorldTelemetryVariables[SGameWorldVehicleCounters::COUNT_VALUES +
                                                                 SGameWorldVehicleCounters::TIME_VALUES] = {
    {"Vehicles", "instances", "count", 0x40},
    {"Cars", "instances", "count", 0x10040},
    {"Boats", "instances", "count", 0x10040},
    {"Motorbikes", "instances", "count", 0x10040},
    {"Helicopters", "instances", "count", 0x10040},
    {"Airplanes", "instances", "count", 0x10040},
    {"LOD 0 Veh. Phys.", "instances", "count", 0x20040},
    {"LOD 1 Veh. Phys.", "instances", "count", 0x20040},
    {"LOD 2 Veh. Phys.", "instances", "count", 0x20040},
    {"LOD 3 Veh. Phys.", "instances", "count", 0x20040},
    {"Total Veh. Sim", "update", "ms", 0x40040},
    {"Total LOD 0 Veh. Sim", "update", "ms", 0x40040},
    {"Total LOD 1 Veh. Sim", "update", "ms", 0x40040},
    {"Total LOD 2 Veh. Sim", "update", "ms", 0x40040},
    {"Total LOD 3 Veh. Sim", "update", "ms", 0x40040},
    {"Average Veh. Sim", "update", "ms", 0x80040},
    {"Average LOD 0 Veh. Sim", "update", "ms", 0x80040},
    {"Average LOD 1 Veh. Sim", "update", "ms", 0x80040},
    {"Average LOD 2 Veh. Sim", "update", "ms", 0x80040},
    {"Average LOD 3 Veh. Sim", "update", "ms", 0x80040},
};

void GameWorldSetVehicleCounters(const SGameWorldVehicleCounters* counters)
{
    g_VehicleCounters = counters;
}

f32& GameWorldDebugUpdateSpeed()
{
    static f32 s_UpdateSpeed = 1.0f;
    return s_UpdateSpeed;
}

bool CGameWorld::Init(const Base::SAppSystemStartup*)
{
    static_assert(SGameWorldVehicleCounters::COUNT_VALUES == SGameWorldVehicleCounters::TIME_VALUES);
    PlotVehicleVariables(std::make_integer_sequence<u32, SGameWorldVehicleCounters::COUNT_VALUES>());
    if (CEventSystem::Instance && !m_CivRuleEnable.IsBound())
    {
        // Registering a name takes the event system's lock and may run on any thread; adding the world
        // to the events' handler lists may not, so that step waits for the main thread.
        m_CivRuleEnable.RegisterByName("civ.rule.enable", NEvent::EVENT_SIGNATURE_ANY, true);
        m_CivRuleDisable.RegisterByName("civ.rule.disable", NEvent::EVENT_SIGNATURE_ANY, true);
    }
    SubscribePendingEvents();
    return true;
}

void CGameWorld::SubscribePendingEvents()
{
    if (m_CivRulesSubscribed || !CEventSystem::Instance || !m_CivRuleEnable.IsBound() ||
        ThreadGetCurrentID() != m_OwnerThread)
        return;
    Subscribe(m_CivRuleEnable);
    Subscribe(m_CivRuleDisable);
    m_CivRulesSubscribed = true;
}

void CGameWorld::HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&)
{
    if (m_CivRuleEnable.Matches(record))
        g_CivilianRulesEnabled = true;
    else if (m_CivRuleDisable.Matches(record))
        g_CivilianRulesEnabled = false;
}

void GameWorldRegisterSystem()
{
    // The world is reached through IGameWorld::Instance, which its creator guards against a second world.
    GameSystemSetCreatorFactory("CGameWorld", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CGameWorld, IGameWorld>(name);
    });
}

bool GameWorldGetCivilianRulesEnabled()
{
    return g_CivilianRulesEnabled;
}

bool CGameWorld::PostInitialize()
{
    if (m_ObjectManager->GetFactory() && !m_CreatorsRegistered)
    {
        RegisterGameObjectCreators(m_ObjectManager->GetFactory());
        m_CreatorsRegistered = true;
    }
    m_LandscapeExtensions.Initialize(nullptr);
    WaterExtensionsCreate();

    m_MaterialSystem = boost::shared_ptr<CMaterialSystem>(new CMaterialSystem());
    LoadGameMaterials(m_MaterialSystem.get());
    MaterialSystemSetInstance(m_MaterialSystem.get());
    if (CPhysicsSystem::Instance)
        CPhysicsSystem::Instance->SetMaterialManager(m_MaterialSystem.get());

    if (m_Locations.Create("locations/world.bin"))
    {
        if (g_DisableCloseLocations)
            m_Locations.SetCloseLocationsEnabled(false);
        m_WorldFile = "locations/world.bin";
    }
    else
        VD_LOG_ERROR("GAMEWORLD", "Could not load location information!!!");
    {
        CRuntimeContainerLoader factions("settings/factions.bin");
        m_HasFactions = factions.GetRoot() != nullptr;
        if (!m_HasFactions)
            VD_LOG_WARNING("GAMEWORLD", "No factions found!!!");
    }
    if (Base::IConsole* console = Base::GetConsole())
        console->RegisterVariable(&GameWorldDebugUpdateSpeed(), "debug_updatespeed", "Sets the speed of the game (0,1)",
                                  0.1f, false);
    // The menu entry is made once per run: the menu cannot drop it again.
    if (CDebugMenu::Instance && !CDebugMenu::Instance->FindEntry("Update Speed"))
        CDebugMenu::Instance->AddFloat(&GameWorldDebugUpdateSpeed(), "Update Speed", 0.1f);
    return true;
}

void CGameWorld::Shutdown()
{
    m_LandscapeExtensions.Shutdown();
    WaterExtensionsDestroy();
    m_HasFactions = false;
    m_Locations.Shutdown();
    m_WorldFile.clear();
    CommitAddRemove();
    m_ObjectManager->Shutdown();
    if (Base::IConsole* console = Base::GetConsole())
        console->UnregisterVariable(std::string("debug_updatespeed"));
}

boost::shared_ptr<CGameObject> CGameWorld::CreateObject(u32 class_hash, bool refresh)
{
    CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    boost::shared_ptr<CGameObject> object;
    if (factory && factory->FindCreator(class_hash))
        object = factory->Create(class_hash);
    if (!object)
    {
        VD_LOG_ERROR("DEFAULT", "GameWorld Failed to create class %s\n", ClassNameText(class_hash));
        return object;
    }
    if (refresh)
        object->RefreshUpdateRegistration();
    return object;
}

void CGameWorld::RemoveObject(const boost::shared_ptr<CGameObject>& object, f32 delay, bool fade)
{
    m_ObjectManager->RemoveObject(object, delay, fade);
}

void CGameWorld::CancelRemoveObject(const CGameObject* object)
{
    m_ObjectManager->CancelRemoveObject(object);
}

void CGameWorld::CommitAddRemove()
{
    VD_PROFILE_SCOPE("ObjectManager_CommitAddRemove");
    m_ObjectManager->GetUpdateQueue().Commit();
}

void CGameWorld::Reset()
{
    SubscribePendingEvents();
    ReleaseLockedObjects();
}

void CGameWorld::UpdateLoading(const SGameUpdateInfo&)
{
    SubscribePendingEvents();
    m_Locations.Update();
}

void CGameWorld::UpdateLoadingPost(const SGameUpdateInfo&)
{
    SubscribePendingEvents();
}

// ---- Teleporting and fades -------------------------------------------------------------------------------

void CGameWorldTeleportHost::PostEvent(const char* name)
{
    if (CEventSystem::Instance && name)
        PostEventByName(name);
}

void CGameWorldTeleportHost::SendEvent(const char* name)
{
    if (CEventSystem::Instance && name)
        NEvent::SendEventsByName(name);
}

bool CGameWorldTeleportHost::IsStreamerIdle() const
{
    return !GameSystemStreamerBusy();
}

bool CGameWorldTeleportHost::AreLocationsIdle() const
{
    return !m_Locations || m_Locations->GetLoadingState() == E_GAME_LOCATIONS_IDLE;
}

void CGameWorld::Teleport(const STeleportRequest& request)
{
    m_Teleporter->Teleport(request);
}

void CGameWorld::TeleportToSpawnPoint(ITeleportSpawnPoint* spawn_point, const STeleportRequest& options)
{
    m_Teleporter->TeleportToSpawnPoint(spawn_point, options);
}

void CGameWorld::BeginTeleportFade()
{
    m_Teleporter->BeginTeleportFade();
}

void CGameWorld::TeleportImmediately(const CMatrix4f& target, u32 animation_state)
{
    m_Teleporter->TeleportImmediately(target, animation_state);
}

void CGameWorld::FadeOutAndIn(f32 fade_out, f32 fade_in)
{
    m_TeleportHost->OverlayFadeToBlack(fade_out, 0);
    m_TeleportHost->OverlayFadeFromBlack(fade_in);
}

bool CGameWorld::SetTeleportHost(ITeleportHost* host)
{
    // The state machine's record belongs to its host's view of the game: it changes hands only idle.
    if (m_Teleporter->IsTeleporting())
    {
        VD_LOG_WARNING("GAMEWORLD", "The teleport host cannot change while a teleport is in progress.");
        return false;
    }
    m_TeleportHost = host ? host : &m_DefaultTeleportHost;
    m_Teleporter = std::make_unique<CTeleporter>(m_TeleportHost);
    return true;
}

void CGameWorld::ReleaseLockedObjects()
{
    std::vector<boost::shared_ptr<CGameObject>> released;
    {
        CScopedMutexLock lock(m_LockedObjectsMutex);
        released.swap(m_LockedObjects);
    }
}

u32 CGameWorld::AddUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio, u8 freq,
                          bool allow_parallel, bool allow_anytime)
{
    return m_ObjectManager->GetUpdateQueue().AddUpdate(func, object, prio, sub_prio, allow_parallel, allow_anytime, freq);
}

u32 CGameWorld::ReplaceUpdate(UpdateQueueFunction func, CGameObject* object, u16 prio, u8 sub_prio, u8 freq,
                              bool allow_parallel, bool allow_anytime)
{
    return m_ObjectManager->GetUpdateQueue().AddOrReplaceUpdate(func, object, prio, sub_prio, allow_parallel,
                                                                allow_anytime, freq);
}

u32 CGameWorld::AddPhaseEntry(UpdateQueueFunction func, CGameObject* object)
{
    return m_ObjectManager->GetUpdateQueue().AddRawEntry(func, object, 68);
}

void CGameWorld::RemoveUpdates(const u32* handles, u32 count)
{
    m_ObjectManager->GetUpdateQueue().RemoveUpdates(handles, count);
}

bool CGameWorld::HasUpdate(const CGameObject* object, u16 prio)
{
    return m_ObjectManager->GetUpdateQueue().HasUpdate(prio, object);
}

u16 CGameWorld::GetUpdatePriority(u32 handle)
{
    return m_ObjectManager->GetUpdateQueue().GetPriority(handle);
}

bool CGameWorld::IsObjectUnregistered(const CGameObject* object)
{
    return m_ObjectManager->GetUpdateQueue().IsNotQueued(object);
}

void CGameWorld::RunBand(u32 first, u32 last, f32 dt)
{
    SGameObjectUpdateArgs args;
    args.m_DeltaTime = dt;
    m_ObjectManager->GetUpdateQueue().Execute(first, last, &args);
}

void CGameWorld::UpdatePreSim(const SGameStepRecord& record)
{
    VD_PROFILE_SCOPE("Objects: PreSim");
    MemoryScopePush(GAMEWORLD_MEMORY_TAG);
    SubscribePendingEvents();
    CommitAddRemove();
    if (!record.m_Paused)
        RunBand(GAMEWORLD_PRESIM_FIRST, GAMEWORLD_PRESIM_LAST, record.m_StepTime);
    MemoryScopePop();
}

void CGameWorld::UpdatePostSim(const SGameStepRecord& record)
{
    VD_PROFILE_SCOPE("Objects: PostSim");
    MemoryScopePush(GAMEWORLD_MEMORY_TAG);
    UpdatePostSimSteps(record);
    MemoryScopePop();
}

void CGameWorld::UpdatePostSimSteps(const SGameStepRecord& record)
{
    SubscribePendingEvents();
    // Locations advance before the teleport looks at them.
    {
        VD_PROFILE_SCOPE("GameLocationSystemUpdate");
        m_Locations.Update();
    }
    {
        VD_PROFILE_SCOPE("GameWorld_UpdateTeleport");
        m_Teleporter->Update(record.m_ClockFrameStep);
    }
    if (!record.m_Paused)
    {
        RunBand(GAMEWORLD_POSTSIM_FIRST, GAMEWORLD_POSTSIM_LAST, record.m_StepTime);
        m_ObjectManager->UpdateRemoveQueue(record.m_StepTime);
    }
    if (CCharacterManager::Instance)
    {
        // The slow-motion debug speed applies to a local avatar that is a player; the player class joins
        // here once it exists.
        VD_PROFILE_SCOPE("GameWorld_SloMo");
    }
    if (!GetHasBeenInitialized())
        return;
    {
        VD_PROFILE_SCOPE("LandscapeExtensions_Update");
        // Without the game-world sound module, a listener and weather there is nothing to cast against:
        // the wind occlusion keeps its value.
        m_LandscapeExtensions.UpdateWindOcclusion(nullptr, nullptr);
    }
    VD_PROFILE_SCOPE("WaterExtensions_Update");
    // The wind and the viewer feed the water simulation, which the world does not reach yet.
    if (CWaterExtensionsManager* water = WaterExtensionsGetInstance())
    {
        water->UpdateWaveSplashes();
        water->RecycleImpactSlots();
        water->UpdateWaterCollisions();
    }
}

void CGameWorld::UpdatePostCamera(const SGameStepRecord& record)
{
    VD_PROFILE_SCOPE("Objects: Camera");
    MemoryScopePush(GAMEWORLD_MEMORY_TAG);
    SubscribePendingEvents();
    if (!record.m_Paused)
        RunBand(GAMEWORLD_POSTCAM_FIRST, GAMEWORLD_POSTCAM_LAST, record.m_StepTime);
    MemoryScopePop();
}

void CGameWorld::UpdateRender(const SGameRenderRecord& record)
{
    VD_PROFILE_SCOPE("Objects: Render");
    SubscribePendingEvents();
    m_RenderTimeValue = record.m_TimeValue;
    RunBand(GAMEWORLD_RENDER_FIRST, GAMEWORLD_RENDER_LAST, record.m_RenderStep);
    CommitAddRemove();
}

void CGameWorld::OnResourceReloadBegin(u32 type, u32 name_hash, const char* name)
{
    m_ReloadBeginSignal.Emit(type, name_hash, name);
}

EResourceReloadTarget GameWorldReloadTarget(u32 resource_type)
{
    switch (resource_type)
    {
    case 1:
        return E_RELOAD_TARGET_POST_EFFECTS;
    case 22:
    case 23:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 48:
    case 49:
    case 51:
    case 52:
    case 54:
    case 55:
    case 57:
    case 61:
    case 62:
        return E_RELOAD_TARGET_TDF_SUBSCRIBERS;
    case 28:
    case 29:
        return E_RELOAD_TARGET_SHADER_PARAMETERS;
    }
    return E_RELOAD_TARGET_NONE;
}

void GameWorldSetReloadHooks(const SGameWorldReloadHooks& hooks)
{
    g_ReloadHooks = hooks;
}

void GameWorldSetArguments(i32 count, const char* const* arguments)
{
    g_DisableCloseLocations = GameLocationsDisabledByArguments(count, arguments);
}

void CGameWorld::OnResourceReloaded(u32 type, u32 name_hash, const char* name)
{
    switch (GameWorldReloadTarget(type))
    {
    case E_RELOAD_TARGET_POST_EFFECTS:
        if (g_ReloadHooks.m_RefreshPostEffects)
            g_ReloadHooks.m_RefreshPostEffects();
        break;
    case E_RELOAD_TARGET_TDF_SUBSCRIBERS:
        VD_ASSERT_TEXT(NTDFSubscription::TDFSubscriptionService::Instance != nullptr,
                       "NTDFSubscription::TDFSubscriptionService::Instance != NULL");
        if (NTDFSubscription::TDFSubscriptionService::Instance)
            NTDFSubscription::TDFSubscriptionService::Instance->QueueNotification(name_hash, name);
        break;
    case E_RELOAD_TARGET_SHADER_PARAMETERS:
        if (g_ReloadHooks.m_RefreshShaderParameters)
            g_ReloadHooks.m_RefreshShaderParameters();
        break;
    case E_RELOAD_TARGET_NONE:
        break;
    }
    if (g_ReloadHooks.m_SpawnSystemReloaded)
        g_ReloadHooks.m_SpawnSystemReloaded(type, name_hash, name);
    SReloadLine& line = m_ReloadLines[m_NextReloadLine];
    line.m_Text = std::string("Reloaded ") + (name ? name : "");
    line.m_Remaining = GAMEWORLD_RELOAD_LINE_SECONDS;
    m_NextReloadLine = (m_NextReloadLine + 1) % GAMEWORLD_RELOAD_LINES;
    m_ReloadedSignal.Emit(type, name_hash, name);
}

// ---- Creators ------------------------------------------------------------------------------------------------

namespace
{
template <class T>
void RegisterCreator(CGameObjectFactory* factory)
{
    factory->RegisterClass<T>();
}
} // namespace

void RegisterGameObjectCreators(CGameObjectFactory* factory)
{
    if (!factory)
        return;
    // The game's classes in registration order; a class joins the list once it exists.
    RegisterCreator<CWaterExtensions>(factory);
}
