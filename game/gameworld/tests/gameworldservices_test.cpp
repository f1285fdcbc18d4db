// Game world services: the teleport advancing in PostSim through the installed host, screen fades, the
// location system and its loading state, the civilian-rule subscription's thread and reload dispatch.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "components/base/consoleregistry.h"
#include "components/base/consolevariable.h"
#include "components/filesystem/runtimecontainerloader.h"
#include "components/events/tdfsubscription.h"
#include "components/devtools/telemetry.h"
#include "components/console/debugmenu.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "game/gameworld/tests/gameworldtestclasses.h"
#include "libs/corelibs/base/hash.h"

namespace
{
// The world's own host with a game state, a ready landscape and a record of the screen calls.
class CRecordingTeleportHost : public CGameWorldTeleportHost
{
public:
    explicit CRecordingTeleportHost(const CGameLocationSystem* locations) : CGameWorldTeleportHost(locations) {}
    bool IsInRunState() const override { return m_Running; }
    bool HasLandscape() const override { return true; }
    bool IsLandscapeReady() const override { return m_LandscapeReady; }
    void MoveCameraTo(const CMatrix4f&) override { m_Calls.push_back("MoveCamera"); }
    void OverlayFadeToBlack(f32 seconds, u32) override { m_Calls.push_back("FadeToBlack " + Text(seconds)); }
    void OverlayFadeFromBlack(f32 seconds) override { m_Calls.push_back("FadeFromBlack " + Text(seconds)); }

    static std::string Text(f32 value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%.2f", value);
        return buffer;
    }

    bool m_Running = true;
    bool m_LandscapeReady = true;
    std::vector<std::string> m_Calls;
};

SGameStepRecord Step(f32 clock_step, bool paused = false)
{
    SGameStepRecord record;
    record.m_StepTime = 1.0f / 30.0f;
    record.m_ClockFrameStep = clock_step;
    record.m_Paused = paused;
    return record;
}

STeleportRequest Request(bool fade, f32 fade_out, f32 fade_in)
{
    STeleportRequest request;
    request.m_Target.SetTranslation(CVector3f(10.0f, 0.0f, 10.0f));
    request.m_Fade = fade;
    request.m_FadeOutTime = fade_out;
    request.m_FadeInTime = fade_in;
    return request;
}

class CGameWorldServicesTest : public CGameWorldFixture
{
protected:
    void SetUp() override
    {
        CGameWorldFixture::SetUp();
        m_Host = std::make_unique<CRecordingTeleportHost>(&m_World->GetLocationSystem());
        ASSERT_TRUE(m_World->SetTeleportHost(m_Host.get()));
    }
    // The world goes in the base's TearDown, before the host it may still point at.

    std::unique_ptr<CRecordingTeleportHost> m_Host;
};

// A world container whose root lists the given locations.
std::vector<u8> WorldFile(u32 locations)
{
    SRtpcNode root;
    for (u32 i = 0; i < locations; ++i)
    {
        SRtpcNode location;
        location.m_Name = 100 + i;
        root.m_Children.push_back(location);
    }
    return CRtpcBuilder::Build(1, root);
}
} // namespace

// ---- Teleport ------------------------------------------------------------------------------------------

TEST_F(CGameWorldServicesTest, ATeleportAdvancesOncePerPostSimWithTheUnscaledFrameTimeEvenWhenPaused)
{
    m_World->Teleport(Request(true, 0.5f, 0.25f));
    EXPECT_TRUE(m_World->IsTeleporting());
    struct SCase
    {
        f32 m_ClockStep;
        bool m_Paused;
        u32 m_State;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0.3f, false, TELEPORT_FADING_OUT, "0.6 s of countdown, 0.3 s gone"},
        {0.4f, true, TELEPORT_MOVE_DUE, "a paused step still counts the frame time down"},
        {0.0f, false, TELEPORT_MOVED, "the move is made on the next PostSim"},
        {0.0f, false, TELEPORT_WAIT_STREAMING, "one frame of settling"},
        {0.0f, false, TELEPORT_FINISHING, "the landscape is ready and nothing streams"},
        {0.0f, false, TELEPORT_IDLE, "fading in ends the teleport"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_World->UpdatePostSim(Step(c.m_ClockStep, c.m_Paused));
        EXPECT_EQ(c.m_State, m_World->GetTeleportInfo().m_UpdateState);
    }
    EXPECT_FALSE(m_World->IsTeleporting());
    const std::vector<std::string> expected = {"FadeToBlack 0.50", "MoveCamera", "FadeFromBlack 0.25"};
    EXPECT_EQ(expected, m_Host->m_Calls);
    // The other phases leave the state machine alone.
    m_World->BeginTeleportFade();
    m_World->UpdatePreSim(Step(1.0f));
    m_World->UpdatePostCamera(Step(1.0f));
    EXPECT_EQ(TELEPORT_FADE_ONLY, m_World->GetTeleportInfo().m_UpdateState);
    EXPECT_FALSE(m_World->GetTeleportInfo().m_Faded);
}

TEST_F(CGameWorldServicesTest, LoadingLocationsHoldTheTeleportUntilTheyAreIn)
{
    CGameLocationSystem& locations = m_World->GetLocationSystem();
    const std::vector<u8> block = WorldFile(3);
    CRuntimeContainerLoader loader(block.data(), block.size());
    ASSERT_TRUE(locations.CreateFrom("locations/world.bin", loader.GetRoot()));
    for (u32 hash : {1u, 2u, 3u})
        EXPECT_TRUE(locations.RequestLoad(hash));
    m_World->Teleport(Request(false, 0.0f, 0.0f));
    EXPECT_EQ(TELEPORT_MOVE_DUE, m_World->GetTeleportInfo().m_UpdateState);
    struct SCase
    {
        u32 m_Locations;
        u32 m_State;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_GAME_LOCATIONS_LOADING, TELEPORT_MOVED, "the first location loads while the player moves"},
        {E_GAME_LOCATIONS_LOADING, TELEPORT_WAIT_STREAMING, "the second loads"},
        {E_GAME_LOCATIONS_LOADING, TELEPORT_WAIT_STREAMING, "the wait holds while the third loads"},
        {E_GAME_LOCATIONS_IDLE, TELEPORT_FINISHING, "all in: streaming has settled"},
        {E_GAME_LOCATIONS_IDLE, TELEPORT_IDLE, "done"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_World->UpdatePostSim(Step(0.0f));
        EXPECT_EQ(c.m_Locations, locations.GetLoadingState());
        EXPECT_EQ(c.m_State, m_World->GetTeleportInfo().m_UpdateState);
    }
    EXPECT_EQ(3u, locations.GetLoadedCount());
}

TEST_F(CGameWorldServicesTest, TheHostChangesOnlyWhileIdleAndAnswersForTheGameState)
{
    EXPECT_TRUE(m_World->IsGameRunning());
    m_Host->m_Running = false;
    EXPECT_FALSE(m_World->IsGameRunning());

    m_World->Teleport(Request(false, 0.0f, 0.0f));
    CRecordingTeleportHost other(&m_World->GetLocationSystem());
    EXPECT_FALSE(m_World->SetTeleportHost(&other));
#if VD_LOG_ENABLED
    EXPECT_EQ(1u, m_Log.Count("The teleport host cannot change while a teleport is in progress."));
#endif
    // Outside the Run state the wait for streaming ends at once.
    for (i32 frame = 0; frame < 4; ++frame)
        m_World->UpdatePostSim(Step(0.0f));
    EXPECT_FALSE(m_World->IsTeleporting());
    EXPECT_TRUE(m_World->SetTeleportHost(&other));
    EXPECT_TRUE(m_World->IsGameRunning());

    // The world's own host knows no game state and no landscape.
    EXPECT_TRUE(m_World->SetTeleportHost(nullptr));
    EXPECT_FALSE(m_World->IsGameRunning());
    EXPECT_FALSE(m_World->IsWorldStreamingSettled());
    m_World->Teleport(Request(false, 0.0f, 0.0f));
    EXPECT_TRUE(m_World->GetDefaultTeleportHost().GetPhysicsTeleportFlag());
    for (i32 frame = 0; frame < 4; ++frame)
        m_World->UpdatePostSim(Step(0.0f));
    EXPECT_FALSE(m_World->IsTeleporting());
    m_World->UpdatePostSim(Step(0.0f));
    EXPECT_FALSE(m_World->GetDefaultTeleportHost().GetPhysicsTeleportFlag());
    EXPECT_TRUE(m_World->SetTeleportHost(m_Host.get()));
}

TEST_F(CGameWorldServicesTest, FadeOutAndInFadesToBlackThenBack)
{
    m_World->FadeOutAndIn(0.5f, 1.5f);
    const std::vector<std::string> expected = {"FadeToBlack 0.50", "FadeFromBlack 1.50"};
    EXPECT_EQ(expected, m_Host->m_Calls);
    EXPECT_FALSE(m_World->IsTeleporting());
}

// ---- Locations -----------------------------------------------------------------------------------------

TEST(GameLocationSystemTest, RequestsQueueOnceAndLoadOneAtATime)
{
    CGameLocationSystem locations;
    EXPECT_FALSE(locations.RequestLoad(1)) << "nothing is requested before the world file is read";
    EXPECT_FALSE(locations.CreateFrom("locations/world.bin", nullptr));
    EXPECT_FALSE(locations.Create(""));
    EXPECT_FALSE(locations.IsCreated());

    const std::vector<u8> block = WorldFile(2);
    CRuntimeContainerLoader loader(block.data(), block.size());
    ASSERT_TRUE(locations.CreateFrom("locations/world.bin", loader.GetRoot()));
    EXPECT_EQ("locations/world.bin", locations.GetPath());
    EXPECT_EQ(2u, locations.GetLocationCount());
    EXPECT_EQ(u32(E_GAME_LOCATIONS_IDLE), locations.GetLoadingState());

    struct SCase
    {
        u32 m_Hash;
        bool m_Queued;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {7, true, "a new location"},
        {7, false, "already queued"},
        {0, false, "no location has the hash 0"},
        {8, true, "a second location"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Queued, locations.RequestLoad(c.m_Hash));
    }
    EXPECT_EQ(u32(E_GAME_LOCATIONS_PENDING), locations.GetLoadingState());
    locations.Update();
    EXPECT_EQ(u32(E_GAME_LOCATIONS_LOADING), locations.GetLoadingState());
    EXPECT_FALSE(locations.RequestLoad(7)) << "loading";
    locations.Update();
    locations.Update();
    EXPECT_EQ(u32(E_GAME_LOCATIONS_IDLE), locations.GetLoadingState());
    EXPECT_TRUE(locations.IsLoaded(7));
    EXPECT_TRUE(locations.IsLoaded(8));
    EXPECT_FALSE(locations.RequestLoad(8)) << "loaded";

    EXPECT_TRUE(locations.RequestLoad(9));
    locations.UnloadAll();
    EXPECT_EQ(0u, locations.GetLoadedCount());
    EXPECT_EQ(u32(E_GAME_LOCATIONS_IDLE), locations.GetLoadingState());
    EXPECT_TRUE(locations.IsCreated());

    locations.SetCloseLocationsEnabled(false);
    locations.Shutdown();
    EXPECT_FALSE(locations.IsCreated());
    EXPECT_TRUE(locations.GetCloseLocationsEnabled());
    EXPECT_FALSE(locations.RequestLoad(1));
}

TEST(GameLocationSystemTest, OnlyTheExactSwitchTurnsCloseLocationsOff)
{
    struct SCase
    {
        std::vector<const char*> m_Arguments;
        bool m_Disabled;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{"VordaleKwy", "-disable_closelocations"}, true, "the switch"},
        {{"VordaleKwy", nullptr, "-disable_closelocations"}, true, "null arguments are skipped"},
        {{"VordaleKwy", "-disable_closelocations=1"}, false, "the switch takes no value"},
        {{"VordaleKwy", "-DISABLE_CLOSELOCATIONS"}, false, "options are case-sensitive"},
        {{}, false, "no arguments"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Disabled, GameLocationsDisabledByArguments(i32(c.m_Arguments.size()), c.m_Arguments.data()));
    }
    EXPECT_FALSE(GameLocationsDisabledByArguments(3, nullptr));
}

TEST_F(CGameWorldServicesTest, ShutdownUnloadsEveryLocationAndForgetsTheWorldFile)
{
    CGameLocationSystem& locations = m_World->GetLocationSystem();
    const std::vector<u8> block = WorldFile(1);
    CRuntimeContainerLoader loader(block.data(), block.size());
    ASSERT_TRUE(locations.CreateFrom("locations/world.bin", loader.GetRoot()));
    locations.RequestLoad(5);
    m_World->UpdateLoading(SGameUpdateInfo());
    m_World->UpdateLoading(SGameUpdateInfo());
    EXPECT_TRUE(locations.IsLoaded(5)) << "the Load state's update advances the locations";
    m_World->Shutdown();
    EXPECT_FALSE(locations.IsCreated());
    EXPECT_EQ(0u, locations.GetLoadedCount());
    EXPECT_EQ("", m_World->GetWorldFile());
}

// ---- Civilian-rule events ------------------------------------------------------------------------------

TEST(GameWorldEventsTest, AnInitialisationOffTheMainThreadSubscribesOnTheWorldsNextMainThreadUpdate)
{
    CLogCapture log;
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    {
        CGameWorld world;
        std::thread init_thread([&] { EXPECT_TRUE(world.Init(nullptr)); });
        init_thread.join();
        EXPECT_FALSE(world.AreCivilianRuleEventsSubscribed());
        NEvent::SendEventsByName("civ.rule.disable");
        EXPECT_TRUE(GameWorldGetCivilianRulesEnabled()) << "not subscribed yet";

        world.UpdatePreSim(Step(0.0f, true));
        EXPECT_TRUE(world.AreCivilianRuleEventsSubscribed());
        struct SCase
        {
            const char* m_Event;
            bool m_Enabled;
            const char* m_pWhy;
        };
        const SCase cases[] = {
            {"civ.rule.disable", false, "disable"},
            {"civ.rule.enable", true, "enable"},
        };
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.m_pWhy);
            NEvent::SendEventsByName(c.m_Event);
            EXPECT_EQ(c.m_Enabled, GameWorldGetCivilianRulesEnabled());
        }
        // A second initialisation binds and subscribes nothing more.
        EXPECT_TRUE(world.Init(nullptr));
        world.Shutdown();
    }
    NEvent::SendEventsByName("civ.rule.disable");
    EXPECT_TRUE(GameWorldGetCivilianRulesEnabled()) << "the destroyed world unsubscribed";
    CEventSystem::Instance = nullptr;
}

// ---- Resource reloads ----------------------------------------------------------------------------------

TEST(GameWorldReloadTest, EachLoaderTypeRefreshesItsTarget)
{
    struct SCase
    {
        u32 m_Type;
        EResourceReloadTarget m_Target;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, E_RELOAD_TARGET_POST_EFFECTS, "texture"},
        {22, E_RELOAD_TARGET_TDF_SUBSCRIBERS, "effect"},
        {23, E_RELOAD_TARGET_TDF_SUBSCRIBERS, "billboard trim details"},
        {40, E_RELOAD_TARGET_TDF_SUBSCRIBERS, "first tuning type"},
        {49, E_RELOAD_TARGET_TDF_SUBSCRIBERS, "last of the first tuning run"},
        {50, E_RELOAD_TARGET_NONE, "the gap after 49"},
        {53, E_RELOAD_TARGET_NONE, "a gap between tuning types"},
        {57, E_RELOAD_TARGET_TDF_SUBSCRIBERS, "tuning type 57"},
        {62, E_RELOAD_TARGET_TDF_SUBSCRIBERS, "last tuning type"},
        {63, E_RELOAD_TARGET_NONE, "past the tuning types"},
        {28, E_RELOAD_TARGET_SHADER_PARAMETERS, "vertex program"},
        {29, E_RELOAD_TARGET_SHADER_PARAMETERS, "fragment program"},
        {0, E_RELOAD_TARGET_NONE, "no type"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Target, GameWorldReloadTarget(c.m_Type));
    }
}

namespace
{
i32 g_PostEffectRefreshes = 0;
i32 g_ShaderRefreshes = 0;
std::vector<u32> g_SpawnReloads;
} // namespace

TEST_F(CGameWorldServicesTest, AReloadRefreshesItsTargetTellsTheSpawnSystemAndIsListed)
{
    g_PostEffectRefreshes = 0;
    g_ShaderRefreshes = 0;
    g_SpawnReloads.clear();
    SGameWorldReloadHooks hooks;
    hooks.m_RefreshPostEffects = [] { ++g_PostEffectRefreshes; };
    hooks.m_RefreshShaderParameters = [] { ++g_ShaderRefreshes; };
    hooks.m_SpawnSystemReloaded = [](u32 type, u32, const char*) { g_SpawnReloads.push_back(type); };
    GameWorldSetReloadHooks(hooks);
    NTDFSubscription::TDFSubscriptionService service;
    NTDFSubscription::TDFSubscriptionService::Instance = &service;

    m_World->OnResourceReloaded(1, 0x11, "textures/a.ddsc");
    m_World->OnResourceReloaded(22, 0x22, "effects/b.effc");
    m_World->OnResourceReloaded(29, 0x29, "shaders/c.fp");
    m_World->OnResourceReloaded(5, 0x05, "models/d.modelc");
    EXPECT_EQ(1, g_PostEffectRefreshes);
    EXPECT_EQ(1u, service.GetPendingCount());
    EXPECT_EQ(1, g_ShaderRefreshes);
    const std::vector<u32> expected = {1, 22, 29, 5};
    EXPECT_EQ(expected, g_SpawnReloads);
    EXPECT_EQ("Reloaded models/d.modelc", m_World->GetReloadLine(3).m_Text);

    // Without the subscription service the notification is reported and skipped.
    NTDFSubscription::TDFSubscriptionService::Instance = nullptr;
    {
        CAssertRecorder recorder;
        m_World->OnResourceReloaded(40, 0x40, "tuning/e.bin");
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("NTDFSubscription::TDFSubscriptionService::Instance != NULL"));
#endif
    }
    EXPECT_EQ(1u, service.GetPendingCount());
    EXPECT_EQ("Reloaded tuning/e.bin", m_World->GetReloadLine(4).m_Text);
    GameWorldSetReloadHooks(SGameWorldReloadHooks());
}

// ---- Telemetry and console variables -------------------------------------------------------------------

TEST_F(CGameWorldServicesTest, TheVehicleTelemetryVariablesReadTheVehicleCounters)
{
    SGameWorldVehicleCounters counters;
    counters.m_Counts[0] = 12;
    counters.m_Counts[5] = 3;
    counters.m_Counts[9] = 4;
    counters.m_Milliseconds[0] = 1.5f;
    counters.m_Milliseconds[8] = 0.5f;
    struct SCase
    {
        const char* m_Plot;
        u32 m_Mask;
        u32 m_Kind;
        f32 m_Value;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"instances/Vehicles(count)", 0x40, E_TELEMETRY_PLOT_INT_FUNCTION, 12.0f, "all vehicles"},
        {"instances/Airplanes(count)", 0x10040, E_TELEMETRY_PLOT_INT_FUNCTION, 3.0f, "a vehicle kind"},
        {"instances/LOD 3 Veh. Phys.(count)", 0x20040, E_TELEMETRY_PLOT_INT_FUNCTION, 4.0f, "a physics LOD"},
        {"update/Total Veh. Sim(ms)", 0x40040, E_TELEMETRY_PLOT_FLOAT_FUNCTION, 1.5f, "total simulation time"},
        {"update/Average LOD 2 Veh. Sim(ms)", 0x80040, E_TELEMETRY_PLOT_FLOAT_FUNCTION, 0.5f, "an average"},
        {"update/Average LOD 3 Veh. Sim(ms)", 0x80040, E_TELEMETRY_PLOT_FLOAT_FUNCTION, 0.0f, "a counter left at 0"},
    };
    for (bool with_counters : {true, false})
    {
        GameWorldSetVehicleCounters(with_counters ? &counters : nullptr);
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.m_pWhy);
            u32 found = 0;
            for (u32 i = 0; i < TelemetryGetPlotCount(); ++i)
            {
                const STelemetryPlot* plot = TelemetryGetPlot(i);
                if (std::string(plot->m_Name) != c.m_Plot)
                    continue;
                ++found;
                EXPECT_EQ(c.m_Mask, plot->m_Mask);
                EXPECT_EQ(c.m_Kind, plot->m_Kind);
                const f32 value = plot->m_Kind == E_TELEMETRY_PLOT_INT_FUNCTION
                                      ? f32(reinterpret_cast<TelemetryIntGetter>(plot->m_Source)())
                                      : reinterpret_cast<TelemetryFloatGetter>(plot->m_Source)();
                EXPECT_EQ(with_counters ? c.m_Value : 0.0f, value);
            }
            EXPECT_EQ(1u, found) << "registered once, however often worlds initialise";
        }
    }
}

TEST(GameWorldConsoleTest, UpdateSpeedIsAConsoleVariableWhileTheWorldIsUpAndAMenuEntryOnce)
{
    CLogCapture log;
    Base::CConsoleRegistry console;
    Base::SetConsole(&console);
    CDebugMenu menu;
    for (i32 run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run == 0 ? "first world" : "second world of the run");
        CGameWorld world;
        EXPECT_TRUE(world.Initialize());
        EXPECT_TRUE(world.PostInitialize());
        const Base::SConsoleVariable* variable = console.FindVariable("debug_updatespeed");
        ASSERT_NE(nullptr, variable);
        EXPECT_EQ(&GameWorldDebugUpdateSpeed(), variable->m_Address);
        EXPECT_EQ("Sets the speed of the game (0,1)", variable->m_Help);
        EXPECT_FLOAT_EQ(0.1f, f32(variable->m_Step));
        ASSERT_NE(nullptr, menu.FindEntry("Update Speed"));
        world.Shutdown();
        EXPECT_EQ(nullptr, console.FindVariable("debug_updatespeed"));
    }
    u32 entries = 0;
    for (const SDebugMenuEntry& entry : menu.GetEntries())
        entries += entry.m_Path == "Update Speed" ? 1 : 0;
    EXPECT_EQ(1u, entries);
    Base::SetConsole(nullptr);
}
