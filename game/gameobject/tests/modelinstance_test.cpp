// Model instances: creation from known models and the substitute box, registration flags,
// world bounds, the visibility byte's changed flag and deferred release off the main thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "libs/testsupport/logcapture.h"
#include "game/gameobject/modelinstance.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"

namespace
{
TEST(ModelInstance, UnknownModelsGetASubstituteBox)
{
    CLogCapture log;

    CModelInstanceManager manager;
    manager.RegisterModel(HashString("models/tree.modelc"), CAabb(CVector3f(-1), CVector3f(1)));
    CMatrix4f at;
    at.SetTranslation(CVector3f(10, 0, 0));

    auto tree = manager.CreateInstance("models/tree.modelc", at);
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->IsSubstitute());
    EXPECT_EQ(tree->GetWorldBounds(), CAabb(CVector3f(9, -1, -1), CVector3f(11, 1, 1)));
    EXPECT_TRUE(log.Lines().empty());

    auto missing = manager.CreateInstance("models/missing.modelc", at);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->IsSubstitute());
    EXPECT_EQ(log.Count("'models/missing.modelc' - CreateInstance() failed! Substituting pink box"),
              VD_LOG_ENABLED ? 1u : 0u);
    EXPECT_EQ(manager.CreateInstanceFromCache(HashString("models/missing.modelc"), at), nullptr);
}

TEST(ModelInstance, RegistrationVisibilityAndRelease)
{
    CModelInstanceManager manager;
    manager.RegisterModel(7, CAabb(CVector3f(0), CVector3f(1)));
    auto instance = manager.CreateInstanceFromCache(7, CMatrix4f::GetIdentity());
    ASSERT_NE(instance, nullptr);
    manager.AddInstance(instance);
    EXPECT_EQ(instance->GetFlags() & 0x11u, 0x11u);
    EXPECT_EQ(manager.GetActiveCount(), 1u);

    instance->SetVisibility(255);
    EXPECT_FALSE(instance->TakeVisibilityChanged()) << "the same byte is no change";
    instance->SetVisibility(10);
    EXPECT_TRUE(instance->TakeVisibilityChanged());
    EXPECT_FALSE(instance->TakeVisibilityChanged());

    std::thread worker([&] { manager.ReleaseInstance(instance); });
    worker.join();
    EXPECT_EQ(manager.GetPendingReleaseCount(), 1u) << "off the main thread the release waits";
    EXPECT_EQ(manager.GetActiveCount(), 1u);
    manager.Update();
    EXPECT_EQ(manager.GetActiveCount(), 0u);
    EXPECT_EQ(instance->GetFlags() & 0x11u, 0u);

    manager.AddInstance(instance);
    manager.ReleaseInstance(instance);
    EXPECT_EQ(manager.GetActiveCount(), 0u) << "on the main thread at once";
}
} // namespace
