// The ragdoll owner: gives a skeletal game object a physical ragdoll when a parameter set is chosen,
// and reconfigures or removes it when the set changes. The animation system's ragdoll side stands
// behind small interfaces until that system exists.
#pragma once

#include <memory>
#include <string>

#include "engine/math/matrix.h"
#include "libs/corelibs/base/types.h"

struct SResourceCache;
struct SResourceCacheHandle;

/// One ragdoll parameter set, keyed by the hash of its name.
struct SRagdollParams
{
    u32 m_NameHash;
};

/// The owner's physics instance as the ragdoll needs it.
class IRagdollPhysicsInstance
{
public:
    virtual ~IRagdollPhysicsInstance() = default;
    /// The current world pose (the transform query with the pose flag).
    virtual CMatrix4f GetPose() const = 0;
    virtual u32 GetSystemGroup() const = 0;
};

/// A ragdoll instance of the animation system.
class IRagdollInstance
{
public:
    virtual ~IRagdollInstance() = default;
    virtual void SetParams(const SRagdollParams* params) = 0;
    /// Collision information, group, parameter set and the pose relative to the animated model.
    virtual void Setup(IRagdollPhysicsInstance* physics, u32 group, const SRagdollParams* params,
                       const CMatrix4f& pose, const void* animated_model) = 0;
    virtual void SetLinearVelocity(const CVector3f& velocity) = 0;
    virtual void PinBone(i32 bone) = 0;
    virtual void AddToWorld(u32 group) = 0;
    virtual void RemoveFromWorld() = 0;
    virtual void Activate() = 0;
    virtual void DriveToPose(const CMatrix4f& transform, const void* animated_model, f64 value) = 0;
    virtual void DriveToPose(const CMatrix4f& transform, const void* animated_model, f32 value) = 0;
};

/// The animation system's ragdoll services.
class IRagdollSystem
{
public:
    virtual ~IRagdollSystem() = default;
    /// False while the table of parameter sets is missing.
    virtual bool HasParamsTable() const = 0;
    /// The parameter set of a name hash, or null.
    virtual const SRagdollParams* FindParams(u32 hash) const = 0;
    /// A ragdoll instance of a ragdoll resource, or null.
    virtual std::shared_ptr<IRagdollInstance> AcquireInstance(u32 resource_hash) = 0;
};

class CRagdollOwner
{
public:
    static constexpr u32 NO_PARAMS = 0xDEADBEEF;

    explicit CRagdollOwner(IRagdollSystem* system);
    virtual ~CRagdollOwner();
    CRagdollOwner(const CRagdollOwner&) = delete;
    CRagdollOwner& operator=(const CRagdollOwner&) = delete;

    /// Sets the ragdoll resource name; empty or null sets the hash to 0 and keeps the stored text.
    void SetName(const char* name);
    /// Stores the model and physics instance, drops any instance and takes the ragdoll resource.
    void Init(std::shared_ptr<void> animated_model, IRagdollPhysicsInstance* physics, SResourceCache* cache);
    /// Chooses a parameter set; a change marks the owner dirty.
    void SetParams(u32 hash);
    /// Creates, reconfigures or removes the instance after a parameter change.
    void Update(const CVector3f& velocity);
    /// Update with zero velocity, also without a change.
    void ForceUpdate();
    /// Off takes the instance out of the world; on puts it back at the physics instance's pose.
    void Activate(bool on);
    void RemoveInstance();
    void DriveToPose(const CMatrix4f& transform, f64 value);
    void DriveToPose(const CMatrix4f& transform, f32 value);
    void SetPinnedBone(i32 bone) { m_PinnedBone = bone; }

    const std::shared_ptr<IRagdollInstance>& GetInstance() const { return m_Instance; }
    u32 GetNameHash() const { return m_NameHash; }
    const std::string& GetName() const { return m_Name; }
    u32 GetParamsHash() const { return m_ParamsHash; }
    const SRagdollParams* GetCurrentParams() const { return m_CurrentRagdollParams; }
    bool IsDirty() const { return m_Dirty != 0; }

private:
    IRagdollSystem* m_System;
    std::string m_Name;
    u32 m_NameHash = 0;
    u32 m_ParamsHash = NO_PARAMS;
    const SRagdollParams* m_CurrentRagdollParams = nullptr;
    SResourceCacheHandle* m_RagdollResource = nullptr;
    std::shared_ptr<IRagdollInstance> m_Instance;
    std::shared_ptr<void> m_AnimatedModel;
    u8 m_Dirty = 0;
    IRagdollPhysicsInstance* m_Physics = nullptr;
    i32 m_PinnedBone = -1;
};
