// Tests of the dialogue manager's registration: the manager's "CDialogueManager" creator makes the
// dialogue manager singleton, which admits lines only in play and runs them on their subtitle timing;
// the "CVocalsManager" creator makes the vocals, which speak through that dialogue manager.
#include <gtest/gtest.h>

#include "components/gamesystem/tests/registeredsystem.h"
#include "game/sound/dialoguemanager.h"
#include "game/sound/gamesoundsystems.h"
#include "game/sound/vocals.h"

namespace
{
bool s_InPlay = false;
bool InPlay()
{
    return s_InPlay;
}

TEST(GameSoundRegistration, TheDialogueManagerAdmitsLinesOnlyInPlayAndRunsThemOnSubtitleTime)
{
    struct SCase
    {
        bool m_InPlay;
        bool m_Admitted;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, false, "outside play a line is refused"},
        {true, true, "in play a line shows its subtitle and ends without a voice"},
    };
    GameSoundRegisterSystems(&InPlay);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        s_InPlay = c.m_InPlay;
        bool admitted = false;
        u32 shown = 0;
        bool queued_after = true;
        const SRegisteredSystemRun run = RunRegisteredSystem(
            "CDialogueManager", [] { return static_cast<Base::IAppSystem*>(CDialogueManager::Instance); },
            [&](Base::IAppSystem*) {
                CDialogueManager* dialogue = CDialogueManager::Instance;
                SDialogueDesc desc;
                desc.m_LineHash = 0x1234u;
                desc.m_Flags = SDialogueDesc::E_FLAG_SUBTITLES;
                admitted = dialogue->RequestAndStart(desc, CMatrix4f(), CVector3f()) != nullptr;
                dialogue->Update(1.0f, 1.0f);
                shown = dialogue->GetSubtitleLineHash();
                for (u32 i = 0; i < 4; ++i)
                    dialogue->Update(1.0f, 1.0f);
                queued_after = dialogue->IsAnyDialogueQueued();
            });
        EXPECT_TRUE(run.m_CreatorFound);
        ASSERT_TRUE(run.m_Created);
        EXPECT_EQ("CDialogueManager", run.m_Name);
        EXPECT_TRUE(run.m_InstanceWhileAlive);
        EXPECT_TRUE(run.m_Init);
        EXPECT_TRUE(run.m_InstanceClearedAfter);
        EXPECT_EQ(c.m_Admitted, admitted);
        EXPECT_EQ(c.m_Admitted ? 0x1234u : 0u, shown);
        EXPECT_FALSE(queued_after);
    }
    GameSystemClearCreatorFactories();
}
TEST(GameSoundRegistration, TheVocalsSpeakThroughTheDialogueManagerMadeBeforeThem)
{
    GameSoundRegisterSystems(&InPlay);
    const CDialogueManager* speaks_through = nullptr;
    const CDialogueManager* dialogue = nullptr;
    f32 first = -1.0f;
    f32 second = -1.0f;
    u32 types = 1;
    const SRegisteredSystemRun run = RunRegisteredSystem(
        "CVocalsManager", [] { return static_cast<Base::IAppSystem*>(CVocalsManager::Instance); },
        [&](Base::IAppSystem*) {
            CVocalsManager* manager = CVocalsManager::Instance;
            dialogue = CDialogueManager::Instance;
            speaks_through = manager->GetDialogueManager();
            first = manager->GetClock().GetNow();
            second = manager->GetClock().GetNow();
            types = manager->GetTypeCount();
        },
        {"CDialogueManager"});
    GameSystemClearCreatorFactories();
    ASSERT_TRUE(run.m_Created);
    EXPECT_EQ("CVocalsManager", run.m_Name);
    EXPECT_TRUE(run.m_InstanceWhileAlive);
    EXPECT_TRUE(run.m_Init) << "without a settings file the game still runs, without vocal types";
    EXPECT_TRUE(run.m_InstanceClearedAfter);
    EXPECT_NE(nullptr, dialogue);
    EXPECT_EQ(dialogue, speaks_through);
    EXPECT_GE(first, 0.0f);
    EXPECT_GE(second, first) << "the vocals' clock never runs backwards";
    EXPECT_EQ(0u, types);
    EXPECT_EQ(nullptr, CDialogueManager::Instance);
}
} // namespace
