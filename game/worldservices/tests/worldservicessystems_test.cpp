// Tests of the world services' registration: each registered creator makes the real system behind its
// singleton, the system sets up, runs one frame on what the headless program has, and shuts down.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "components/gamesystem/tests/registeredsystem.h"
#include "game/worldservices/multiplayerpoi.h"
#include "game/worldservices/projecteffecttoterrain.h"
#include "game/worldservices/vegetationinteraction.h"
#include "game/worldservices/worldservicessystems.h"
#include "game/worldservices/worldtime.h"

namespace
{
TEST(WorldServicesRegistration, EachRegisteredSystemComesUpRunsAFrameAndGoesAway)
{
    struct SCase
    {
        const char* m_Name;
        std::function<Base::IAppSystem*()> m_Instance;
        /// One frame of the system; false when it did not do what it should.
        std::function<bool()> m_Frame;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"CWorldTime", [] { return static_cast<Base::IAppSystem*>(CWorldTime::Instance); },
         [] {
             CWorldTime* time = CWorldTime::Instance;
             const f32 before = time->GetTimeOfDay();
             time->Update(3600.0f);
             return time->GetTimeOfDay() > before;
         },
         "the world clock advances the time of day"},
        {"CProjectEffectToTerrain", [] { return static_cast<Base::IAppSystem*>(CProjectEffectToTerrain::Instance); },
         [] {
             CProjectEffectToTerrain* sampler = CProjectEffectToTerrain::Instance;
             sampler->UpdateRender(1.0f, CVector3f(10.0f, 0.0f, -4.0f));
             const SProjectGrid& near = sampler->GetGrid(CProjectEffectToTerrain::E_GRID_NEAR);
             return near.m_Progress > 0 && near.m_Cells[0].m_Height == 0.0f && near.m_Cells[0].m_Normal.y == 1.0f &&
                    std::abs(near.m_Cells[0].m_Colour[0] - 1.0f) < 0.01f;
         },
         "terrain sampling reads the flat ground inline, in a neutral colour"},
        {"CVegetationInteraction", [] { return static_cast<Base::IAppSystem*>(CVegetationInteraction::Instance); },
         [] {
             CVegetationInteraction* vegetation = CVegetationInteraction::Instance;
             vegetation->AddInteraction(CVector3f(1.0f, 0.0f, 1.0f), 1.0f, 4.0f, 1.0f, 2.0f, 0.5f, 1.0f, 1.0f);
             vegetation->Update(0.1f);
             vegetation->UpdateRender(1.0f);
             return vegetation->GetTimedVolumeCount() == 1 &&
                    vegetation->GetResolution() == CVegetationInteraction::TEXTURE_RESOLUTION;
         },
         "vegetation interaction runs a shockwave without a graphics device"},
        {"CMultiplayerPOIManager", [] { return static_cast<Base::IAppSystem*>(CMultiplayerPOIManager::Instance); },
         [] {
             CMultiplayerPOIManager* poi = CMultiplayerPOIManager::Instance;
             poi->Update(0.1f, CMatrix4f());
             return !poi->PlacePoi(1, -1.0f);
         },
         "points of interest without a world to cast into place nothing"},
    };
    WorldServicesRegisterSystems();
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        bool frame_ok = false;
        const SRegisteredSystemRun run =
            RunRegisteredSystem(c.m_Name, c.m_Instance, [&](Base::IAppSystem*) { frame_ok = c.m_Frame(); });
        EXPECT_TRUE(run.m_CreatorFound);
        ASSERT_TRUE(run.m_Created);
        EXPECT_EQ(c.m_Name, run.m_Name);
        EXPECT_TRUE(run.m_InstanceWhileAlive) << "the creator made the real system, not a stand-in";
        EXPECT_TRUE(run.m_Init);
        EXPECT_TRUE(run.m_PostInit);
        EXPECT_TRUE(frame_ok);
        EXPECT_TRUE(run.m_InstanceClearedAfter);
    }
    GameSystemClearCreatorFactories();
}
} // namespace
