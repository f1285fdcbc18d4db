// The ragdoll owner: no instance without a parameter set, one instance kept across set changes,
// removal on the no-set hash, and no work when the set did not change.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/resource/ragdollowner.h"
#include "libs/corelibs/base/hash.h"

namespace
{
class CTestInstance : public IRagdollInstance
{
public:
    void SetParams(const SRagdollParams* params) override { m_Params.push_back(params); }
    void Setup(IRagdollPhysicsInstance*, u32 group, const SRagdollParams* params, const CMatrix4f&,
               const void*) override
    {
        m_Group = group;
        m_Params.push_back(params);
    }
    void SetLinearVelocity(const CVector3f& velocity) override { m_Velocity = velocity; }
    void PinBone(i32 bone) override { m_Pinned = bone; }
    void AddToWorld(u32) override { m_InWorld = true; }
    void RemoveFromWorld() override { m_InWorld = false; }
    void Activate() override { m_Active = true; }
    void DriveToPose(const CMatrix4f&, const void*, f64) override { ++m_Drives; }
    void DriveToPose(const CMatrix4f&, const void*, f32) override { ++m_Drives; }

    std::vector<const SRagdollParams*> m_Params;
    u32 m_Group = 0;
    CVector3f m_Velocity;
    i32 m_Pinned = -1;
    bool m_InWorld = false;
    bool m_Active = false;
    u32 m_Drives = 0;
};

class CTestSystem : public IRagdollSystem
{
public:
    bool HasParamsTable() const override { return true; }
    const SRagdollParams* FindParams(u32 hash) const override
    {
        for (const SRagdollParams& params : m_Sets)
            if (params.m_NameHash == hash)
                return &params;
        return nullptr;
    }
    std::shared_ptr<IRagdollInstance> AcquireInstance(u32) override
    {
        ++m_Acquired;
        m_Last = std::make_shared<CTestInstance>();
        return m_Last;
    }

    SRagdollParams m_Sets[2] = {{HashString("FULL_RAGDOLL")}, {HashString("UPPER_BODY")}};
    std::shared_ptr<CTestInstance> m_Last;
    u32 m_Acquired = 0;
};

class CTestPhysics : public IRagdollPhysicsInstance
{
public:
    CMatrix4f GetPose() const override { return CMatrix4f::GetIdentity(); }
    u32 GetSystemGroup() const override { return 12; }
};

TEST(RagdollOwner, InstancesFollowTheParameterSet)
{
    CTestSystem system;
    CTestPhysics physics;
    CRagdollOwner owner(&system);
    owner.SetName(nullptr);
    EXPECT_EQ(owner.GetNameHash(), 0u);
    owner.Init(std::make_shared<int>(0), &physics, nullptr);

    owner.ForceUpdate();
    EXPECT_EQ(system.m_Acquired, 0u) << "no parameter set chosen: no instance";

    owner.SetPinnedBone(3);
    owner.SetParams(HashString("FULL_RAGDOLL"));
    EXPECT_TRUE(owner.IsDirty());
    owner.Update(CVector3f(1, 2, 3));
    ASSERT_EQ(system.m_Acquired, 1u);
    std::shared_ptr<CTestInstance> instance = system.m_Last;
    EXPECT_TRUE(instance->m_InWorld);
    EXPECT_TRUE(instance->m_Active);
    EXPECT_EQ(instance->m_Group, 12u);
    EXPECT_EQ(instance->m_Pinned, 3);
    EXPECT_EQ(instance->m_Velocity, CVector3f(1, 2, 3));

    owner.SetParams(HashString("FULL_RAGDOLL"));
    EXPECT_FALSE(owner.IsDirty()) << "the same set marks nothing";

    owner.SetParams(HashString("UPPER_BODY"));
    owner.Update(CVector3f(0.0f));
    EXPECT_EQ(system.m_Acquired, 1u) << "the same instance takes the new set";
    EXPECT_EQ(instance->m_Params.back(), &system.m_Sets[1]);
    EXPECT_EQ(owner.GetCurrentParams(), &system.m_Sets[1]);

    owner.DriveToPose(CMatrix4f::GetIdentity(), 0.5);
    owner.DriveToPose(CMatrix4f::GetIdentity(), 0.5f);
    EXPECT_EQ(instance->m_Drives, 2u);

    owner.SetParams(CRagdollOwner::NO_PARAMS);
    owner.Update(CVector3f(0.0f));
    EXPECT_EQ(owner.GetInstance(), nullptr);
    EXPECT_FALSE(instance->m_InWorld);
}
} // namespace
