// The shared frame steps around the state updates: what the pre-update, the pre-render update, the
// post-render step and the render-resource deletion call, in which order and under which conditions;
// and the pause reasons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "components/appsystem/clock.h"
#include "components/devtools/debugdraw.h"
#include "components/console/debugmenu.h"
#include "components/input/inputmanager.h"
#include "game/camera/gamecameramanager.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/settings/settingsmanager.h"
#include "game/ui/uimanager.h"

namespace
{
typedef std::vector<std::string> CCallLog;

std::string WithValue(const char* name, f32 value)
{
    return std::string(name) + "(" + std::to_string(value) + ")";
}

// Keeps every call of the shared steps on the neighbouring systems in one log.
class CRecordingServices final : public IGameStateFrameServices
{
public:
    explicit CRecordingServices(CCallLog& log) : m_Log(log) {}
    void UIProcessStaticInput() override { m_Log.push_back("UIProcessStaticInput"); }
    void UIUpdateInputTime(f32 step) override { m_Log.push_back(WithValue("UIUpdateInputTime", step)); }
    void UIEndPreUpdate() override { m_Log.push_back("UIEndPreUpdate"); }
    void SoundStartPreSimJob() override { m_Log.push_back("SoundStartPreSimJob"); }
    void SoundWaitForPreSimJob() override { m_Log.push_back("SoundWaitForPreSimJob"); }
    void SoundBeginUpdateRender(f32 render_step, f32 clock_step, f32 fraction) override
    {
        m_Log.push_back(WithValue("SoundBeginUpdateRender", render_step) + WithValue("", clock_step) +
                        WithValue("", fraction));
    }
    void SoundFinishUpdateRender() override { m_Log.push_back("SoundFinishUpdateRender"); }
    void UpdateSteamAccount() override { m_Log.push_back("UpdateSteamAccount"); }
    u32 GetInputDeviceStatus() const override { return m_DeviceStatus; }
    bool IsDeviceChangePending() const override { return m_DeviceChangePending; }
    void ClearDeviceChangePending() override
    {
        m_Log.push_back("ClearDeviceChangePending");
        m_DeviceChangePending = false;
    }
    void HandleDeviceChange() override { m_Log.push_back("HandleDeviceChange"); }
    bool IsInputActive() const override { return m_InputActive; }
    void InputUpdate(f32 step) override { m_Log.push_back(WithValue("InputUpdate", step)); }
    void InputUpdateRender(f32 step) override { m_Log.push_back(WithValue("InputUpdateRender", step)); }
    void CameraUpdateRender(f32 render_step, f32 fraction, f32 clock_step) override
    {
        m_Log.push_back(WithValue("CameraUpdateRender", render_step) + WithValue("", fraction) +
                        WithValue("", clock_step));
    }
    void CameraPostUpdateRender() override { m_Log.push_back("CameraPostUpdateRender"); }
    bool IsCameraPausing() const override { return m_CameraPausing; }
    bool IsDebugMenuPausing() const override { return m_DebugMenuPausing; }
    bool IsEventHandlerPausing() const override { return m_EventHandlerPausing; }
    void GraphicsAdvanceAnimation(f32 step) override { m_Log.push_back(WithValue("GraphicsAdvanceAnimation", step)); }
    void WaitForDrawThread() override { m_Log.push_back("WaitForDrawThread"); }
    void ReleaseOcclusionVolumeItems() override { m_Log.push_back("ReleaseOcclusionVolumeItems"); }
    void DeleteQueuedModelInstances() override { m_Log.push_back("DeleteQueuedModelInstances"); }

    CCallLog& m_Log;
    u32 m_DeviceStatus = 0;
    bool m_DeviceChangePending = false;
    bool m_InputActive = true;
    bool m_CameraPausing = false;
    bool m_DebugMenuPausing = false;
    bool m_EventHandlerPausing = false;
};

bool Contains(const CCallLog& log, const std::string& call)
{
    for (const std::string& entry : log)
        if (entry == call)
            return true;
    return false;
}

// The services installed over an input device manager, an input manager, a UI manager, a game camera
// manager and a settings manager.
class GameStateFrameStepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IGameStateFrameServices::Instance = &m_Services;
        CInputDeviceManager::Instance = &m_Devices;
        CInputManager::Instance = &m_Input;
        CUIManager::Instance = &m_UI;
        CGameCameraManager::Instance = &m_Cameras;
        CSettingsManager::Instance = &m_Settings;
        m_Info.m_StepTime = 0.25f;
        m_Info.m_ClockFrameStep = 0.5f;
        m_Info.m_RenderStep = 0.75f;
        m_Info.m_FrameFraction = 0.125f;
    }
    void TearDown() override
    {
        IGameStateFrameServices::Instance = nullptr;
        CInputDeviceManager::Instance = nullptr;
        CInputManager::Instance = nullptr;
        CUIManager::Instance = nullptr;
        CGameCameraManager::Instance = nullptr;
        CSettingsManager::Instance = nullptr;
        GameStateDebugGameStates() = false;
        CGameState::Reset();
    }
    CCallLog m_Log;
    CRecordingServices m_Services{m_Log};
    CInputDeviceManager m_Devices;
    CInputManager m_Input;
    CUIManager m_UI;
    CGameCameraManager m_Cameras;
    CSettingsManager m_Settings;
    SGameUpdateInfo m_Info;
};

TEST_F(GameStateFrameStepsTest, PreUpdateCallsTheSystemsInFrameOrder)
{
    m_Services.m_DeviceStatus = 1;
    m_Services.m_DeviceChangePending = true;
    GameState_PreUpdate(m_Info);
    const CCallLog expected = {
        "UIProcessStaticInput",
        "SoundStartPreSimJob",
        "UpdateSteamAccount",
        "HandleDeviceChange",
        "ClearDeviceChangePending",
        WithValue("InputUpdate", 0.25f),
        WithValue("UIUpdateInputTime", 0.5f),
        "SoundWaitForPreSimJob",
        "UIEndPreUpdate",
    };
    EXPECT_EQ(expected, m_Log);
    m_Log.clear();
    GameState_PreUpdate(m_Info);
    EXPECT_FALSE(Contains(m_Log, "HandleDeviceChange")) << "the change was handled once and cleared";
}

TEST_F(GameStateFrameStepsTest, DeviceChangeNeedsAStatusAndThePendingFlag)
{
    struct SCase
    {
        u32 m_Status;
        bool m_Pending;
        bool m_Handled;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, true, true, "a status and a pending change: handled"},
        {0, true, false, "no device status: the change waits"},
        {1, false, false, "nothing pending: nothing to handle"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Log.clear();
        m_Services.m_DeviceStatus = c.m_Status;
        m_Services.m_DeviceChangePending = c.m_Pending;
        GameState_PreUpdate(m_Info);
        EXPECT_EQ(c.m_Handled, Contains(m_Log, "HandleDeviceChange"));
        EXPECT_EQ(c.m_Handled, Contains(m_Log, "ClearDeviceChangePending"));
        EXPECT_EQ(c.m_Pending && !c.m_Handled, m_Services.m_DeviceChangePending);
    }
}

TEST_F(GameStateFrameStepsTest, InputIsSuspendedOnlyWhenTheSettingIsOnAndInputIsInactive)
{
    struct SCase
    {
        i32 m_Setting;
        bool m_Active;
        bool m_Managers;
        bool m_Updated;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, false, true, false, "setting on, input inactive: suspended"},
        {1, true, true, true, "setting on, input active: updated"},
        {0, false, true, true, "setting off: updated though inactive"},
        {SETTING_NOT_SET, false, true, true, "setting never stored: updated"},
        {0, true, false, false, "no input managers: nothing to update"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Log.clear();
        m_Settings.SetSettingValue(35, c.m_Setting);
        m_Services.m_InputActive = c.m_Active;
        CInputManager::Instance = c.m_Managers ? &m_Input : nullptr;
        GameState_PreUpdate(m_Info);
        GameState_PreUpdateRender(m_Info);
        EXPECT_EQ(c.m_Updated, Contains(m_Log, WithValue("InputUpdate", 0.25f)));
        EXPECT_EQ(c.m_Updated, Contains(m_Log, WithValue("InputUpdateRender", 0.25f)));
    }
}

TEST_F(GameStateFrameStepsTest, PreRenderUpdatePassesTheRenderValuesInEachSystemsOrder)
{
    GameState_PreUpdateRender(m_Info);
    const CCallLog expected = {
        WithValue("InputUpdateRender", 0.25f),
        WithValue("CameraUpdateRender", 0.75f) + WithValue("", 0.125f) + WithValue("", 0.5f),
        WithValue("SoundBeginUpdateRender", 0.75f) + WithValue("", 0.5f) + WithValue("", 0.125f),
    };
    EXPECT_EQ(expected, m_Log);

    m_Log.clear();
    CGameCameraManager::Instance = nullptr;
    CUIManager::Instance = nullptr;
    GameState_PreUpdateRender(m_Info);
    GameState_PreUpdate(m_Info);
    EXPECT_FALSE(Contains(m_Log, WithValue("CameraUpdateRender", 0.75f) + WithValue("", 0.125f) + WithValue("", 0.5f)))
        << "no camera manager";
    EXPECT_FALSE(Contains(m_Log, WithValue("UIUpdateInputTime", 0.5f))) << "no UI manager";
}

TEST_F(GameStateFrameStepsTest, StepsWithoutServicesDoNothing)
{
    IGameStateFrameServices::Instance = nullptr;
    GameState_PreUpdate(m_Info);
    GameState_PreUpdateRender(m_Info);
    GameState_PostUpdateRender(0.1f);
    CGameState::UpdateDeletionOfRenderResources();
    EXPECT_FALSE(GameStateIsInputSuspended());
    EXPECT_TRUE(m_Log.empty());
}

// The pixel-text slot of the debug drawing, kept for the overlay test.
struct SPixelText
{
    i32 m_X;
    i32 m_Y;
    f32 m_Colour[4];
    f32 m_Scale;
    std::string m_Text;
};
std::vector<SPixelText> s_PixelTexts;
void KeepPixelText(i32 x, i32 y, const f32* colour, f32 scale, const char* text)
{
    s_PixelTexts.push_back({x, y, {colour[0], colour[1], colour[2], colour[3]}, scale, text});
}

TEST_F(GameStateFrameStepsTest, StateNameOverlayFollowsTheSwitch)
{
    const SDebugDrawHooks previous = DebugDrawGetHooks();
    SDebugDrawHooks hooks;
    hooks.m_TextPixels = &KeepPixelText;
    DebugDrawSetHooks(&hooks);
    s_PixelTexts.clear();

    GameState_PreUpdate(m_Info);
    EXPECT_TRUE(s_PixelTexts.empty()) << "off by default";
    GameStateDebugGameStates() = true;
    CGameState::ChangeState(CGameState::E_GAME_LOAD);
    GameState_PreUpdate(m_Info);
    DebugDrawSetHooks(&previous);

    ASSERT_EQ(1u, s_PixelTexts.size());
    const SPixelText& text = s_PixelTexts[0];
    EXPECT_EQ(100, text.m_X);
    EXPECT_EQ(100, text.m_Y);
    EXPECT_EQ("GAME STATE LOAD", text.m_Text);
    EXPECT_EQ(1.0f, text.m_Scale);
    for (f32 channel : text.m_Colour)
        EXPECT_EQ(1.0f, channel) << "white";
}

TEST_F(GameStateFrameStepsTest, PostRenderStepChangesStateBetweenTheSoundAndTheAnimationSteps)
{
    static CCallLog* s_Log = nullptr;
    s_Log = &m_Log;
    SGameStateHandlers handlers;
    handlers.m_Enter = [] { s_Log->push_back("LoadEnter"); };
    CGameState::SetStateHandlers(CGameState::E_GAME_LOAD, handlers);
    CGameState::RequestState(CGameState::E_GAME_LOAD);
    GameState_PostUpdateRender(0.0625f);
    const CCallLog expected = {
        "CameraPostUpdateRender",
        "SoundFinishUpdateRender",
        "LoadEnter",
        WithValue("GraphicsAdvanceAnimation", 0.0625f),
    };
    EXPECT_EQ(expected, m_Log);
    EXPECT_EQ(CGameState::E_GAME_NONE, CGameState::GetRequestedState());

    m_Log.clear();
    CGameCameraManager::Instance = nullptr;
    GameState_PostUpdateRender(0.0625f);
    EXPECT_EQ((CCallLog{"SoundFinishUpdateRender", WithValue("GraphicsAdvanceAnimation", 0.0625f)}), m_Log)
        << "no camera manager, no request";
}

TEST_F(GameStateFrameStepsTest, RenderResourcesGoOnlyAfterTheDrawThreadIsIdle)
{
    CGameState::UpdateDeletionOfRenderResources();
    const CCallLog expected = {"WaitForDrawThread", "ReleaseOcclusionVolumeItems", "DeleteQueuedModelInstances"};
    EXPECT_EQ(expected, m_Log);
}
} // namespace

namespace
{
// The pause reasons each source adds, and how the clock follows them.
TEST_F(GameStateFrameStepsTest, EachPauseSourceSetsItsBitWhenItsSystemExists)
{
    CDebugMenu menu;
    struct SCase
    {
        bool m_Camera;
        bool m_DebugMenu;
        bool m_EventHandler;
        bool m_CameraManager;
        bool m_Menu;
        u32 m_Reasons;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {false, false, false, true, true, 0, "nothing pauses"},
        {true, false, false, true, true, E_PAUSE_REASON_CAMERA, "a pausing camera"},
        {false, true, false, true, true, E_PAUSE_REASON_DEBUG_MENU, "the debug menu"},
        {false, false, true, true, true, E_PAUSE_REASON_EVENT_HANDLER, "the event handler's flag"},
        {true, true, true, true, true, E_PAUSE_REASON_CAMERA | E_PAUSE_REASON_DEBUG_MENU | E_PAUSE_REASON_EVENT_HANDLER,
         "reasons combine"},
        {true, false, false, false, true, 0, "no camera manager: no camera reason"},
        {false, true, false, true, false, 0, "no debug menu: no menu reason"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Services.m_CameraPausing = c.m_Camera;
        m_Services.m_DebugMenuPausing = c.m_DebugMenu;
        m_Services.m_EventHandlerPausing = c.m_EventHandler;
        CGameCameraManager::Instance = c.m_CameraManager ? &m_Cameras : nullptr;
        CDebugMenu::Instance = c.m_Menu ? &menu : nullptr;
        EXPECT_EQ(c.m_Reasons, GetPauseReasons());
    }
    CDebugMenu::Instance = &menu;
}

TEST_F(GameStateFrameStepsTest, ClockFollowsTheReasonsSampledAtTheUpdate)
{
    Base::CClock clock;
    Base::CClock::Instance = &clock;
    CGameState::ChangeState(CGameState::E_GAME_RUN);

    m_Services.m_EventHandlerPausing = true;
    UpdatePausedStatus(m_Info);
    EXPECT_TRUE(clock.IsPaused());

    // A reason that appears and goes again between two updates is never seen.
    m_Services.m_EventHandlerPausing = false;
    UpdatePausedStatus(m_Info);
    m_Services.m_EventHandlerPausing = true;
    m_Services.m_EventHandlerPausing = false;
    UpdatePausedStatus(m_Info);
    EXPECT_FALSE(clock.IsPaused());

    // The Load state leaves the clock as it is, whatever the reasons.
    CGameState::ChangeState(CGameState::E_GAME_LOAD);
    m_Services.m_EventHandlerPausing = true;
    UpdatePausedStatus(m_Info);
    EXPECT_FALSE(clock.IsPaused());
    Base::CClock::Instance = nullptr;
}
} // namespace
