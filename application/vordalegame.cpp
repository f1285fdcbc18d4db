// The game object the frame loop drives: one frame of the game-state machine per update.
#include "application/vordalegame.h"

#include <cstdio>
#include <memory>
#include <string>

#include "application/application.h"
#include "application/gameframeservices.h"
#include "application/window.h"
#include "components/appsystem/clock.h"
#include "components/devtools/debugdraw.h"
#include "components/filesystem/fssetup.h"
#include "components/base/locator.h"
#include "components/devtools/telemetry.h"
#include "components/console/console.h"
#include "components/console/debugmenu.h"
#include "components/console/developertools.h"
#include "components/console/keyboardrouter.h"
#include "components/console/versioninfo.h"
#include "components/gamesystem/clocksystem.h"
#include "components/gamesystem/cpufragmentstartup.h"
#include "components/graphics/environmentgfx.h"
#include "components/graphics/graphicsengine.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicsmemory.h"
#include "components/physics/physicssystem.h"
#include "components/sound/soundsystem.h"
#include "game/character/charactermanager.h"
#include "game/debugpages/debugio.h"
#include "game/debugtools/debugtoolsgame.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestatefrontend.h"
#include "game/gamestates/gamestateloadstatus.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/resource/gameresourcecache.h"
#include "game/resource/resourcesystems.h"
#include "game/roads/roadsystem.h"
#include "game/sound/gamesoundsystems.h"
#include "game/ui/uimanager.h"
#include "game/worldservices/worldservicessystems.h"
#include "game/ai/aisystem.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/timer.h"
#include "platform/inputplatform/sdlinputplatform.h"

namespace
{
/// The headless frame loop advances the game by one simulation step per frame.
constexpr f32 GAME_FRAME_SECONDS = GAME_SIMULATION_STEP;
/// Memory tag the string locator is made under.
constexpr u8 LOCATOR_MEMORY_TAG = 25;

/// The game's systems in play: the Run state, or the Frontend's main menu.
bool IsGamePlay()
{
    const CGameState::EGameState state = CGameState::GetState();
    return state == CGameState::E_GAME_RUN ||
           (state == CGameState::E_GAME_FRONTEND && CGameStateFrontend::GetSubState() == CGameStateFrontend::EMainMenu);
}

/// The frame's end on the graphics side: the graphics engine's frame, after which the engine clock
/// takes its reading for the next frame.
void GraphicsFrame()
{
    if (NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance)
        graphics->RenderFrame();
    if (Base::CClock* clock = Base::CClock::Instance)
        clock->Update();
}

/// The developer pages the game top level draws each frame: the file-system and streamer pages and the
/// resource budgets of the game's resource cache.
void UpdateDebugPages()
{
    DebugIoUpdate(GetVfs());
    GameResourceCacheUpdateDebug(CReserveWorld::Instance ? CReserveWorld::Instance->GetGameResourceCache() : nullptr);
}

class CVordaleGame : public IApplicationGame
{
public:
    CVordaleGame()
    {
        IGameStateFrameServices::Instance = &m_FrameServices;
        // The game's string locator: localised texts by id for every system that shows text.
        if (!CLocator::Instance)
        {
            MemoryScopePush(LOCATOR_MEMORY_TAG);
            m_Locator = std::make_unique<CLocator>();
            MemoryScopePop();
            CLocator::Instance = m_Locator.get();
        }
        DebugIoInit();
        InitVersionInformation(m_Version, __DATE__, CDebugMenu::Instance);
    }
    ~CVordaleGame() override { ReleaseFrameServices(); }

    bool Update() override
    {
        if (Base::CClock* clock = Base::CClock::Instance)
            clock->UpdateFrameRealTime();
        const u64 start = TimerGetTicks();
        const bool running = m_Flow.Update(GAME_FRAME_SECONDS);
        m_FrameTicks += TimerGetTicks() - start;
        ++m_Frames;
        DebugToolsGameFrameStep();
        UpdateDebugPages();
        DrawVersionInformation(m_Version);
        // The game's per-frame Telemetry step: its console commands join once the console exists.
        TelemetryRegisterCommands();
        if (m_Locator)
            m_Locator->Update();
        GraphicsFrame();
        const CGameState::EGameState state = CGameState::GetState();
        if (state == CGameState::E_GAME_FRONTEND || state == CGameState::E_GAME_LOAD || state == CGameState::E_GAME_RUN)
        {
            if (!m_StartupScriptRun)
                RunStartupScript();
        }
        return running;
    }
    bool IsRestartRequested() const override { return false; }
    void Shutdown() override
    {
        DebugToolsGameShutdown();
        DebugIoShutdown();
        ShutdownVersionInformation(m_Version);
        m_Flow.Shutdown();
        ReleaseFrameServices();
        PrintRunSummary();
        m_Locator.reset();
    }

private:
    void ReleaseFrameServices()
    {
        if (IGameStateFrameServices::Instance == &m_FrameServices)
            IGameStateFrameServices::Instance = nullptr;
    }

    /// Once the game reaches the Frontend the "-buttfile=" script runs at once (no waits); the Frontend
    /// queues the autorun script itself.
    void RunStartupScript()
    {
        m_StartupScriptRun = true;
        if (!CConsole::Instance)
            return;
        CConsole::Instance->SetStartupButtfile(GetStartupButtfile());
        CConsole::Instance->RunStartupButtfile();
        ClearStartupButtfile();
    }

    /// The states the run went through, its frames and the mean time of a frame's game update, on
    /// standard output and in the log.
    void PrintRunSummary() const
    {
        std::string states;
        for (const i32 state : m_Flow.GetStatesReached())
            states += std::string(states.empty() ? "" : " -> ") + CGameState::GetStateName(state);
        const f64 mean_ms = m_Frames ? f64(m_FrameTicks) * 1000.0 / f64(TIMER_FREQUENCY) / f64(m_Frames) : 0.0;
        std::printf("VordaleKwy run: %s; %u frames; %.3f ms per frame\n", states.c_str(), m_Frames, mean_ms);
        std::fflush(stdout);
        VD_LOG_INFO("APPLICATION", "Run summary: %s; %u frames; %.3f ms per frame", states.c_str(), m_Frames, mean_ms);
    }

    CGameFrameServices m_FrameServices;
    CGameFlow m_Flow;
    SVersionInformation m_Version;
    std::unique_ptr<CLocator> m_Locator;
    bool m_StartupScriptRun = false;
    u32 m_Frames = 0;
    u64 m_FrameTicks = 0;
};

/// Plugs the first, least versions of the systems built so far in for the manager's do-nothing ones.
void PostWindowMessage(u32 message, u64 wparam, i64 lparam, void*)
{
    WindowPostMessage(message, wparam, lparam);
}

// "--window": a window whose keys, mouse and focus reach the message queue, and real devices through SDL.
// When it cannot open, input stays on the headless devices.
void OpenInputWindow()
{
    static InputPlatform::CSdlInputPlatform s_Sdl;
    const SMainWindow* window = WindowGet();
    if (!s_Sdl.OpenWindow(window ? window->m_Title : "VordaleKwy", window ? window->m_Width : 1280,
                          window ? window->m_Height : 720))
    {
        VD_LOG_ERROR("INPUT", "%s; input stays headless", s_Sdl.GetError().c_str());
        return;
    }
    s_Sdl.SetMessageSink(&PostWindowMessage, nullptr);
    Input::SetInputPlatform(&s_Sdl);
    Input::SetInputWindow(s_Sdl.GetWindowHandle());
}

void RegisterSystemCreators()
{
    ClockRegisterSystem();
    PhysicsRegisterSystem();
    NGraphicsEngine::GraphicsRegisterSystems();
    EnvironmentGfxRegisterSystem();
    SoundRegisterSystem();
    InputRegisterSystems();
    UIRegisterSystem();
    LandscapeRegisterSystem();
    CharacterRegisterSystem();
    ReserveWorldRegisterSystem();
    ResourceRegisterSystems();
    OnlineRegisterSystems();
    GameWorldRegisterSystem();
    WorldServicesRegisterSystems();
    AiRegisterSystem();
    RoadsRegisterSystem(&LoadingSetRoadManager);
    GameSoundRegisterSystems(&IsGamePlay);
}

bool StartGameServices(i32 argc, char** argv)
{
    // Chosen before any system exists: the physics system makes its memory with it.
    PhysicsSetMemoryKind(ParsePhysicsMemoryOption(argc, argv));
    CpuFragmentStartupSetDebugRenderer(g_DebugRenderer);
    RegisterSystemCreators();
    GameConsoleInstallSystemCreators();
    GameWorldSetArguments(argc, argv);
    // Keys reach the keyboard router first (console, then hot keys).
    SWindowInputRouting routing;
    routing.m_RouterKeyDown = &KeyboardRouterWindowKeyDown;
    routing.m_RouterChar = &KeyboardRouterWindowChar;
    WindowSetInputRouting(&routing);
    const SProgramOptions& options = ApplicationGetOptions();
    if (options.m_Window)
        OpenInputWindow();
    CGameStateFrontend::SetBenchmark(options.m_BenchmarkMode != 0, options.m_BenchmarkArgument);
    return GameStartup(argc, argv);
}

IApplicationGame* CreateGame(i32, char**)
{
    return new CVordaleGame();
}

void DestroyGame(IApplicationGame* game)
{
    delete game;
}
} // namespace

void VordaleGameInstallHooks()
{
    SApplicationGameHooks hooks;
    hooks.m_GameStartup = &StartGameServices;
    hooks.m_CreateGame = &CreateGame;
    hooks.m_DestroyGame = &DestroyGame;
    hooks.m_GameServicesShutdown = &GameServicesShutdown;
    ApplicationSetGameHooks(&hooks);
}
