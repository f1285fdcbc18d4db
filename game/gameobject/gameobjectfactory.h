// The game-object factory: creators registered under hashed class names, creation from runtime
// containers (with children), and the destroyer path that decides when and where an object is deleted.
#pragma once

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <vector>

#include "game/gameobject/gameobject.h"
#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/lock.h"

/// Makes objects of one class. Owned by the factory once registered.
class IGameObjectCreator
{
public:
    virtual ~IGameObjectCreator() {}
    /// A new object in `out`, shared with the game-object destroyer; `out` stays empty on failure.
    virtual void Create(boost::shared_ptr<CGameObject>& out) = 0;
    /// sizeof the created class.
    virtual u32 GetObjectSize() const = 0;
};

/// Hands a game object whose last shared owner has gone to the factory (or deletes it at once when
/// no factory exists). Any thread.
void GameObjectDestroy(CGameObject* object);
/// Gives a newly shared object its self reference and counts it as live; creators call it.
void GameObjectAttachCreated(const boost::shared_ptr<CGameObject>& object);
/// The thread the factory was made on (the main thread), or 0 without a factory.
u32 GameObjectGetMainThreadId();

template <class T>
class CGameObjectCreator : public IGameObjectCreator
{
public:
    /// The shared-pointer deleter of created objects: holds nothing, hands the object to the factory.
    struct SGameObjectDestroyer
    {
        void operator()(CGameObject* object) const { GameObjectDestroy(object); }
    };

    void Create(boost::shared_ptr<CGameObject>& out) override
    {
        // The shared pointer addresses the CGameObject part, wherever it lies in T.
        out = boost::shared_ptr<CGameObject>(static_cast<CGameObject*>(new T()), SGameObjectDestroyer());
        GameObjectAttachCreated(out);
    }
    u32 GetObjectSize() const override { return u32(sizeof(T)); }
};

class CGameObjectFactory
{
public:
    /// Becomes the process's factory; the calling thread is the main thread.
    CGameObjectFactory();
    /// Deletes every queued object, reports objects that are still alive, frees the creators.
    ~CGameObjectFactory();
    CGameObjectFactory(const CGameObjectFactory&) = delete;
    CGameObjectFactory& operator=(const CGameObjectFactory&) = delete;

    /// The process's factory, or null.
    static CGameObjectFactory* GetInstance();

    // ---- Creators ------------------------------------------------------------------------------------

    /// Stores the creator (taking ownership) under the class-name hash. A hash already present logs
    /// "Game object creator for '%s' could not be added to factory because of duplication or hash
    /// collision.", keeps the first creator, frees this one and returns false. `class_name` (may be
    /// null) names the class in messages.
    bool Register(u32 class_hash, IGameObjectCreator* creator, const char* class_name = nullptr);
    /// Register under HashString (class_name).
    bool AddCreator(const char* class_name, IGameObjectCreator* creator);
    /// Registers CGameObjectCreator<T> under T's class name and makes T's type id exist.
    template <class T>
    bool RegisterClass()
    {
        T::StaticTypeId();
        const SClassName& name = T::StaticClassName();
        return Register(name.m_Hash, new CGameObjectCreator<T>(), name.m_Name);
    }
    /// The creator of a class, or null.
    IGameObjectCreator* FindCreator(u32 class_hash) const;
    /// The class name given at registration, or null.
    const char* FindClassName(u32 class_hash) const;

    // ---- Creation ------------------------------------------------------------------------------------

    /// A new object of the class; empty (and an error line) when no creator has the hash.
    boost::shared_ptr<CGameObject> Create(u32 class_hash);
    /// The class of a container: its "_class_hash" (integer, or a text that is hashed), else its
    /// "_class" text hashed. False when it names none.
    static bool GetContainerClassHash(const SRuntimeContainerInstance& container, u32& class_hash);
    /// Creates the object the container names, gives it its properties (SetProperties, then, for an
    /// object that defers them, SetPropertiesDeferred), then creates the child containers' objects the
    /// same way and adds them as children in container order. Child containers whose class has no
    /// creator are data records for the object itself and are passed over. Empty on failure.
    boost::shared_ptr<CGameObject> CreateFromContainer(const SRuntimeContainerInstance& container,
                                                       SSetPropertiesContext* context);

    // ---- Destruction ---------------------------------------------------------------------------------

    /// Called by the destroyer with an object whose last owner has gone. Marks it being deleted, then:
    /// a class that deletes in the background joins the background queue; a call off the main thread
    /// joins the cross-thread queue; on the main thread during an update pass it is deferred to the end
    /// of the pass; otherwise it is deleted at once. Any thread.
    void DestroyObject(CGameObject* object);
    /// Set by the update pass around its work; clearing it deletes every object deferred meanwhile.
    /// Main thread.
    void SetUpdateInProgress(bool in_progress);
    bool IsUpdateInProgress() const { return m_UpdateInProgress; }
    /// Deletes the background queue (Destruct first where not done yet) and, on the main thread, the
    /// cross-thread queue.
    void DeleteQueuedBackgroundObjects();
    /// Deletes queued objects until every queue is empty and no deletion pass runs. Main thread.
    void Flush();
    /// True while a deletion queue holds objects or a deletion pass runs.
    bool HasPendingDeletions() const;
    bool HasPendingBackgroundWork() const { return HasPendingDeletions(); }
    /// Objects made by creators that have not been deleted yet.
    static i32 GetLiveObjectCount();

private:
    struct SCreatorEntry
    {
        IGameObjectCreator* m_Creator;
        const char* m_Name;
    };

    void DeleteNow(CGameObject* object);
    void DeleteDeferredObjects();
    boost::shared_ptr<CGameObject> CreateFromContainer(const SRuntimeContainerInstance& container,
                                                       SSetPropertiesContext* context, bool is_child);

    THashTable<u32, SCreatorEntry, u16> m_Creators;
    u32 m_MainThreadId = 0;
    bool m_UpdateInProgress = false;
    std::vector<CGameObject*> m_DeletionQueue; // main thread only
    mutable CMutex m_BackgroundMutex;
    std::vector<CGameObject*> m_BackgroundQueue;
    mutable CMutex m_CrossThreadMutex;
    std::vector<CGameObject*> m_CrossThreadQueue;
    std::atomic<i32> m_DeletionPasses{0};
};
