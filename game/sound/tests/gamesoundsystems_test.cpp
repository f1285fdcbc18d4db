// Tests of the dialogue manager's registration: the manager's "CDialogueManager" creator makes the
// dialogue manager singleton, which admits lines only in play and runs them on their subtitle timing.
#include <gtest/gtest.h>

#include "components/gamesystem/tests/registeredsystem.h"
#include "game/sound/dialoguemanager.h"
#include "game/sound/gamesoundsystems.h"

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
} // namespace
