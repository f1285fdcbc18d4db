// The game object the frame loop drives: one frame of the game-state machine per update.
#include "application/vordalegame.h"

#include <cstring>
#include <string>

#include "application/application.h"
#include "application/window.h"
#include "components/base/debugdraw.h"
#include "components/console/console.h"
#include "components/console/developertools.h"
#include "components/console/keyboardrouter.h"
#include "components/gamesystem/cpufragmentstartup.h"
#include "components/graphics/environmentgfx.h"
#include "components/graphics/graphicsengine.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "components/sound/soundsystem.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gameflow.h"
#include "game/gamestates/gamestate.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/ui/uimanager.h"

namespace
{
/// The fixed simulation step of the headless frame loop.
constexpr f32 GAME_STEP_SECONDS = 1.0f / 30.0f;

/// The autorun script: the text after "--autorun_buttfile=" on the command line, or "autorun".
std::string s_AutorunButtfile = "autorun";

void ReadAutorunOption(i32 argc, char** argv)
{
    static const char kOption[] = "--autorun_buttfile=";
    for (i32 i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kOption, sizeof(kOption) - 1) == 0)
            s_AutorunButtfile = argv[i] + sizeof(kOption) - 1;
}

class CVordaleGame : public IApplicationGame
{
public:
    bool Update() override
    {
        const bool running = m_Flow.Update(GAME_STEP_SECONDS);
        const CGameState::EGameState state = CGameState::GetState();
        if (state == CGameState::E_GAME_FRONTEND || state == CGameState::E_GAME_LOAD || state == CGameState::E_GAME_RUN)
        {
            if (!m_StartupScriptRun)
                RunStartupScript();
        }
        return running;
    }
    bool IsRestartRequested() const override { return false; }
    void Shutdown() override { m_Flow.Shutdown(); }

private:
    /// Once the game reaches the Frontend: the "-buttfile=" script runs at once (no waits), then the
    /// autorun script ("--autorun_buttfile=", default "autorun") is queued and advances a line per frame.
    void RunStartupScript()
    {
        m_StartupScriptRun = true;
        if (!CConsole::Instance)
            return;
        CConsole::Instance->SetStartupButtfile(GetStartupButtfile());
        CConsole::Instance->RunStartupButtfile();
        ClearStartupButtfile();
        CConsole::Instance->ReadButtfile(s_AutorunButtfile);
    }

    CGameFlow m_Flow;
    bool m_StartupScriptRun = false;
};

/// Plugs the first, least versions of the systems built so far in for the manager's do-nothing ones.
void RegisterSystemCreators()
{
    PhysicsRegisterSystem();
    NGraphicsEngine::GraphicsRegisterSystems();
    EnvironmentGfxRegisterSystem();
    SoundRegisterSystem();
    InputRegisterSystems();
    UIRegisterSystem();
    LandscapeRegisterSystem();
    CharacterRegisterSystem();
    ReserveWorldRegisterSystem();
    OnlineRegisterSystems();
    GameWorldRegisterSystem();
}

bool StartGameServices(i32 argc, char** argv)
{
    CpuFragmentStartupSetDebugRenderer(g_DebugRenderer);
    RegisterSystemCreators();
    GameConsoleInstallSystemCreators();
    ReadAutorunOption(argc, argv);
    GameWorldSetArguments(argc, argv);
    // Keys reach the keyboard router first (console, then hot keys).
    SWindowInputRouting routing;
    routing.m_RouterKeyDown = &KeyboardRouterWindowKeyDown;
    routing.m_RouterChar = &KeyboardRouterWindowChar;
    WindowSetInputRouting(&routing);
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
