// Tests of the input context: its frame window, the two block counts on the player and UI maps, and
// the storage registry.
#include <gtest/gtest.h>

#include "components/input/inputmanager.h"
#include "components/input/tests/inputtestfixture.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CInputContextTest : public CInputFixture
{
};

TEST_F(CInputContextTest, WindowFollowsTheManagerStampAndCountsBlockMaps)
{
    CreateManager();
    Input::CInputActionMap& player = Map(1);
    Input::CInputActionMap& ui = Map(3);
    Step();
    const u32 first_end = m_Context.GetWindowEnd();
    EXPECT_EQ(m_Manager->GetFrameStamp(), first_end);
    Input::SActionFrameWindow window = Step(20);
    EXPECT_EQ(first_end, window.m_Start);
    EXPECT_EQ(first_end + 20, window.m_End);
    EXPECT_EQ(&player, window.GetActionMap());
    EXPECT_EQ(nullptr, m_Context.GetActionQuery(6).GetActionMap()) << "no slot past 5";

    m_Context.IncrementCount();
    m_Context.IncrementCount(CInputContext::E_BLOCK_UI);
    Step();
    EXPECT_TRUE(player.IsBlockerSet(0));
    EXPECT_TRUE(ui.IsBlockerSet(0));
    m_Context.DecrementCount();
    Step();
    EXPECT_FALSE(player.IsBlockerSet(0));
    EXPECT_TRUE(ui.IsBlockerSet(0));
    m_Context.DecrementCount(CInputContext::E_BLOCK_UI);
    Step();
    EXPECT_FALSE(ui.IsBlockerSet(0));
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    m_Context.DecrementCount();
    EXPECT_TRUE(recorder.Saw("m_BlockCount > 0"));
    EXPECT_EQ(0u, m_Context.GetBlockCount());
#endif
}

TEST_F(CInputContextTest, WithoutManagerNothingAnswers)
{
    CInputContext context;
    context.Update(0.016f);
    EXPECT_EQ(nullptr, context.GetActionQuery(1).GetActionMap());
    EXPECT_FALSE(context.GetActionQuery(1).IsActionDown(3));
}

TEST_F(CInputContextTest, ManagerPostInitListsDevicesOnce)
{
    m_Platform.AddKeyboard();
    CreateManager(false);
    CInputManager input;
    EXPECT_TRUE(input.PostInit());
    EXPECT_EQ(3u, m_Manager->GetDeviceCount()) << "keyboard, eye tracker, fallback pad";
    EXPECT_TRUE(input.PostInit());
    EXPECT_EQ(3u, m_Manager->GetDeviceCount());
}

TEST(StorageDeviceManager, RegistryIsEmptyAfterStartUpAndFollowsDevices)
{
    Input::CStorageDeviceManager manager;
    EXPECT_TRUE(manager.Init(nullptr));
    EXPECT_STREQ("CStorageDeviceManager", manager.GetName());
    EXPECT_EQ(0u, manager.GetDeviceCount());
    Input::CStorageDeviceManager::Instance = &manager;
    {
        Input::IStorageDevice device;
        EXPECT_EQ(1u, manager.GetDeviceCount());
        EXPECT_FALSE(device.IsAttached());
        EXPECT_TRUE(device.TakeChanged());
        EXPECT_FALSE(device.TakeChanged());
    }
    EXPECT_EQ(0u, manager.GetDeviceCount());
    Input::CStorageDeviceManager::Instance = nullptr;
    Input::IStorageDevice orphan; // no manager: nothing to join
}
} // namespace
