// The location object loader and the game world's container hooks.
#include "game/resource/gameworldloaderrc.h"

#include "game/gameobject/gameobjectfactory.h"
#include "libs/corelibs/base/log.h"

CGameWorldLoaderRC::CGameWorldLoaderRC(std::vector<boost::shared_ptr<CGameObject>>* objects, const u64* location_id,
                                       const char* name)
    : m_Objects(objects), m_Name(name ? name : "")
{
    if (location_id)
    {
        m_LocationId = *location_id;
        m_HasLocationId = true;
    }
    m_Context.m_CallerName = m_Name.c_str();
}

u32 CGameWorldLoaderRC::Open(const u8* data, u64 size)
{
    m_Open = false;
    // The tables are read in place: the block must be 4-byte aligned and wholly valid first.
    if (!data || (reinterpret_cast<uintptr_t>(data) & 3) != 0 || RuntimeContainerValidate(data, size) != 0)
    {
        VD_LOG_ERROR("GAMERESOURCE", "Location '%s' holds no valid runtime container; it creates no objects.",
                     m_Name.c_str());
        return 0;
    }
    m_Root = SRuntimeContainerInstance::Root(data);
    m_Open = m_Root.IsValid();
    return m_Open ? m_Root.GetChildCount() : 0;
}

void CGameWorldLoaderRC::OnLoaded(u32 child, const std::atomic<bool>& cancel)
{
    if (!m_Open || cancel.load() || child >= m_Root.GetChildCount())
        return;
    CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    if (!factory)
        return;
    boost::shared_ptr<CGameObject> object = factory->CreateFromContainer(m_Root.GetChild(child), &m_Context);
    if (!object)
        return;
    if (m_Objects)
        m_Objects->push_back(object);
    ++m_CreatedCount;
}

void CGameWorldLoaderRC::OnAllLoaded(u32)
{
    m_Done = true;
}

std::unique_ptr<IRuntimeContainerObjectLoader>
CGameWorldContainerHooks::CreateObjectLoader(std::vector<boost::shared_ptr<CGameObject>>* objects,
                                             const u64* location_id, const char* name)
{
    return std::make_unique<CGameWorldLoaderRC>(objects, location_id, name);
}

bool CGameWorldContainerHooks::HasBackgroundWork() const
{
    const CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    return factory && factory->HasPendingBackgroundWork();
}
