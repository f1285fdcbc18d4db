// CGameObject: the base of every placeable game object: its ids, flags, hierarchy, properties read
// from runtime containers, update-phase registration and the virtual operations derived classes fill.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <vector>

#include "engine/math/matrix.h"
#include "engine/property/objectid.h"
#include "engine/property/rtti.h"
#include "engine/property/runtimecontainer.h"
#include "engine/property/variant.h"
#include "game/gameobject/gameobjectupdate.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/types.h"

class CGameObject;
class CGameObjectFactory;

/// A class's name record: the lookup3 hash of the bare class name and the name text.
struct SClassName
{
    u32 m_Hash;
    const char* m_Name;
};

/// What SetProperties and the set-up steps receive: the world the objects go into, the name of the
/// caller (for messages) and the caller's flags.
struct SSetPropertiesContext
{
    void* m_World = nullptr;
    const char* m_CallerName = "";
    u32 m_Flags = 0;
};

/// Most update-queue entries an object holds at once.
constexpr u32 PrioMaxHandles = 10;
/// The base update priority (GetUpdatePriority) and the clamp of the 12-bit rank bias.
constexpr i32 GAMEOBJECT_DEFAULT_UPDATE_PRIORITY = 256;
constexpr i32 GAMEOBJECT_RANK_BIAS_LIMIT = 1000;

/// Bits of the state-flag byte (m_StateFlags).
enum EGameObjectStateFlag : u8
{
    E_GAMEOBJECT_STATE_HANDLE_COUNT = 0x0F,   // number of update handles held
    E_GAMEOBJECT_STATE_POST_INITIALISED = 0x10, // the all-loaded (PostInit) pass has run
    E_GAMEOBJECT_STATE_HIERARCHY = 0x20,      // updates withdrawn until RefreshUpdateRegistration
    E_GAMEOBJECT_STATE_UPDATE_REMOVED = 0x40, // RemoveFromUpdateQueue dropped the entries
    E_GAMEOBJECT_STATE_BEING_DELETED = 0x80,  // the factory has taken the object over
};

/// Bits of the second flag byte (m_Flags).
enum EGameObjectFlag : u8
{
    E_GAMEOBJECT_FLAG_DESTRUCTED = 0x02,
    E_GAMEOBJECT_FLAG_PRESIM_PARALLEL = 0x04,
    E_GAMEOBJECT_FLAG_PRESIM_ANYTIME = 0x08,
    E_GAMEOBJECT_FLAG_POSTSIM_PARALLEL = 0x10,
    E_GAMEOBJECT_FLAG_POSTSIM_ANYTIME = 0x20,
    E_GAMEOBJECT_FLAG_RENDER_PARALLEL = 0x40,
    E_GAMEOBJECT_FLAG_RENDER_ANYTIME = 0x80,
};

/// Declares a game-object class: its type id (VD_RTTI_DECLARE) and its class-name record.
#define VD_GAMEOBJECT_DECLARE(Class, Base)                                                                   \
    VD_RTTI_DECLARE(Class, Base)                                                                             \
    static const SClassName& StaticClassName()                                                               \
    {                                                                                                        \
        static const SClassName s_ClassName = {HashString(#Class), #Class};                                  \
        return s_ClassName;                                                                                  \
    }                                                                                                        \
    const SClassName& GetClassName() const override { return StaticClassName(); }

class CGameObject : public CRtti
{
public:
    CGameObject();
    ~CGameObject() override;
    CGameObject(const CGameObject&) = delete;
    CGameObject& operator=(const CGameObject&) = delete;

    // ---- Virtual operations, in slot order (the destructor comes first) --------------------------------

    VD_RTTI_DECLARE(CGameObject, CRtti)
    static const SClassName& StaticClassName();
    /// The class-name record of the object's class.
    virtual const SClassName& GetClassName() const;
    /// Initialisation after the properties are set; the base asserts the object is not being deleted.
    virtual void Init(SSetPropertiesContext* context);
    /// Post-initialisation once all objects of a load exist; the base asserts as Init.
    virtual void PostInit();
    /// Reads the base properties ("_object_id", "name_hash" or "name"); an object that defers its
    /// properties keeps a copy of the container for SetPropertiesDeferred. Overrides call it first.
    virtual void SetProperties(const SRuntimeContainerInstance& container, SSetPropertiesContext* context);
    /// The deferred property step; the base asserts that the object defers and holds the container,
    /// and releases the container. Overrides call it last.
    virtual void SetPropertiesDeferred();
    /// True for classes that apply their properties in the deferred step; false in the base.
    virtual bool DoesSetPropertiesDeferred() const;
    /// Takes the object out of the world's systems before deletion; the base sets the destructed flag.
    virtual void Destruct();
    /// True for classes that the factory deletes in the background pass; false in the base.
    virtual bool DeletesInBackground() const;
    /// A property changed at run time: "enabled" (bool) switches the object, "world" (matrix) moves it.
    virtual void UpdateProperty(u32 name_hash, const NVariant& value);
    /// The per-frame phases; the bases report that the class registered a phase it does not implement.
    virtual void UpdatePreSim(f32 dt);
    virtual void UpdatePostSim(f32 dt);
    virtual void UpdateRender(const SGameObjectUpdateArgs& args);
    /// The phases to register (E_UPDATE_* bits): the base answers PostSim and Render when ShouldUpdate.
    virtual u32 GetUpdateFlags() const;
    /// The object's own update priority: 256 in the base.
    virtual i32 GetUpdatePriority() const;
    /// Whether the default update flags apply; true in the base.
    virtual bool ShouldUpdate() const;
    /// The transform given at placement time; the base forwards to SetTransform.
    virtual void SetInitialTransform(const CMatrix4f& world);
    /// Moves the object; the base logs "Implement SetTransform() on type %s".
    virtual void SetTransform(const CMatrix4f& world);
    /// Copies the world transform; false (nothing written) when the object has none, as in the base.
    virtual bool GetTransform(CMatrix4f& world) const;
    /// The transform relative to the parent; the base logs that the class may not be a child object
    /// and returns the identity.
    virtual const CMatrix4f& GetLocalTransform() const;
    virtual void SetLocalTransform(const CMatrix4f& local);
    /// Gives the object its id and registers it in the object-id map (the old id is removed first).
    /// False when the object is not shared yet and so cannot be registered.
    virtual bool SetObjectID(const SObjectID& id);
    /// The object's enable switch; the base passes it to every child.
    virtual void PropagateToChildren(bool enable);
    /// Unless being deleted: clears the hierarchy flag, registers the phases of GetUpdateFlags that
    /// have no entry at their priority yet, then does the same for the children.
    virtual void RefreshUpdateRegistration();
    /// The name text for debug output, or null (the base).
    virtual const char* GetNameText() const;
    /// Called while the object fades out in the world's remove queue; empty in the base.
    virtual void OnRemoveFade(f32 remaining_seconds);
    /// The angular velocity (three floats); the base writes zeros.
    virtual void GetAngularVelocity(f32* out) const;
    /// The velocity of a world point of the object; the base writes zeros and returns false.
    virtual bool GetPointVelocity(const f32* world_position, f32* out) const;

    // ---- Names other callers use for the same operations ------------------------------------------------

    void VirtualSlot4(SSetPropertiesContext* context) { Init(context); }
    void PostLoadInit(SSetPropertiesContext* context) { Init(context); }
    void VirtualSlot5() { PostInit(); }
    void OnEnterWorld() { PostInit(); }
    void Activate() { PostInit(); }
    bool IsDeletedInBackground() const { return DeletesInBackground(); }
    bool IsDestructionDeferred() const { return DeletesInBackground(); }
    bool ImplementsDestruct() const { return DeletesInBackground(); }
    bool WantsUpdates() const { return ShouldUpdate(); }
    bool NeedsUpdate() const { return ShouldUpdate(); }
    void SetWorldTransform(const CMatrix4f& world) { SetInitialTransform(world); }
    void ApplyWorldTransform(const CMatrix4f& world) { SetInitialTransform(world); }
    void SetHierarchyTransform(const CMatrix4f& world) { SetInitialTransform(world); }
    void AddToUpdate() { RefreshUpdateRegistration(); }
    void SetEnabled(bool enable) { PropagateToChildren(enable); }

    // ---- Ids -----------------------------------------------------------------------------------------------

    const SObjectID& GetObjectID() const { return m_ObjectID; }
    /// The secondary 48-bit id (empty when unset); the object is registered under it too.
    const SHash48& GetAliasObjectID() const { return m_AliasObjectID; }
    /// Sets the alias id and registers the object under it (an empty alias only unregisters).
    bool SetAliasObjectID(const SHash48& alias);
    /// The id of the object this one refers to, and a weak reference to that object (empty when none).
    const SObjectID& GetReferenceID() const { return m_ReferenceID; }
    void SetReferenceID(const SObjectID& id) { m_ReferenceID = id; }
    boost::weak_ptr<CGameObject> GetReferencedObject() const;
    u32 GetNameHash() const { return m_NameHash; }
    void SetNameHash(u32 name_hash) { m_NameHash = name_hash; }
    u32 GetUserValue() const { return m_UserValue; }
    void SetUserValue(u32 value) { m_UserValue = value; }

    // ---- Self reference and hierarchy ---------------------------------------------------------------------

    /// The weak reference to the object itself (empty until the object is shared by its creator).
    const boost::weak_ptr<CGameObject>& GetWeakThis() const { return m_WeakThis; }
    boost::shared_ptr<CGameObject> GetSharedThis() const { return m_WeakThis.lock(); }
    /// Gives the object its weak self reference; creators call it once the object is shared.
    void SetWeakThis(const boost::shared_ptr<CGameObject>& self) { m_WeakThis = self; }
    /// The parent, or empty (none, or gone).
    boost::shared_ptr<CGameObject> GetParent() const { return m_Parent.lock(); }
    const boost::weak_ptr<CGameObject>& GetParentRef() const { return m_Parent; }
    const std::vector<boost::shared_ptr<CGameObject>>& GetChildren() const { return m_Children; }
    /// Appends a child (not null) and makes this object its parent; asserts "!IsBeingDeleted()".
    void AddChild(const boost::shared_ptr<CGameObject>& child);
    /// Removes a child (not null) from the list and clears its parent link; a child linked to another
    /// parent asserts "child_go->m_Parent.lock() == m_WeakThis.lock()" and stays where it is.
    void RemoveChild(const boost::shared_ptr<CGameObject>& child);
    /// Number of parents above the object (0 for a root).
    u32 GetHierarchyDepth() const;
    /// The top-most parent, or the object itself without a parent (empty when not shared).
    boost::shared_ptr<CGameObject> GetRootObject() const;
    /// The parent's world transform; false without a parent or when it has none.
    bool ForwardToParent(CMatrix4f& world) const;

    // ---- Set-up passes ----------------------------------------------------------------------------------

    /// True while deferred properties are pending.
    bool IsBeingSetup() const { return !m_DeferredProperties.empty(); }
    /// The kept container of a deferred object (empty instance when none).
    SRuntimeContainerInstance GetDeferredProperties() const;
    /// Drops the kept container.
    void ReleaseDeferredProperties();
    /// After all objects of a load exist: Init, then the parent-relative transform (local × parent
    /// world) when the parent has a transform, then the same for every child in order.
    void InitializeHierarchy(SSetPropertiesContext* context);
    void PostLoad(SSetPropertiesContext* context) { InitializeHierarchy(context); }
    void Link(SSetPropertiesContext* context) { InitializeHierarchy(context); }
    /// PostInit, then the same for every child in order, then sets the post-initialised bit.
    void PostInitHierarchy();
    void NotifyAllLoaded() { PostInitHierarchy(); }
    void ReinitialiseHierarchy() { PostInitHierarchy(); }
    void Initialize() { PostInitHierarchy(); }

    // ---- Flags -----------------------------------------------------------------------------------------

    u8 GetStateFlags() const { return m_StateFlags; }
    u8 GetFlags() const { return m_Flags; }
    /// True once the factory has taken the object over for deletion.
    bool IsBeingDeleted() const { return (m_StateFlags & E_GAMEOBJECT_STATE_BEING_DELETED) != 0; }
    void MarkBeingDeleted() { m_StateFlags |= E_GAMEOBJECT_STATE_BEING_DELETED; }
    bool IsDestructed() const { return (m_Flags & E_GAMEOBJECT_FLAG_DESTRUCTED) != 0; }
    bool IsPostInitialised() const { return (m_StateFlags & E_GAMEOBJECT_STATE_POST_INITIALISED) != 0; }
    bool IsHierarchyFlagSet() const { return (m_StateFlags & E_GAMEOBJECT_STATE_HIERARCHY) != 0; }
    /// The hierarchy flag under the name callers use for "drop my updates after this one".
    bool IsRemovedFromUpdate() const { return IsHierarchyFlagSet(); }
    void SetRemoveFromUpdate() { m_StateFlags |= E_GAMEOBJECT_STATE_HIERARCHY; }
    /// Sets the hierarchy flag on the object and, in list order, on all its descendants; an empty
    /// child reference asserts "px != 0".
    static void SetHierarchyFlagRecursive(CGameObject* object);
    /// SetHierarchyFlagRecursive on the root of the object's parent chain.
    void SetHierarchyFlag();
    /// The 16-bit spawn word: a signed 12-bit rank bias in bits 0-11 and flags above it.
    u16 GetSpawnWord() const { return m_SpawnWord; }
    void SetSpawnWord(u16 word) { m_SpawnWord = word; }
    i32 GetRankBias() const;
    /// Stores the bias clamped to -1000...1000.
    void SetRankBias(i32 bias);

    // ---- Update registration -------------------------------------------------------------------------------

    u32 GetUpdateHandleCount() const { return m_StateFlags & E_GAMEOBJECT_STATE_HANDLE_COUNT; }
    u32 GetUpdateHandle(u32 index) const { return index < PrioMaxHandles ? m_UpdateHandles[index] : UPDATE_HANDLE_INVALID; }
    /// Stores a handle behind the ones held; a full array asserts and the handle is not stored.
    void AddUpdateHandle(u32 handle);
    /// Removes every occurrence of the handle, keeping the order of the others.
    void RemoveUpdateHandle(u32 handle);
    /// Removes the object's entries from the update queue, then does the same for the children.
    void RemoveFromUpdateQueue();
    /// True when the update queue has an entry of the object at that priority.
    bool HasUpdateWithPriority(i32 priority) const;
    /// The larger of the object's priority and its parent's effective priority.
    i32 GetEffectiveUpdatePriority() const;
    /// The priority of the PreSim entry: effective priority + hierarchy depth.
    i32 GetUpdateBasePriority() const { return GetEffectiveUpdatePriority() + i32(GetHierarchyDepth()); }
    /// True without the hierarchy flag; with it, true when some ancestor holds update handles.
    bool HasUpdatingAncestor() const { return !IsHierarchyFlagSet() || AncestorHoldsUpdateHandles(); }
    /// Registers the render phase alone (for classes that replace RefreshUpdateRegistration).
    void RegisterRenderUpdate();
    /// Runs one phase for the update queue; true while the entry should stay. Inline: the queue calls it
    /// for every entry with a phase known where it is called.
    bool RunUpdatePhase(EGameObjectUpdatePhase phase, const SGameObjectUpdateArgs& args)
    {
        if (IsBeingDeleted())
            return false;
        ++m_IsUpdating;
        switch (phase)
        {
        case E_UPDATE_PRESIM:
            UpdatePreSim(args.m_DeltaTime);
            break;
        case E_UPDATE_POSTSIM:
            UpdatePostSim(args.m_DeltaTime);
            break;
        case E_UPDATE_RENDER:
            UpdateRender(args);
            break;
        }
        --m_IsUpdating;
        return !IsBeingDeleted() && (GetUpdateFlags() & u32(phase)) != 0 && HasUpdatingAncestor();
    }
    /// The parallel and any-time options of a phase (bits of the second flag byte).
    void SetUpdateOptions(EGameObjectUpdatePhase phase, bool allow_parallel, bool allow_anytime);
    u8 GetUpdateFrequency() const { return m_UpdateFrequency; }
    void SetUpdateFrequency(u8 frequency) { m_UpdateFrequency = frequency; }
    u8 GetRenderUpdateFrequency() const { return m_RenderUpdateFrequency; }
    void SetRenderUpdateFrequency(u8 frequency) { m_RenderUpdateFrequency = frequency; }
    /// Nesting depth of the object's running updates.
    i32 GetUpdatingCount() const { return m_IsUpdating; }

protected:
    /// Text for messages: the class name.
    const char* GetClassNameText() const { return GetClassName().m_Name; }

    boost::weak_ptr<CGameObject> m_WeakThis;
    boost::weak_ptr<CGameObject> m_Parent;
    std::vector<boost::shared_ptr<CGameObject>> m_Children;
    SObjectID m_ObjectID;
    SObjectID m_ReferenceID;
    SHash48 m_AliasObjectID;
    u32 m_NameHash = 0;
    u32 m_UserValue = 0;
    u32 m_UpdateHandles[PrioMaxHandles];
    i32 m_IsUpdating = 0;
    u16 m_SpawnWord = 0;
    u8 m_StateFlags = 0;
    u8 m_Flags = 0;
    u8 m_UpdateFrequency = 1;
    u8 m_RenderUpdateFrequency = 1;
    std::vector<u8> m_DeferredProperties;

private:
    void RegisterPhase(IGameObjectUpdateQueue* queue, EGameObjectUpdatePhase phase, i32 priority, u8 parallel_bit,
                       u8 anytime_bit, u8 frequency);
    void ReportMissingPhase(const char* phase) const;
    /// Some ancestor holds update handles (the walk behind HasUpdatingAncestor).
    bool AncestorHoldsUpdateHandles() const;

    bool m_IdRegistered = false;
    bool m_AliasRegistered = false;
};
