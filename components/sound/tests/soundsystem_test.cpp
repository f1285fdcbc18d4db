// Tests of the silent sound system.
#include <gtest/gtest.h>

#include "components/sound/soundmodules.h"
#include "components/sound/soundsystem.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
TEST(SoundSystem, NothingLoadsOrPlays)
{
    CSoundSystem sound;
    EXPECT_FALSE(sound.LoadBank("sound/banks/master.bank"));
    EXPECT_EQ(nullptr, sound.GetFMODEventResource(SSoundEventId(), 1));
    CSoundInstance instance;
    EXPECT_FALSE(instance.Start(nullptr));
    EXPECT_FALSE(instance.IsPlaying());
    instance.Stop(1);
    instance.Destruct();
    EXPECT_TRUE(instance.IsDestructed());
}

TEST(SoundModules, NoModuleIsFoundAndPostedCallsAreDropped)
{
    CSoundModuleContext modules;
    EXPECT_EQ(nullptr, modules.FindModule(0));
    EXPECT_EQ(nullptr, modules.FindModule(0xFFFFFFFFu));
    modules.PostModuleFunction(3, 1, 2, 0.5f, 0);
    EXPECT_EQ(1u, modules.GetPostedCount());
}

TEST(SoundSystem, UseAfterDestructAsserts)
{
#if VD_ASSERTS_ENABLED
    CSoundInstance instance;
    instance.Destruct();
    CAssertRecorder recorder;
    instance.IsPlaying();
    instance.SetParameter(0, 1.0f);
    EXPECT_EQ(2u, recorder.Count());
    ASSERT_FALSE(recorder.Asserts().empty());
    EXPECT_EQ("CSoundInstance object accessed after ::Destruct was called!", recorder.Asserts()[0].m_Message);
#endif
}
} // namespace
