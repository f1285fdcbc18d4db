// The game-object factory: creator table, creation from containers, and deletion by thread and phase
// (at once, deferred to the end of the update pass, cross-thread or background queues).
#include "game/gameobject/gameobjectfactory.h"

#include <cstdio>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"

namespace
{
std::atomic<CGameObjectFactory*> g_Factory{nullptr};
std::atomic<u32> g_MainThreadId{0};
std::atomic<i32> g_LiveObjects{0};

const u32 HASH_CLASS_HASH = HashString("_class_hash");
const u32 HASH_CLASS = HashString("_class");
constexpr u32 CREATOR_TABLE_BUCKETS = 1024;
constexpr u32 CREATOR_TABLE_CAPACITY = 512;
constexpr u32 EMPTY_NAME_HASH = 0xDEADBEEF;

// The name of a class for messages: "(empty)" for the empty name's hash, the registered or given
// name, else the hash in hexadecimal.
const char* ClassText(u32 class_hash, const char* name, char* buffer, size_t size)
{
    if (class_hash == EMPTY_NAME_HASH)
        return "(empty)";
    if (name && name[0])
        return name;
    std::snprintf(buffer, size, "0x%08x", class_hash);
    return buffer;
}
} // namespace

void GameObjectDestroy(CGameObject* object)
{
    if (!object)
        return;
    if (CGameObjectFactory* factory = g_Factory.load())
    {
        factory->DestroyObject(object);
        return;
    }
    // Without a factory (after shutdown) there is no queue to wait in.
    object->MarkBeingDeleted();
    delete object;
    --g_LiveObjects;
}

void GameObjectAttachCreated(const boost::shared_ptr<CGameObject>& object)
{
    if (!object)
        return;
    object->SetWeakThis(object);
    ++g_LiveObjects;
}

u32 GameObjectGetMainThreadId()
{
    return g_MainThreadId.load();
}

CGameObjectFactory::CGameObjectFactory() : m_Creators(CREATOR_TABLE_BUCKETS, CREATOR_TABLE_CAPACITY)
{
    m_MainThreadId = ThreadGetCurrentID();
    CGameObjectFactory* expected = nullptr;
    bool first = g_Factory.compare_exchange_strong(expected, this);
    VD_ASSERT_MSG(first, "Only one game-object factory may exist at a time.");
    if (first)
        g_MainThreadId = m_MainThreadId;
}

CGameObjectFactory::~CGameObjectFactory()
{
    m_UpdateInProgress = false;
    Flush();
    i32 live = g_LiveObjects.load();
    if (live > 0)
        VD_LOG_ERROR("GAMEOBJECT", "%d game objects are still alive when the game-object factory is destroyed.",
                     live);
    VD_ASSERT(live <= 0);
    for (u64 it = m_Creators.GetFirst(); m_Creators.IsValid(it); it = m_Creators.GetNext(it))
        delete m_Creators.GetValue(it)->m_Creator;
    CGameObjectFactory* self = this;
    if (g_Factory.compare_exchange_strong(self, nullptr))
        g_MainThreadId = 0;
}

CGameObjectFactory* CGameObjectFactory::GetInstance()
{
    return g_Factory.load();
}

// ---- Creators ----------------------------------------------------------------------------------------------

bool CGameObjectFactory::Register(u32 class_hash, IGameObjectCreator* creator, const char* class_name)
{
    if (!creator)
        return false;
    if (m_Creators.Find(class_hash))
    {
        char buffer[16];
        VD_LOG_ERROR("DEFAULT",
                     "Game object creator for '%s' could not be added to factory because of duplication or hash "
                     "collision.",
                     ClassText(class_hash, class_name, buffer, sizeof(buffer)));
        delete creator;
        return false;
    }
    if (!m_Creators.Insert(class_hash, SCreatorEntry{creator, class_name}))
    {
        delete creator;
        return false;
    }
    return true;
}

bool CGameObjectFactory::AddCreator(const char* class_name, IGameObjectCreator* creator)
{
    return Register(HashString(class_name ? class_name : ""), creator, class_name);
}

IGameObjectCreator* CGameObjectFactory::FindCreator(u32 class_hash) const
{
    const SCreatorEntry* entry = m_Creators.Find(class_hash);
    return entry ? entry->m_Creator : nullptr;
}

const char* CGameObjectFactory::FindClassName(u32 class_hash) const
{
    const SCreatorEntry* entry = m_Creators.Find(class_hash);
    return entry ? entry->m_Name : nullptr;
}

// ---- Creation ----------------------------------------------------------------------------------------------

boost::shared_ptr<CGameObject> CGameObjectFactory::Create(u32 class_hash)
{
    boost::shared_ptr<CGameObject> object;
    IGameObjectCreator* creator = FindCreator(class_hash);
    if (!creator)
    {
        char buffer[16];
        VD_LOG_ERROR("GAMEOBJECT", "Game object factory has no creator for class '%s'.",
                     ClassText(class_hash, nullptr, buffer, sizeof(buffer)));
        return object;
    }
    creator->Create(object);
    if (!object)
    {
        char buffer[16];
        VD_LOG_ERROR("GAMEOBJECT", "Game object creator for '%s' failed to create an object.",
                     ClassText(class_hash, FindClassName(class_hash), buffer, sizeof(buffer)));
    }
    return object;
}

bool CGameObjectFactory::GetContainerClassHash(const SRuntimeContainerInstance& container, u32& class_hash)
{
    SRuntimeContainerProperty hash = container.FindProperty(HASH_CLASS_HASH);
    if (hash.GetType() == NVariant::T_VARIANT_INTEGER)
    {
        class_hash = u32(hash.GetInt());
        return true;
    }
    if (hash.GetType() == NVariant::T_VARIANT_STRING && hash.GetString())
    {
        class_hash = HashString(hash.GetString());
        return true;
    }
    SRuntimeContainerProperty name = container.FindProperty(HASH_CLASS);
    if (name.GetType() == NVariant::T_VARIANT_STRING && name.GetString())
    {
        class_hash = HashString(name.GetString());
        return true;
    }
    return false;
}

boost::shared_ptr<CGameObject> CGameObjectFactory::CreateFromContainer(const SRuntimeContainerInstance& container,
                                                                       SSetPropertiesContext* context)
{
    return CreateFromContainer(container, context, false);
}

boost::shared_ptr<CGameObject> CGameObjectFactory::CreateFromContainer(const SRuntimeContainerInstance& container,
                                                                       SSetPropertiesContext* context, bool is_child)
{
    u32 class_hash = 0;
    if (!GetContainerClassHash(container, class_hash))
    {
        if (!is_child)
            VD_LOG_ERROR("GAMEOBJECT", "Game object is missing _class_hash property");
        return boost::shared_ptr<CGameObject>();
    }
    if (is_child && !FindCreator(class_hash))
        return boost::shared_ptr<CGameObject>();

    boost::shared_ptr<CGameObject> object = Create(class_hash);
    if (!object)
        return object;

    object->SetProperties(container, context);
    if (object->DoesSetPropertiesDeferred())
    {
        object->SetPropertiesDeferred();
        object->ReleaseDeferredProperties();
    }

    for (u32 i = 0, count = container.GetChildCount(); i < count; ++i)
    {
        boost::shared_ptr<CGameObject> child = CreateFromContainer(container.GetChild(i), context, true);
        if (child)
            object->AddChild(child);
    }
    return object;
}

// ---- Destruction -------------------------------------------------------------------------------------------

void CGameObjectFactory::DestroyObject(CGameObject* object)
{
    if (!object)
        return;
    if (!object->IsBeingDeleted())
        object->MarkBeingDeleted();

    if (object->DeletesInBackground())
    {
        CScopedMutexLock lock(m_BackgroundMutex);
        m_BackgroundQueue.push_back(object);
        return;
    }
    if (ThreadGetCurrentID() != m_MainThreadId)
    {
        // A release on another thread never runs the destructor inside the release.
        CScopedMutexLock lock(m_CrossThreadMutex);
        m_CrossThreadQueue.push_back(object);
        return;
    }
    if (m_UpdateInProgress)
    {
        m_DeletionQueue.push_back(object);
        return;
    }
    DeleteNow(object);
}

void CGameObjectFactory::DeleteNow(CGameObject* object)
{
    delete object;
    --g_LiveObjects;
}

void CGameObjectFactory::SetUpdateInProgress(bool in_progress)
{
    VD_ASSERT(ThreadGetCurrentID() == m_MainThreadId);
    m_UpdateInProgress = in_progress;
    if (!in_progress)
        DeleteDeferredObjects();
}

void CGameObjectFactory::DeleteDeferredObjects()
{
    ++m_DeletionPasses;
    // Deleting an object releases its children, which may come back to this queue.
    while (!m_DeletionQueue.empty() && !m_UpdateInProgress)
    {
        std::vector<CGameObject*> batch;
        batch.swap(m_DeletionQueue);
        for (CGameObject* object : batch)
            DeleteNow(object);
    }
    --m_DeletionPasses;
}

void CGameObjectFactory::DeleteQueuedBackgroundObjects()
{
    ++m_DeletionPasses;
    std::vector<CGameObject*> batch;
    {
        CScopedMutexLock lock(m_BackgroundMutex);
        batch.swap(m_BackgroundQueue);
    }
    for (CGameObject* object : batch)
    {
        if (!object->IsDestructed())
            object->Destruct();
        DeleteNow(object);
    }

    if (ThreadGetCurrentID() == m_MainThreadId)
    {
        batch.clear();
        {
            CScopedMutexLock lock(m_CrossThreadMutex);
            batch.swap(m_CrossThreadQueue);
        }
        for (CGameObject* object : batch)
        {
            if (m_UpdateInProgress)
                m_DeletionQueue.push_back(object);
            else
                DeleteNow(object);
        }
    }
    --m_DeletionPasses;
}

void CGameObjectFactory::Flush()
{
    VD_ASSERT(ThreadGetCurrentID() == m_MainThreadId);
    for (;;)
    {
        DeleteQueuedBackgroundObjects();
        if (!m_UpdateInProgress)
            DeleteDeferredObjects();
        bool queues_empty;
        {
            CScopedMutexLock background(m_BackgroundMutex);
            CScopedMutexLock cross_thread(m_CrossThreadMutex);
            queues_empty = m_BackgroundQueue.empty() && m_CrossThreadQueue.empty();
        }
        if (queues_empty && (m_UpdateInProgress || m_DeletionQueue.empty()) && m_DeletionPasses.load() == 0)
            break;
        ThreadYield();
    }
}

bool CGameObjectFactory::HasPendingDeletions() const
{
    if (m_DeletionPasses.load() != 0)
        return true;
    {
        CScopedMutexLock lock(m_BackgroundMutex);
        if (!m_BackgroundQueue.empty())
            return true;
    }
    {
        CScopedMutexLock lock(m_CrossThreadMutex);
        if (!m_CrossThreadQueue.empty())
            return true;
    }
    return !m_DeletionQueue.empty();
}

i32 CGameObjectFactory::GetLiveObjectCount()
{
    return g_LiveObjects.load();
}
