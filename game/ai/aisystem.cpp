// The AI system.
#include "game/ai/aisystem.h"

#include <algorithm>
#include <cstring>

#include "components/console/debugmenu.h"
#include "components/filesystem/fssetup.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/ai/actiontokenmanager.h"
#include "game/ai/aiobjectentity.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/vfs.h"
#include "libs/profile/profiler.h"

namespace
{
// Debug options of the AI; the systems that read them join as they are built.
CStaticDebugMenuBool s_DrawMeshAroundPlayer("Dev|Character|AI|NavMesh|Draw Mesh Around Player", false);
CStaticDebugMenuBool s_ShowHavokAiPerformance("Dev|Character|AI|Pathfinding|Show havok AI performance", false);
CStaticDebugMenuBool s_DrawAllContextActions("Dev|Character|AI|Draw All Context Actions", false);
CStaticDebugMenuBool s_DumpGlobalBlackboard("Dev|Character|AI|Dump Global Blackboard", false);
CStaticDebugMenuBool s_ShowEntityCounts("Dev|Character|AI|Show AI Entity Counts", false);
CStaticDebugMenuBool s_TimeSliceBt("Dev|Character|AI|Time Slice BT", true);

constexpr u64 MAX_SETTINGS_FILE_SIZE = 16u << 20;

u64 RealTimeMs()
{
    return TimerGetTicks() * 1000ull / TimerGetFrequency();
}
} // namespace

CBehaviorTreeDispatcher::CBehaviorTreeDispatcher(SAiEntityRegistry* registry) : m_Registry(registry)
{
    memset(m_InMessages, 0, sizeof(m_InMessages));
    memset(m_OutMessages, 0, sizeof(m_OutMessages));
    memset(m_Area, 0, sizeof(m_Area));
}

CAISystemKZT::CAISystemKZT() : m_JobClock(&RealTimeMs) {}

CAISystemKZT::~CAISystemKZT()
{
    Shutdown();
}

bool CAISystemKZT::Init(const Base::SAppSystemStartup*)
{
    AiEntityRegistryCreate(&m_Registry, AI_ENTITY_REGISTRY_CAPACITY);
    m_Dispatcher = new CBehaviorTreeDispatcher(&m_Registry);
    CAiObjectEntity::SetRegistry(&m_Registry);
    m_Tokens = new CActionTokenManager();
    CActionTokenManager::Instance = m_Tokens;
    m_JobMutex = new CMutex();

    SVfs* vfs = GetVfs();
    u64 size = 0;
    if (!vfs || VfsGetFileSize(vfs, AI_SYSTEM_SETTINGS_PATH, &size) != E_VFS_ERROR_OK)
    {
        VD_LOG_ERROR("AI", "Cannot open AI settings file '%s'", AI_SYSTEM_SETTINGS_PATH);
        return false;
    }
    if (size != 0)
    {
        if (size > MAX_SETTINGS_FILE_SIZE)
        {
            VD_LOG_ERROR("AI", "Invalid AI settings file '%s'", AI_SYSTEM_SETTINGS_PATH);
            return true;
        }
        std::vector<u8> bytes(size);
        u64 read = 0;
        if (VfsReadFile(vfs, AI_SYSTEM_SETTINGS_PATH, 0, bytes.data(), size, &read) != E_VFS_ERROR_OK || read != size)
            VD_LOG_ERROR("AI", "Failed to read AI settings file '%s'", AI_SYSTEM_SETTINGS_PATH);
        else
            ApplySettingsBytes(bytes.data(), size, AI_SYSTEM_SETTINGS_PATH);
    }
    return true;
}

bool CAISystemKZT::ApplySettingsBytes(const u8* data, u64 size, const char* path)
{
    std::unique_ptr<CAiGlobalsFile> settings = CAiGlobalsFile::Read(data, size, path);
    if (!settings)
        return false;
    m_Settings = std::move(settings);
    m_SettingsNameHash = HashString(path);
    return true;
}

bool CAISystemKZT::PostInit()
{
    if (m_Tokens)
        m_Tokens->Setup(GetSettings());
    return true;
}

void CAISystemKZT::Shutdown()
{
    // Entities still registered after this find no registry and do nothing when they leave.
    if (CAiObjectEntity::GetRegistry() == &m_Registry)
        CAiObjectEntity::SetRegistry(nullptr);
    delete m_Dispatcher;
    m_Dispatcher = nullptr;
    if (m_Tokens)
    {
        if (CActionTokenManager::Instance == m_Tokens)
            CActionTokenManager::Instance = nullptr;
        m_Tokens->Shutdown();
        delete m_Tokens;
        m_Tokens = nullptr;
    }
    AiEntityRegistryDestroy(&m_Registry);
    m_Settings.reset();
    m_Jobs.clear();
    delete m_JobMutex;
    m_JobMutex = nullptr;
}

void CAISystemKZT::AddAsyncJob(IAIAsyncJob* job)
{
    if (!m_JobMutex)
        return;
    CScopedMutexLock lock(*m_JobMutex);
    if (std::find(m_Jobs.begin(), m_Jobs.end(), job) == m_Jobs.end())
        m_Jobs.push_back(job);
}

void CAISystemKZT::RemoveAsyncJob(IAIAsyncJob* job)
{
    if (!m_JobMutex)
        return;
    CScopedMutexLock lock(*m_JobMutex);
    const auto at = std::find(m_Jobs.begin(), m_Jobs.end(), job);
    if (at != m_Jobs.end())
        m_Jobs.erase(at);
}

void CAISystemKZT::Update(f32 dt)
{
    VD_PROFILE_SCOPE("CAISystemKZT_Update");
    if (m_Tokens)
        m_Tokens->Update(dt);
    if (!m_JobMutex)
        return;
    CScopedMutexLock lock(*m_JobMutex);
    const u64 start = m_JobClock();
    std::vector<IAIAsyncJob*> kept;
    while (!m_Jobs.empty())
    {
        IAIAsyncJob* job = m_Jobs.front();
        m_Jobs.pop_front();
        if (!job->Run(dt))
            kept.push_back(job);
        if (m_JobClock() - start >= 2)
            break;
    }
    for (IAIAsyncJob* job : kept)
        m_Jobs.push_back(job);
}

u32 CAISystemKZT::GetAwarenessLifespan(u32 event_type) const
{
    // Event types 0..12 skip ReactToAwareness (member 8 of the lifespans after Cover and Vision).
    static const u8 s_Member[13] = {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
    const SAiGlobals* settings = GetSettings();
    return settings && event_type < 13 ? settings->m_Perception.m_Lifespans[s_Member[event_type]] : 0;
}

f32 CAISystemKZT::GetAwarenessRange(u32 event_type) const
{
    static const u8 s_Member[13] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13};
    const SAiGlobals* settings = GetSettings();
    return settings && event_type < 13 ? settings->m_Perception.m_EventRanges[s_Member[event_type]] : 0.0f;
}

void AiRegisterSystem()
{
    GameSystemSetCreatorFactory("CAISystemKZT", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CAISystemKZT>(name);
    });
}
