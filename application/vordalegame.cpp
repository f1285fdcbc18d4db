// The game object the frame loop drives: one frame of the game-state machine per update.
#include "application/vordalegame.h"

#include "application/application.h"
#include "application/debugdraw.h"
#include "components/gamesystem/cpufragmentstartup.h"
#include "components/graphics/environmentgfx.h"
#include "components/graphics/graphicsengine.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "components/sound/soundsystem.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gameflow.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/ui/uimanager.h"

namespace
{
/// The fixed simulation step of the headless frame loop.
constexpr f32 GAME_STEP_SECONDS = 1.0f / 30.0f;

class CVordaleGame : public IApplicationGame
{
public:
    bool Update() override { return m_Flow.Update(GAME_STEP_SECONDS); }
    bool IsRestartRequested() const override { return false; }
    void Shutdown() override { m_Flow.Shutdown(); }

private:
    CGameFlow m_Flow;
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
    OnlineRegisterSystems();
}

bool StartGameServices(i32 argc, char** argv)
{
    CpuFragmentStartupSetDebugRenderer(g_DebugRenderer);
    RegisterSystemCreators();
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
