// Tests of the road manager's registration: the manager's "CRoadManager" creator makes the road manager
// singleton and tells the game of it while it lives.
#include <gtest/gtest.h>

#include <vector>

#include "components/gamesystem/tests/registeredsystem.h"
#include "game/roads/roadmanager.h"
#include "game/roads/roadsystem.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::vector<CRoadManager*> s_Installed;

void RecordInstall(CRoadManager* manager)
{
    s_Installed.push_back(manager);
}

TEST(RoadsRegistration, TheCreatorMakesTheRoadManagerAndTellsTheGameWhileItLives)
{
    s_Installed.clear();
    RoadsRegisterSystem(&RecordInstall);
    CRoadManager* alive = nullptr;
    std::vector<CRoadManager*> installed_while_alive;
    CAssertRecorder asserts; // no settings files here: the size types' file is asserted
    const SRegisteredSystemRun run = RunRegisteredSystem(
        "CRoadManager", [] { return static_cast<Base::IAppSystem*>(CRoadManager::Instance); },
        [&](Base::IAppSystem*) {
            alive = CRoadManager::Instance;
            installed_while_alive = s_Installed;
        });
    GameSystemClearCreatorFactories();

    EXPECT_TRUE(run.m_CreatorFound);
    ASSERT_TRUE(run.m_Created);
    EXPECT_EQ("CRoadManager", run.m_Name);
    EXPECT_TRUE(run.m_InstanceWhileAlive);
    EXPECT_TRUE(run.m_InstanceClearedAfter);
    ASSERT_EQ(1u, installed_while_alive.size());
    EXPECT_EQ(alive, installed_while_alive[0]) << "the game drives the manager that exists";
    ASSERT_EQ(2u, s_Installed.size());
    EXPECT_EQ(nullptr, s_Installed[1]) << "the game lets go before the manager is destroyed";
}
} // namespace
