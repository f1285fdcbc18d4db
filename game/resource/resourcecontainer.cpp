// Resource containers and locations: loading, post-loading in slices, all-loaded notification and
// unloading in slices.
#include "game/resource/resourcecontainer.h"

#include "components/physics/physicssystem.h"
#include "game/resource/resourceloader.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profilezone.h"

namespace
{
u64 ElapsedMicroseconds(u64 start)
{
    return (TimerGetTicks() - start) / (TIMER_FREQUENCY / 1000000);
}
} // namespace

CResourceContainer::CResourceContainer(const char* name, u64 value) : m_Name(name ? name : ""), m_Value(value)
{
}

CResourceContainer::~CResourceContainer()
{
    if (m_ResourceLoader && m_ResourceLoader->HasStreamRequest())
        VD_LOG_ERROR("DEFAULT", "We should not delete location befor we get a callback!");
    CResourceContainer::ReleaseObjects();
}

bool CResourceContainer::StartLoading(const char* name, SResourceCache* cache, u32 budget_us, i16 priority)
{
    MemoryScopePush(25);
    VD_ASSERT(!m_ResourceLoader);
    delete m_ResourceLoader;
    m_ResourceLoader = new CResourceLoader(this);
    SResourceCache* rc = cache;
    VD_ASSERT(rc != NULL);
    m_ResourceLoader->SetResourceCache(rc);
    if (budget_us)
        m_ResourceLoader->SetBudget(budget_us);
    m_ResourceLoader->SetStreamPriority(priority);
    if (name && *name)
        m_ResourceLoader->StartStreaming(name);
    m_LoadState = ELoading;
    MemoryScopePop();
    return true;
}

void CResourceContainer::StopLoading()
{
    if (m_LoadState == ELoading && m_ResourceLoader)
        m_ResourceLoader->StopLoading();
    m_LoadState = EUnloading;
}

void CResourceContainer::ReleaseObjects()
{
    VD_PROFILE_SCOPE("CResourceContainer::ReleaseObjects");
    m_ObjectContainer.clear();
    m_PostLoadIter = 0;
    m_Occluders.clear();
    delete m_ResourceLoader;
    m_ResourceLoader = nullptr;
    m_ModelCollection.clear();
}

void CResourceContainer::UpdateLoading(SSetPropertiesContext* context)
{
    VD_PROFILE_SCOPE("CResourceContainer::UpdateLoading");
    switch (m_LoadState)
    {
    case ELoading:
        if (m_ResourceLoader && m_ResourceLoader->IsFinished())
        {
            m_ResourceLoader->ClearFinished();
            m_LoadState = ELoaded;
            VD_ASSERT_MSG(false, "Error loading resource! Skpping this.");
        }
        break;
    case EPostLoading:
        PostLoading(context);
        break;
    case EAllPostLoaded:
        AllObjectsLoaded();
        break;
    case EUnloading:
        UpdateUnloading(UNLOAD_BUDGET_US);
        break;
    default:
        break;
    }
}

void CResourceContainer::BeginPostLoad()
{
    VD_ASSERT(m_LoadState != EUnloaded && m_LoadState != EUnloading);
    if (m_LoadState == EPostLoading)
        VD_ASSERT_TEXT(m_PostLoadIter == 0, "m_PostLoadIter == m_ObjectContainer.GetObjects().begin()");
    m_PostLoadIter = 0;
    m_LoadState = EPostLoading;
}

void CResourceContainer::PostLoading(SSetPropertiesContext* context)
{
    VD_PROFILE_SCOPE("CResourceContainer::PostLoading");
    if (m_PostLoadIter >= m_ObjectContainer.size())
    {
        m_LoadState = EAllPostLoaded;
        return;
    }
    const u64 start = TimerGetTicks();
    while (m_PostLoadIter < m_ObjectContainer.size())
    {
        const boost::shared_ptr<CGameObject>& object = m_ObjectContainer[m_PostLoadIter];
        // An object whose parent lives is post-loaded by that parent.
        if (object && !object->GetParent())
            object->PostLoad(context);
        ++m_PostLoadIter;
        if (ElapsedMicroseconds(start) >= POST_LOAD_SLICE_US)
            return;
        if (m_PostLoadIter >= m_ObjectContainer.size())
            m_LoadState = EAllPostLoaded;
    }
}

void CResourceContainer::AllObjectsLoaded()
{
    VD_PROFILE_SCOPE("CResourceContainer::AllObjectsLoaded");
    MemoryScopePush(25);
    for (const boost::shared_ptr<CGameObject>& object : m_ObjectContainer)
    {
        if (!object)
            continue;
        object->NotifyAllLoaded();
        if (!object->IsHierarchyFlagSet())
            object->RefreshUpdateRegistration();
    }
    m_LoadState = ELoaded;
    if (m_ResourceLoader)
        m_ResourceLoader->StopLoading();
    MemoryScopePop();
}

void CResourceContainer::UpdateUnloading(u64 budget_us)
{
    MemoryScopePush(25);
    VD_PROFILE_SCOPE("CResourceContainer_UpdateUnloading");
    if (m_ResourceLoader && m_ResourceLoader->GetHandler() &&
        m_ResourceLoader->GetHandler()->GetState() == CResourceLoaderRuntimeContainerHandler::E_JOB_RUNNING)
    {
        MemoryScopePop();
        return; // the worker still creates objects into the list
    }
    const u64 start = TimerGetTicks();
    while (!m_ObjectContainer.empty() && ElapsedMicroseconds(start) < budget_us)
    {
        CProfilerZone zone(__FILE__, __LINE__, "Game object.");
        m_ObjectContainer.pop_back();
    }
    if (m_ObjectContainer.empty() && (!m_ResourceLoader || !m_ResourceLoader->HasStreamRequest()))
        m_LoadState = EUnloaded;
    MemoryScopePop();
}

void CResourceContainer::OnLoaderDone()
{
    m_LoadState = ELoaderDone;
}

void CResourceContainer::CreateStaticCollision(const std::string&, const u8*, u32)
{
}

void CResourceContainer::CreateModelCollection(const u8*, u64, const char*)
{
}

std::unique_ptr<IRuntimeContainerObjectLoader> CResourceContainer::CreateObjectLoader(const char*)
{
    return nullptr;
}

void CResourceContainer::CreateOccluderHandler(const u8* records, u32 count)
{
    VD_ASSERT_TEXT(m_Occluders.empty(), "m_OccluderHandler == 0x0");
    m_Occluders.assign(records, records + u64(count) * 76);
}

// ---- CLocation -------------------------------------------------------------------------------------

CLocation::CLocation(const char* name, u64 identifier, IResourceContainerWorld* world, bool background_deletion)
    : CResourceContainer(name, 0), m_Identifier(identifier), m_World(world), m_BackgroundDeletion(background_deletion)
{
    m_Bounds.SetEmpty();
}

CLocation::~CLocation()
{
    CLocation::ReleaseObjects();
}

void CLocation::StopLoading()
{
    CResourceContainer::StopLoading();
    // Every body this location created leaves the world, also those no object refers to any more.
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    if (physics && m_Bounds.IsValid())
    {
        CPhysicsWorldWriteMark mark;
        // Bodies live in the physics world's space, which is centred on play.
        const CVector3f centre = physics->GetWorldCentre();
        const CAabb box(m_Bounds.m_Min - centre, m_Bounds.m_Max - centre);
        LocationRemoveBodies(physics->GetWorld(), u64(reinterpret_cast<uintptr_t>(this)), box);
    }
}

void CLocation::ReleaseObjects()
{
    CResourceContainer::ReleaseObjects();
    m_StaticCollision.clear();
}

void CLocation::UpdateUnloading(u64 budget_us)
{
    CResourceContainer::UpdateUnloading(budget_us);
    if (m_LoadState == EUnloaded && m_BackgroundDeletion && m_World && m_World->HasBackgroundWork())
        m_LoadState = EUnloading; // objects are still being deleted in the background
}

void CLocation::OnLoaderDone()
{
    CResourceContainer::OnLoaderDone();
}

void CLocation::CreateStaticCollision(const std::string&, const u8* data, u32 size)
{
    m_StaticCollision.assign(data, data + size);
}

void CLocation::CreateModelCollection(const u8* data, u64 size, const char*)
{
    VD_ASSERT_TEXT(m_ModelCollection.empty(), "m_ModelCollection == 0x0");
    m_ModelCollection.assign(data, data + size);
}

std::unique_ptr<IRuntimeContainerObjectLoader> CLocation::CreateObjectLoader(const char* name)
{
    if (!m_World)
        return nullptr;
    return m_World->CreateObjectLoader(&m_ObjectContainer, &m_Identifier, name);
}
