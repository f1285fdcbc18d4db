// Tests of the teleport state machine through a recording stand-in for the game around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "libs/testsupport/logcapture.h"
#include "game/worldservices/teleport.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CFakeTeleportHost : public ITeleportHost
{
public:
    bool IsInLoadState() const override { return m_GameState == 3; }
    bool IsInRunState() const override { return m_GameState == 4; }
    void RequestLoadState() override { Call("RequestLoad"); }
    void SetPhysicsTeleportFlag(bool on) override { m_PhysicsFlag = on; }
    void ClearLoadSpawnReset() override { Call("ClearSpawnReset"); }
    CVector3f GetCameraPosition() const override { return m_Camera; }
    void MoveCameraTo(const CMatrix4f& target) override
    {
        m_Camera = target.GetTranslation();
        Call("MoveCamera");
    }
    void OverlayFadeToBlack(f32 seconds, u32) override { Call("FadeToBlack " + std::to_string(seconds)); }
    void OverlayFadeFromBlack(f32 seconds) override { Call("FadeFromBlack " + std::to_string(seconds)); }
    void PostEffectFadeToBlack(f32) override { Call("PostFade"); }
    void SetLoadScreenTag(bool on, const char*, i32) override { Call(on ? "LoadTagOn" : "LoadTagOff"); }
    void EndHudCountdown() override {}
    void PostEvent(const char* name) override { Call(std::string("Post ") + name); }
    void SendEvent(const char* name) override { Call(std::string("Send ") + name); }
    bool HasPlayer() const override { return m_Player; }
    bool HasCharacter() const override { return m_Player; }
    void NotifyTeleportStarted() override {}
    bool PlayerHasControl() const override { return m_Control; }
    void SetPlayerControl(bool on) override { m_Control = on; }
    void SetCharacterGuard(f32 countdown) override
    {
        if (countdown > 0.0f)
            Call("Guard");
    }
    void SetCharacterTransform(const CMatrix4f& target) override
    {
        m_Character = target.GetTranslation();
        Call("MoveCharacter");
    }
    void ForceNeutralState() override {}
    void ClearControllerFlag() override {}
    void ForceAnimationState(u32) override { Call("ForceAnimation"); }
    bool PlayerInventoryFlag() const override { return false; }
    void RefreshInventory() override {}
    void SetCharacterModelVisible() override {}
    bool HasLandscape() const override { return true; }
    bool IsLandscapeReady() const override { return m_LandscapeReady; }
    bool IsStreamerIdle() const override { return m_StreamerIdle; }
    bool AreLocationsIdle() const override { return true; }

    void Call(const std::string& text) { m_Calls.push_back(text); }
    bool Saw(const std::string& text) const { return std::find(m_Calls.begin(), m_Calls.end(), text) != m_Calls.end(); }
    size_t CountPrefix(const std::string& prefix) const
    {
        return size_t(std::count_if(m_Calls.begin(), m_Calls.end(),
                                    [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }

    /// The game-state machine's state: 3 Load, 4 Run.
    u32 m_GameState = 4;
    bool m_PhysicsFlag = false;
    bool m_Player = true;
    bool m_Control = true;
    bool m_LandscapeReady = true;
    bool m_StreamerIdle = true;
    CVector3f m_Camera;
    CVector3f m_Character;
    std::vector<std::string> m_Calls;
};

STeleportRequest RequestTo(f32 x, bool fade, f32 fade_out)
{
    STeleportRequest request;
    request.m_Target.SetTranslation(CVector3f(x, 0.0f, 0.0f));
    request.m_Fade = fade;
    request.m_FadeOutTime = fade_out;
    request.m_FadeInTime = 0.5f;
    return request;
}

/// Runs frames of `dt` until the teleport is idle (at most `limit` frames); returns the frames run.
u32 RunToEnd(CTeleporter& teleporter, f32 dt, u32 limit = 100)
{
    u32 frames = 0;
    while (teleporter.IsTeleporting() && frames < limit)
    {
        teleporter.Update(dt);
        ++frames;
    }
    return frames;
}
} // namespace

TEST(CTeleporter, WithoutFadeTheMoveHappensOnTheNextUpdate)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    teleporter.Teleport(RequestTo(10.0f, false, 0.0f));
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_MOVE_DUE));
    EXPECT_TRUE(host.m_PhysicsFlag);
    teleporter.Update(0.016f);
    EXPECT_EQ(host.m_Character.x, 10.0f);
    EXPECT_EQ(host.m_Camera.x, 10.0f);
    EXPECT_FALSE(host.m_Control);
    RunToEnd(teleporter, 0.016f);
    EXPECT_FALSE(teleporter.IsTeleporting());
    EXPECT_TRUE(host.m_Control);
    EXPECT_TRUE(host.Saw("Post game_teleporting_initiated"));
    EXPECT_TRUE(host.Saw("Post game_teleporting_completed"));
    teleporter.Update(0.016f);
    EXPECT_FALSE(host.m_PhysicsFlag);
}

TEST(CTeleporter, FadeOutOfZeroWaitsATenthOfASecond)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    teleporter.Teleport(RequestTo(10.0f, true, 0.0f));
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_FADING_OUT));
    EXPECT_TRUE(host.Saw("FadeToBlack 0.000000"));
    teleporter.Update(0.05f);
    teleporter.Update(0.05f);
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_FADING_OUT)) << "0.1 s have not yet passed";
    teleporter.Update(0.01f);
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_MOVE_DUE));
}

TEST(CTeleporter, InTheLoadStateNoFadeIsMade)
{
    CFakeTeleportHost host;
    host.m_GameState = 3;
    CTeleporter teleporter(&host);
    teleporter.Teleport(RequestTo(10.0f, true, 1.0f));
    EXPECT_FALSE(teleporter.GetInfo().m_Fade);
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_MOVE_DUE));
    EXPECT_EQ(host.CountPrefix("FadeToBlack"), 0u);
}

TEST(CTeleporter, FarTeleportWithoutLoadOnlyWarns)
{
    struct SCase
    {
        f32 m_Distance;
        bool m_ThroughLoad;
        size_t m_Warnings;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {500.0f, false, 0, "exactly 500 m is not too far"},
        {500.5f, false, 1, "beyond 500 m warns once"},
        {2000.0f, true, 0, "through the Load state nothing is said"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CFakeTeleportHost host;
        CTeleporter teleporter(&host);
        CLogCapture log;
        STeleportRequest request = RequestTo(c.m_Distance, false, 0.0f);
        request.m_ThroughLoad = c.m_ThroughLoad;
        teleporter.Teleport(request);
#if VD_LOG_ENABLED
        EXPECT_EQ(log.Count("Teleporting the player too far without entering load state!!!"), c.m_Warnings);
#endif
        EXPECT_TRUE(teleporter.IsTeleporting()) << "the teleport goes on";
    }
}

TEST(CTeleporter, ThroughLoadWaitsForTheLoadStateAndFinishesOutsideRun)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    STeleportRequest request = RequestTo(3000.0f, false, 0.0f);
    request.m_ThroughLoad = true;
    teleporter.Teleport(request);
    EXPECT_TRUE(host.Saw("Send __specialobject_cancel"));
    EXPECT_TRUE(host.Saw("RequestLoad"));
    teleporter.Update(0.016f);
    teleporter.Update(0.016f);
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_MOVE_DUE)) << "waits for the Load state";
    host.m_GameState = 3;
    host.m_LandscapeReady = false;
    teleporter.Update(0.016f); // move
    teleporter.Update(0.016f); // settle
    teleporter.Update(0.016f); // a state other than Run ends the streaming wait at once
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_FINISHING));
    teleporter.Update(0.016f);
    EXPECT_FALSE(teleporter.IsTeleporting());
}

TEST(CTeleporter, WaitsForStreamingBeforeCompleting)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    host.m_LandscapeReady = false;
    teleporter.Teleport(RequestTo(10.0f, false, 0.0f));
    RunToEnd(teleporter, 0.016f, 10);
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_WAIT_STREAMING));
    EXPECT_FALSE(teleporter.IsWorldStreamingSettled());
    host.m_LandscapeReady = true;
    host.m_StreamerIdle = false;
    teleporter.Update(0.016f);
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_WAIT_STREAMING));
    host.m_StreamerIdle = true;
    RunToEnd(teleporter, 0.016f);
    EXPECT_FALSE(teleporter.IsTeleporting());
}

TEST(CTeleporter, BeginTeleportFadeOnlyWhenIdleAndASecondRequestIsIgnored)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    teleporter.Teleport(RequestTo(10.0f, true, 1.0f));
    const size_t fades = host.CountPrefix("FadeToBlack");
    teleporter.BeginTeleportFade();
    EXPECT_EQ(teleporter.GetInfo().m_UpdateState, u32(TELEPORT_FADING_OUT));
    EXPECT_EQ(host.CountPrefix("FadeToBlack"), fades);
    teleporter.Teleport(RequestTo(99.0f, false, 0.0f));
    EXPECT_EQ(teleporter.GetInfo().m_Target.GetTranslation().x, 10.0f) << "a running teleport is not replaced";
}

TEST(CTeleporter, NoOverlayFlagSuppressesEveryOverlayFade)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    STeleportRequest request = RequestTo(10.0f, true, 0.2f);
    request.m_Flags = E_TELEPORT_FLAG_NO_OVERLAY_FADE;
    teleporter.Teleport(request);
    RunToEnd(teleporter, 0.05f);
    EXPECT_FALSE(teleporter.IsTeleporting());
    EXPECT_EQ(host.CountPrefix("FadeToBlack"), 0u);
    EXPECT_EQ(host.CountPrefix("FadeFromBlack"), 0u);
}

TEST(CTeleporter, KeepControlAwayFlagLeavesThePlayerWithoutControl)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    STeleportRequest request = RequestTo(10.0f, false, 0.0f);
    request.m_Flags = E_TELEPORT_FLAG_KEEP_CONTROL_AWAY;
    teleporter.Teleport(request);
    RunToEnd(teleporter, 0.016f);
    EXPECT_FALSE(host.m_Control);
    EXPECT_TRUE(host.Saw("ClearSpawnReset"));
}

TEST(CTeleporter, AFadeOnlyStartDoesNotMakeLaterTeleportsSkipTheirFade)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    teleporter.BeginTeleportFade();
    teleporter.Update(0.2f);
    EXPECT_TRUE(teleporter.GetInfo().m_Faded);
    EXPECT_EQ(host.CountPrefix("PostFade"), 1u);
    // The first teleport takes over the faded screen: no second post-effect fade.
    teleporter.Teleport(RequestTo(10.0f, true, 0.0f));
    RunToEnd(teleporter, 0.05f);
    EXPECT_EQ(host.CountPrefix("PostFade"), 1u);
    // The next teleport fades again.
    teleporter.Teleport(RequestTo(20.0f, true, 0.0f));
    RunToEnd(teleporter, 0.05f);
    EXPECT_EQ(host.CountPrefix("PostFade"), 2u);
    EXPECT_EQ(host.m_Character.x, 20.0f);
}

TEST(CTeleporter, CompletionEventIsSentOnceAtTheEnd)
{
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        struct CHandler : NEvent::CEventHandler
        {
            void HandleEvent(const NEvent::SEventRecord*, const NEvent::SEventArguments&) override { ++m_Calls; }
            u32 m_Calls = 0;
        } handler;
        NEvent::CEvent receive;
        receive.RegisterByName("teleport.done", NEvent::EVENT_SIGNATURE_ANY, true);
        handler.Subscribe(receive);
        NEvent::CEvent send;
        send.RegisterByName("teleport.done", NEvent::EVENT_SIGNATURE_ANY, false);

        CFakeTeleportHost host;
        CTeleporter teleporter(&host);
        STeleportRequest request = RequestTo(10.0f, false, 0.0f);
        request.m_CompletionEvent = &send;
        teleporter.Teleport(request);
        RunToEnd(teleporter, 0.016f);
        EXPECT_EQ(handler.m_Calls, 1u);
        teleporter.Teleport(RequestTo(20.0f, false, 0.0f));
        RunToEnd(teleporter, 0.016f);
        EXPECT_EQ(handler.m_Calls, 1u) << "the stored event was released";
        handler.Unsubscribe(receive);
    }
    CEventSystem::Instance = nullptr;
}

TEST(CTeleporter, ImmediateTeleportMovesAtOnce)
{
    CFakeTeleportHost host;
    host.m_Control = false;
    CTeleporter teleporter(&host);
    CMatrix4f target;
    target.SetTranslation(CVector3f(5.0f, 1.0f, 2.0f));
    teleporter.TeleportImmediately(target, 0x1234u);
    EXPECT_EQ(host.m_Character.x, 5.0f);
    EXPECT_EQ(host.m_Camera.z, 2.0f);
    EXPECT_TRUE(host.m_Control);
    EXPECT_TRUE(host.Saw("ForceAnimation"));
    EXPECT_FALSE(teleporter.IsTeleporting());
#if VD_ASSERTS_ENABLED
    host.m_Player = false;
    CAssertRecorder recorder;
    teleporter.TeleportImmediately(target, TELEPORT_NO_ANIMATION_STATE);
    EXPECT_TRUE(recorder.Saw("player != NULL"));
    EXPECT_TRUE(host.Saw("MoveCamera"));
#endif
}

#if VD_ASSERTS_ENABLED
TEST(CTeleporter, ThroughLoadFromTheLoadStateIsReported)
{
    CFakeTeleportHost host;
    host.m_GameState = 3;
    CTeleporter teleporter(&host);
    STeleportRequest request = RequestTo(10.0f, true, 0.0f);
    request.m_ThroughLoad = true;
    CAssertRecorder recorder;
    teleporter.Teleport(request);
    EXPECT_TRUE(recorder.Saw("CGameState::GetState() != CGameState::E_GAME_LOAD"));
}
#endif

namespace
{
class CFakeSpawnPoint : public ITeleportSpawnPoint
{
public:
    CMatrix4f GetTransform() const override { return m_Transform; }
    void OnUse() override { ++m_Uses; }
    CMatrix4f m_Transform;
    u32 m_Uses = 0;
};

u32 g_Broadcasts = 0;
f32 g_BroadcastRadius = 0.0f;
void RecordBroadcast(const CVector3f&, f32 radius)
{
    ++g_Broadcasts;
    g_BroadcastRadius = radius;
}
} // namespace

TEST(CTeleporter, SpawnPointTeleportTakesItsTransformAndMarksItUsed)
{
    CFakeTeleportHost host;
    CTeleporter teleporter(&host);
    CFakeSpawnPoint spawn_point;
    spawn_point.m_Transform.SetTranslation(CVector3f(7.0f, 0.0f, 0.0f));
    teleporter.TeleportToSpawnPoint(&spawn_point, STeleportRequest());
    EXPECT_EQ(spawn_point.m_Uses, 1u);
    RunToEnd(teleporter, 0.016f);
    EXPECT_EQ(host.m_Character.x, 7.0f);
#if VD_ASSERTS_ENABLED
    CAssertRecorder recorder;
    teleporter.TeleportToSpawnPoint(nullptr, STeleportRequest());
    EXPECT_TRUE(recorder.Saw("px != 0"));
#endif
}

TEST(CTeleporter, AUsedSpawnPointSendsItsEventAndBroadcastsOnlyWhenBound)
{
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        struct CHandler : NEvent::CEventHandler
        {
            void HandleEvent(const NEvent::SEventRecord*, const NEvent::SEventArguments& arguments) override
            {
                m_Type = arguments.GetType(1);
                m_Pointer = arguments.m_Pointers[0];
            }
            u8 m_Type = 0;
            const void* m_Pointer = nullptr;
        } handler;
        NEvent::CEvent receive;
        receive.RegisterByName("spawnpoint.used", NEvent::EVENT_SIGNATURE_ANY, true);
        handler.Subscribe(receive);
        NEvent::CEvent used;
        int spawn_point = 0;
        g_Broadcasts = 0;
        PlayerSpawnPointOnUse(used, &spawn_point, CVector3f(), &RecordBroadcast);
        EXPECT_EQ(g_Broadcasts, 0u) << "without a bound event nothing happens";
        used.RegisterByName("spawnpoint.used", NEvent::EVENT_SIGNATURE_ANY, false);
        PlayerSpawnPointOnUse(used, &spawn_point, CVector3f(), &RecordBroadcast);
        EXPECT_EQ(handler.m_Type, 11);
        EXPECT_EQ(handler.m_Pointer, &spawn_point);
        EXPECT_EQ(g_Broadcasts, 1u);
        EXPECT_EQ(g_BroadcastRadius, 250.0f);
        handler.Unsubscribe(receive);
    }
    CEventSystem::Instance = nullptr;
}
