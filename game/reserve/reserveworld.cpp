// The reserve world: reserve switching and the load of the reserve's location archive.
#include "game/reserve/reserveworld.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "game/gameworld/gameworld.h"
#include "game/reserve/reservelocation.h"
#include "game/resource/occluderresource.h"
#include "game/resource/resourceloader.h"
#include "game/resource/resourceloadermanager.h"
#include "game/resource/worldmanager.h"
#include "libs/corelibs/base/log.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"

namespace
{
/// Streamer time and loader-manager time the reserve world spends per update while its archive loads.
constexpr u32 LOAD_STREAMER_BUDGET_US = 5000;
constexpr u64 LOAD_MANAGER_BUDGET_US = 100;
/// Most streamer updates a shutdown spends letting a cancelled stream report its end.
constexpr u32 SHUTDOWN_STREAMER_UPDATES = 1000;

const std::vector<boost::shared_ptr<CGameObject>> s_NoObjects;

void PumpDataRoad()
{
    GameSystemPumpStreamer(LOAD_STREAMER_BUDGET_US);
    if (CResourceLoaderManager* manager = CResourceLoaderManager::Instance())
        manager->ShortUpdate(LOAD_MANAGER_BUDGET_US);
}
} // namespace

CReserveWorld::~CReserveWorld()
{
    ReleaseLocation();
    DestroyResourceCache();
}

SResourceCache* CReserveWorld::ResourceCache()
{
    if (!m_CacheCreated)
    {
        u32 count = 0;
        const SResourceBudgetDesc* budgets = GameResourceBudgets(&count);
        m_CacheCreated = GameResourceCacheCreateGameCache(
            1, &m_Cache, nullptr, nullptr, [](SGameResourceCache* cache) { GameResourceRegisterOccluderCreator(cache); },
            budgets, count);
        if (!m_CacheCreated && m_Cache.m_ResourceCache)
            GameResourceCacheDestroy(&m_Cache);
    }
    return m_CacheCreated ? m_Cache.m_ResourceCache : nullptr;
}

void CReserveWorld::DestroyResourceCache()
{
    if (!m_CacheCreated)
        return;
    GameResourceCacheDestroy(&m_Cache);
    m_CacheCreated = false;
}

bool CReserveWorld::Init(const Base::SAppSystemStartup*)
{
    RefreshReserveCount();
    return true;
}

void CReserveWorld::Shutdown()
{
    ReleaseLocation();
    DestroyResourceCache();
    m_OnLoaded = nullptr;
    m_OnFailed = nullptr;
    m_Reserve = -1;
    m_RequestedReserve = -1;
    m_LoadState = E_LOAD_STATE_IDLE;
    m_PendingRequests = 0;
}

void CReserveWorld::Initialize()
{
    RefreshReserveCount();
}

void CReserveWorld::RefreshReserveCount()
{
    // The world configuration lists one climate per reserve; without it the one default reserve stands.
    const CWorldManager* worlds = CWorldManager::Instance;
    if (worlds && worlds->IsLoaded() && worlds->GetClimateCount() > 0)
        m_ReserveCount = i32(worlds->GetClimateCount());
}

std::string CReserveWorld::GetReserveArchive(i32 reserve)
{
    const CWorldManager* worlds = CWorldManager::Instance;
    if (!worlds || !worlds->IsLoaded() || reserve < 0 || u32(reserve) >= worlds->GetClimateCount())
        return std::string();
    const std::string name = worlds->GetReserveName(u32(reserve));
    return name.empty() ? std::string() : ReserveLocationArchivePath(name);
}

const std::vector<boost::shared_ptr<CGameObject>>& CReserveWorld::GetObjects() const
{
    return m_Location ? m_Location->GetObjectContainer() : s_NoObjects;
}

bool CReserveWorld::LoadReserve(i32 reserve, TReserveCallback on_loaded, TReserveCallback on_failed)
{
    RefreshReserveCount();
    if (reserve < 0 || reserve >= m_ReserveCount)
    {
        VD_LOG_ERROR("ReserveWorld", "Trying to switch to an invalid reserve.");
        if (on_failed)
            on_failed(reserve);
        return false;
    }
    m_RequestedReserve = reserve;
    m_OnLoaded = std::move(on_loaded);
    m_OnFailed = std::move(on_failed);
    m_LoadState = E_LOAD_STATE_REQUESTED;
    return true;
}

void CReserveWorld::BeginSwitch()
{
    if (m_LoadState == E_LOAD_STATE_REQUESTED || m_LoadState == E_LOAD_STATE_UNLOADING)
        m_LoadState = E_LOAD_STATE_SWITCHING;
}

void CReserveWorld::BeginUnload()
{
    if (m_LoadState == E_LOAD_STATE_REQUESTED)
        m_LoadState = E_LOAD_STATE_UNLOADING;
}

void CReserveWorld::UpdateReserveResources(const SGameUpdateInfo&)
{
    switch (m_LoadState)
    {
    case E_LOAD_STATE_REQUESTED:
    case E_LOAD_STATE_UNLOADING:
    case E_LOAD_STATE_SWITCHING:
        // The previous reserve's location goes first; the new one starts once nothing is left of it.
        if (UnloadLocation())
            StartLocation();
        break;
    case E_LOAD_STATE_LOADING:
    {
        PumpDataRoad();
        if (!m_Location)
        {
            FinishLoad();
            break;
        }
        m_LoadContext.m_World = IGameWorld::Instance;
        m_LoadContext.m_CallerName = "CReserveWorld";
        m_Location->UpdateLoading(&m_LoadContext);
        const CResourceLoader* loader = m_Location->GetResourceLoader();
        m_PendingRequests = loader && loader->m_Total > loader->m_Created ? u32(loader->m_Total - loader->m_Created) : 0;
        const u32 state = m_Location->GetLoadState();
        if (state == CResourceContainer::ELoaderDone)
            VD_LOG_ERROR("ReserveWorld", "The location archive '%s' holds nothing; the reserve has no objects.",
                         m_Location->GetName().c_str());
        if (state == CResourceContainer::ELoaded || state == CResourceContainer::ELoaderDone)
            FinishLoad();
        break;
    }
    default:
        break;
    }
}

void CReserveWorld::StartLocation()
{
    m_LoadState = E_LOAD_STATE_LOADING;
    const std::string archive = GetReserveArchive(m_RequestedReserve);
    // Without the loader manager, the streamer or a known archive there is nothing to stream: the
    // reserve is current at once.
    if (archive.empty() || !CResourceLoaderManager::Instance() || !StreamerGetInstance())
    {
        FinishLoad();
        return;
    }
    // A missing or empty archive is told here rather than by the loader's error path.
    SVfs* vfs = CResourceLoaderManager::Instance()->GetVfs();
    u64 size = 0;
    if (vfs && (VfsGetFileSize(vfs, archive.c_str(), &size) != E_VFS_ERROR_OK || size == 0))
    {
        VD_LOG_ERROR("ReserveWorld", "The reserve's location archive '%s' cannot be read; the reserve has no objects.",
                     archive.c_str());
        FinishLoad();
        return;
    }
    SResourceCache* cache = ResourceCache();
    if (!cache)
    {
        VD_LOG_ERROR("ReserveWorld", "No resource cache for the reserve's location '%s'; the reserve has no objects.",
                     archive.c_str());
        FinishLoad();
        return;
    }
    m_Location = std::make_unique<CLocation>(archive.c_str(), u64(m_RequestedReserve), &m_ContainerHooks);
    m_Location->StartLoading(archive.c_str(), cache, 0, 0);
    m_PendingRequests = 1;
}

bool CReserveWorld::UnloadLocation()
{
    if (!m_Location)
        return true;
    const u32 state = m_Location->GetLoadState();
    if (state != CResourceContainer::EUnloading && state != CResourceContainer::EUnloaded)
        m_Location->StopLoading();
    if (m_Location->GetLoadState() == CResourceContainer::EUnloading)
        m_Location->UpdateUnloading(CResourceContainer::UNLOAD_BUDGET_US);
    if (m_Location->GetLoadState() != CResourceContainer::EUnloaded)
        return false;
    m_Location.reset();
    return true;
}

void CReserveWorld::ReleaseLocation()
{
    if (!m_Location)
        return;
    m_Location->StopLoading(); // cancels the stream and waits for the worker job
    for (u32 i = 0; i < SHUTDOWN_STREAMER_UPDATES && m_Location->GetResourceLoader() &&
                    m_Location->GetResourceLoader()->HasStreamRequest();
         ++i)
        GameSystemPumpStreamer(LOAD_STREAMER_BUDGET_US);
    m_Location.reset();
}

void CReserveWorld::FinishLoad()
{
    m_Reserve = m_RequestedReserve;
    m_LoadState = E_LOAD_STATE_LOADED;
    m_PendingRequests = 0;
    m_OnFailed = nullptr;
    if (TReserveCallback done = std::move(m_OnLoaded))
        done(m_Reserve);
}

void CReserveWorld::UpdateLocations() {}

void CReserveWorld::UpdatePreSim(const SGameUpdateInfo&) {}

void CReserveWorld::UpdateAsync(f32, const CMatrix4f&) {}

void CReserveWorld::UpdateRender(f32, f32) {}

void ReserveWorldRegisterSystem()
{
    GameSystemSetCreatorFactory("CReserveWorld", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CReserveWorld>(name);
    });
}
