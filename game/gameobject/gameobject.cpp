// CGameObject: base operations, ids and their registration, hierarchy walks, property set-up and the
// update-phase registration through the installed update queue.
#include "game/gameobject/gameobject.h"

#include <algorithm>

#include "game/gameobject/gameobjectfactory.h"
#include "game/gameobject/gameobjectmap.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"

namespace
{
IGameObjectUpdateQueue* g_UpdateQueue = nullptr;

const u32 HASH_OBJECT_ID = HashString("_object_id");
const u32 HASH_NAME_HASH = HashString("name_hash");
const u32 HASH_NAME = HashString("name");
const u32 HASH_ENABLED = HashString("enabled");
const u32 HASH_WORLD = HashString("world");

SObjectID AliasKey(const SHash48& alias)
{
    return SObjectID(alias, 0);
}
} // namespace

void GameObjectSetUpdateQueue(IGameObjectUpdateQueue* queue)
{
    g_UpdateQueue = queue;
}

IGameObjectUpdateQueue* GameObjectGetUpdateQueue()
{
    return g_UpdateQueue;
}

CGameObject::CGameObject()
{
    std::fill(m_UpdateHandles, m_UpdateHandles + PrioMaxHandles, UPDATE_HANDLE_INVALID);
}

CGameObject::~CGameObject()
{
    u32 main_thread = GameObjectGetMainThreadId();
    VD_ASSERT((main_thread == 0 || ThreadGetCurrentID() == main_thread) || IsBeingDeleted());
    VD_ASSERT(GetUpdateHandleCount() == 0);
    // Entries left behind would call into freed memory: they are taken out of the queue.
    if (GetUpdateHandleCount() != 0 && g_UpdateQueue)
    {
        for (u32 i = 0, count = GetUpdateHandleCount(); i < count; ++i)
            g_UpdateQueue->RemoveUpdate(m_UpdateHandles[i]);
    }
    if (m_IdRegistered)
        GetGameObjectMap().Unregister(m_ObjectID, this);
    if (m_AliasRegistered)
        GetGameObjectMap().Unregister(AliasKey(m_AliasObjectID), this);
}

// ---- Virtual operations ---------------------------------------------------------------------------------

const SClassName& CGameObject::StaticClassName()
{
    static const SClassName s_ClassName = {HashString("CGameObject"), "CGameObject"};
    return s_ClassName;
}

const SClassName& CGameObject::GetClassName() const
{
    return StaticClassName();
}

void CGameObject::Init(SSetPropertiesContext*)
{
    VD_ASSERT(!IsBeingDeleted());
}

void CGameObject::PostInit()
{
    VD_ASSERT(!IsBeingDeleted());
}

void CGameObject::SetProperties(const SRuntimeContainerInstance& container, SSetPropertiesContext*)
{
    SRuntimeContainerProperty id = container.FindProperty(HASH_OBJECT_ID);
    if (id.GetType() == NVariant::T_VARIANT_OBJECTID && id.GetObjectID())
        SetObjectID(*id.GetObjectID());

    SRuntimeContainerProperty name_hash = container.FindProperty(HASH_NAME_HASH);
    if (name_hash.GetType() == NVariant::T_VARIANT_INTEGER)
    {
        m_NameHash = u32(name_hash.GetInt());
    }
    else
    {
        SRuntimeContainerProperty name = container.FindProperty(HASH_NAME);
        if (name.GetType() == NVariant::T_VARIANT_STRING && name.GetString())
            m_NameHash = HashString(name.GetString());
    }

    if (DoesSetPropertiesDeferred() && container.IsValid())
    {
        m_DeferredProperties.clear();
        if (!WriteRuntimeContainer(m_DeferredProperties, container))
        {
            m_DeferredProperties.clear();
            VD_LOG_ERROR("GAMEOBJECT", "%s could not keep its properties for the deferred step", GetClassNameText());
        }
    }
}

void CGameObject::SetPropertiesDeferred()
{
    VD_ASSERT(!IsBeingDeleted());
    VD_ASSERT(DoesSetPropertiesDeferred());
    VD_ASSERT(!m_DeferredProperties.empty());
    ReleaseDeferredProperties();
}

bool CGameObject::DoesSetPropertiesDeferred() const
{
    return false;
}

void CGameObject::Destruct()
{
    m_Flags |= E_GAMEOBJECT_FLAG_DESTRUCTED;
}

bool CGameObject::DeletesInBackground() const
{
    return false;
}

void CGameObject::UpdateProperty(u32 name_hash, const NVariant& value)
{
    if (name_hash == HASH_ENABLED && value.GetType() == NVariant::T_VARIANT_INTEGER)
        PropagateToChildren(value.Get<i32>() != 0);
    else if (name_hash == HASH_WORLD && value.GetType() == NVariant::T_VARIANT_MAT4x4)
        SetTransform(value.Get<CMatrix4f>());
}

void CGameObject::ReportMissingPhase(const char* phase) const
{
    VD_LOG_ERROR("GAMEOBJECT",
                 "CGameObject::%s from gameobject of type %s. Should never be called if you set up your inheritance "
                 "correctly.",
                 phase, GetClassNameText());
}

void CGameObject::UpdatePreSim(f32)
{
    ReportMissingPhase("UpdatePreSim");
}

void CGameObject::UpdatePostSim(f32)
{
    ReportMissingPhase("UpdatePostSim");
}

void CGameObject::UpdateRender(const SGameObjectUpdateArgs&)
{
    ReportMissingPhase("UpdateRender");
}

u32 CGameObject::GetUpdateFlags() const
{
    return ShouldUpdate() ? (E_UPDATE_POSTSIM | E_UPDATE_RENDER) : 0;
}

i32 CGameObject::GetUpdatePriority() const
{
    return GAMEOBJECT_DEFAULT_UPDATE_PRIORITY;
}

bool CGameObject::ShouldUpdate() const
{
    return true;
}

void CGameObject::SetInitialTransform(const CMatrix4f& world)
{
    SetTransform(world);
}

void CGameObject::SetTransform(const CMatrix4f&)
{
    VD_LOG_ERROR("GAMEOBJECT", "Implement SetTransform() on type %s", GetClassNameText());
}

bool CGameObject::GetTransform(CMatrix4f&) const
{
    return false;
}

const CMatrix4f& CGameObject::GetLocalTransform() const
{
    VD_LOG_ERROR("GAMEOBJECT", "%s may not be a child object as it does not implement GetLocalTransform! [%s]",
                 GetClassNameText(), SObjectIDText(m_ObjectID).m_Text);
    return CMatrix4f::GetIdentity();
}

void CGameObject::SetLocalTransform(const CMatrix4f&)
{
    VD_LOG_ERROR("GAMEOBJECT", "%s may not be a child object as it does not implement SetLocalTransform! [%s]",
                 GetClassNameText(), SObjectIDText(m_ObjectID).m_Text);
}

bool CGameObject::SetObjectID(const SObjectID& id)
{
    if (m_IdRegistered && id == m_ObjectID)
        return true;
    if (m_IdRegistered)
    {
        GetGameObjectMap().Unregister(m_ObjectID, this);
        m_IdRegistered = false;
    }
    m_ObjectID = id;
    if (!id.IsValid())
        return true;
    if (m_WeakThis.expired())
        return false;
    GetGameObjectMap().Register(id, m_WeakThis, this);
    m_IdRegistered = true;
    return true;
}

void CGameObject::PropagateToChildren(bool enable)
{
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i])
            m_Children[i]->PropagateToChildren(enable);
}

void CGameObject::RefreshUpdateRegistration()
{
    if (IsBeingDeleted())
        return;
    m_StateFlags &= u8(~(E_GAMEOBJECT_STATE_HIERARCHY | E_GAMEOBJECT_STATE_UPDATE_REMOVED));
    if (IGameObjectUpdateQueue* queue = g_UpdateQueue)
    {
        u32 flags = GetUpdateFlags();
        i32 priority = GetUpdateBasePriority();
        if (flags & E_UPDATE_PRESIM)
            RegisterPhase(queue, E_UPDATE_PRESIM, priority, E_GAMEOBJECT_FLAG_PRESIM_PARALLEL,
                          E_GAMEOBJECT_FLAG_PRESIM_ANYTIME, m_UpdateFrequency);
        if (flags & E_UPDATE_POSTSIM)
            RegisterPhase(queue, E_UPDATE_POSTSIM, priority + UPDATE_PRIORITY_POSTSIM_OFFSET,
                          E_GAMEOBJECT_FLAG_POSTSIM_PARALLEL, E_GAMEOBJECT_FLAG_POSTSIM_ANYTIME, m_UpdateFrequency);
        if (flags & E_UPDATE_RENDER)
            RegisterRenderUpdate();
    }
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i])
            m_Children[i]->RefreshUpdateRegistration();
}

const char* CGameObject::GetNameText() const
{
    return nullptr;
}

void CGameObject::OnRemoveFade(f32)
{
}

void CGameObject::GetAngularVelocity(f32* out) const
{
    out[0] = out[1] = out[2] = 0.0f;
}

bool CGameObject::GetPointVelocity(const f32*, f32* out) const
{
    out[0] = out[1] = out[2] = 0.0f;
    return false;
}

// ---- Ids ------------------------------------------------------------------------------------------------

bool CGameObject::SetAliasObjectID(const SHash48& alias)
{
    if (m_AliasRegistered && alias == m_AliasObjectID)
        return true;
    if (m_AliasRegistered)
    {
        GetGameObjectMap().Unregister(AliasKey(m_AliasObjectID), this);
        m_AliasRegistered = false;
    }
    m_AliasObjectID = alias;
    if (alias.IsEmpty())
        return true;
    if (m_WeakThis.expired())
        return false;
    GetGameObjectMap().Register(AliasKey(alias), m_WeakThis, this);
    m_AliasRegistered = true;
    return true;
}

boost::weak_ptr<CGameObject> CGameObject::GetReferencedObject() const
{
    if (!m_ReferenceID.IsValid())
        return boost::weak_ptr<CGameObject>();
    return GetGameObjectMap().FindWeak(m_ReferenceID.GetValue());
}

// ---- Hierarchy -------------------------------------------------------------------------------------------

void CGameObject::AddChild(const boost::shared_ptr<CGameObject>& child)
{
    VD_ASSERT(child != nullptr);
    VD_ASSERT(!IsBeingDeleted());
    if (!child || child.get() == this)
        return;
    child->m_Parent = m_WeakThis;
    m_Children.push_back(child);
}

void CGameObject::RemoveChild(const boost::shared_ptr<CGameObject>& child)
{
    VD_VERIFY_OR_RETURN(child != nullptr);
    CGameObject* child_go = child.get();
    if (!child_go->m_Parent.expired())
    {
        bool linked_here = child_go->m_Parent.lock() == m_WeakThis.lock();
        VD_ASSERT(child_go->m_Parent.lock() == m_WeakThis.lock());
        if (!linked_here)
            return;
    }
    auto it = std::find(m_Children.begin(), m_Children.end(), child);
    if (it != m_Children.end())
    {
        m_Children.erase(it);
        child_go->m_Parent.reset();
    }
}

u32 CGameObject::GetHierarchyDepth() const
{
    u32 depth = 0;
    for (boost::shared_ptr<CGameObject> parent = m_Parent.lock(); parent; parent = parent->m_Parent.lock())
        ++depth;
    return depth;
}

boost::shared_ptr<CGameObject> CGameObject::GetRootObject() const
{
    boost::shared_ptr<CGameObject> root = m_WeakThis.lock();
    for (boost::shared_ptr<CGameObject> parent = m_Parent.lock(); parent; parent = parent->m_Parent.lock())
        root = parent;
    return root;
}

bool CGameObject::ForwardToParent(CMatrix4f& world) const
{
    boost::shared_ptr<CGameObject> parent = m_Parent.lock();
    return parent && parent->GetTransform(world);
}

// ---- Set-up passes ----------------------------------------------------------------------------------------

SRuntimeContainerInstance CGameObject::GetDeferredProperties() const
{
    if (m_DeferredProperties.empty())
        return SRuntimeContainerInstance();
    return SRuntimeContainerInstance::Root(m_DeferredProperties.data());
}

void CGameObject::ReleaseDeferredProperties()
{
    std::vector<u8>().swap(m_DeferredProperties);
}

void CGameObject::InitializeHierarchy(SSetPropertiesContext* context)
{
    VD_ASSERT(!IsBeingDeleted());
    Init(context);
    CMatrix4f parent_world;
    if (ForwardToParent(parent_world))
        SetInitialTransform(GetLocalTransform() * parent_world);
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i])
            m_Children[i]->InitializeHierarchy(context);
}

void CGameObject::PostInitHierarchy()
{
    VD_ASSERT(!IsBeingDeleted());
    PostInit();
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i])
            m_Children[i]->PostInitHierarchy();
    m_StateFlags |= E_GAMEOBJECT_STATE_POST_INITIALISED;
}

// ---- Flags ----------------------------------------------------------------------------------------------

void CGameObject::SetHierarchyFlagRecursive(CGameObject* object)
{
    VD_VERIFY_OR_RETURN(object != nullptr);
    object->m_StateFlags |= E_GAMEOBJECT_STATE_HIERARCHY;
    for (size_t i = 0; i < object->m_Children.size(); ++i)
    {
        CGameObject* px = object->m_Children[i].get();
        VD_ASSERT(px != 0);
        if (px)
            SetHierarchyFlagRecursive(px);
    }
}

void CGameObject::SetHierarchyFlag()
{
    boost::shared_ptr<CGameObject> root = GetRootObject();
    SetHierarchyFlagRecursive(root ? root.get() : this);
}

i32 CGameObject::GetRankBias() const
{
    // Sign-extend the low 12 bits.
    return i32(u32(m_SpawnWord & 0x0FFF) << 20) >> 20;
}

void CGameObject::SetRankBias(i32 bias)
{
    bias = std::clamp(bias, -GAMEOBJECT_RANK_BIAS_LIMIT, GAMEOBJECT_RANK_BIAS_LIMIT);
    m_SpawnWord = u16((m_SpawnWord & 0xF000) | (u32(bias) & 0x0FFF));
}

// ---- Update registration ---------------------------------------------------------------------------------

void CGameObject::AddUpdateHandle(u32 handle)
{
    u32 m_UpdateHandleCount = GetUpdateHandleCount();
    VD_VERIFY_OR_RETURN(m_UpdateHandleCount < PrioMaxHandles && "Out of bounds");
    m_UpdateHandles[m_UpdateHandleCount] = handle;
    m_StateFlags = u8((m_StateFlags & ~E_GAMEOBJECT_STATE_HANDLE_COUNT) | (m_UpdateHandleCount + 1));
}

void CGameObject::RemoveUpdateHandle(u32 handle)
{
    u32 count = GetUpdateHandleCount();
    u32 kept = 0;
    for (u32 i = 0; i < count; ++i)
        if (m_UpdateHandles[i] != handle)
            m_UpdateHandles[kept++] = m_UpdateHandles[i];
    std::fill(m_UpdateHandles + kept, m_UpdateHandles + PrioMaxHandles, UPDATE_HANDLE_INVALID);
    m_StateFlags = u8((m_StateFlags & ~E_GAMEOBJECT_STATE_HANDLE_COUNT) | kept);
}

void CGameObject::RemoveFromUpdateQueue()
{
    if (IGameObjectUpdateQueue* queue = g_UpdateQueue)
    {
        // Copied first: the queue may call RemoveUpdateHandle while it removes an entry.
        u32 handles[PrioMaxHandles];
        u32 count = GetUpdateHandleCount();
        std::copy(m_UpdateHandles, m_UpdateHandles + count, handles);
        for (u32 i = 0; i < count; ++i)
            queue->RemoveUpdate(handles[i]);
    }
    std::fill(m_UpdateHandles, m_UpdateHandles + PrioMaxHandles, UPDATE_HANDLE_INVALID);
    m_StateFlags = u8((m_StateFlags & ~E_GAMEOBJECT_STATE_HANDLE_COUNT) | E_GAMEOBJECT_STATE_UPDATE_REMOVED);
    for (size_t i = 0; i < m_Children.size(); ++i)
        if (m_Children[i])
            m_Children[i]->RemoveFromUpdateQueue();
}

bool CGameObject::HasUpdateWithPriority(i32 priority) const
{
    return g_UpdateQueue && g_UpdateQueue->HasUpdate(this, priority);
}

i32 CGameObject::GetEffectiveUpdatePriority() const
{
    i32 priority = GetUpdatePriority();
    if (boost::shared_ptr<CGameObject> parent = m_Parent.lock())
        priority = std::max(priority, parent->GetEffectiveUpdatePriority());
    return priority;
}

bool CGameObject::AncestorHoldsUpdateHandles() const
{
    for (boost::shared_ptr<CGameObject> parent = m_Parent.lock(); parent; parent = parent->m_Parent.lock())
        if (parent->GetUpdateHandleCount() > 0)
            return true;
    return false;
}

void CGameObject::RegisterPhase(IGameObjectUpdateQueue* queue, EGameObjectUpdatePhase phase, i32 priority,
                                u8 parallel_bit, u8 anytime_bit, u8 frequency)
{
    if (queue->HasUpdate(this, priority))
        return;
    u32 handle = queue->AddUpdate(this, phase, priority, 0, (m_Flags & parallel_bit) != 0,
                                  (m_Flags & anytime_bit) != 0, frequency);
    if (handle != UPDATE_HANDLE_INVALID)
        AddUpdateHandle(handle);
}

void CGameObject::RegisterRenderUpdate()
{
    if (IGameObjectUpdateQueue* queue = g_UpdateQueue)
        RegisterPhase(queue, E_UPDATE_RENDER, GetUpdateBasePriority() + UPDATE_PRIORITY_RENDER_OFFSET,
                      E_GAMEOBJECT_FLAG_RENDER_PARALLEL, E_GAMEOBJECT_FLAG_RENDER_ANYTIME, m_RenderUpdateFrequency);
}

void CGameObject::SetUpdateOptions(EGameObjectUpdatePhase phase, bool allow_parallel, bool allow_anytime)
{
    u8 parallel_bit = phase == E_UPDATE_PRESIM    ? E_GAMEOBJECT_FLAG_PRESIM_PARALLEL
                      : phase == E_UPDATE_POSTSIM ? E_GAMEOBJECT_FLAG_POSTSIM_PARALLEL
                                                  : E_GAMEOBJECT_FLAG_RENDER_PARALLEL;
    u8 anytime_bit = u8(parallel_bit << 1);
    m_Flags = u8((m_Flags & ~(parallel_bit | anytime_bit)) | (allow_parallel ? parallel_bit : 0) |
                 (allow_anytime ? anytime_bit : 0));
}
