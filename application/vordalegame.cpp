// The game object the frame loop drives: one frame of the game-state machine per update.
#include "application/vordalegame.h"

#include "application/application.h"
#include "application/debugdraw.h"
#include "components/gamesystem/cpufragmentstartup.h"
#include "game/gamestates/gameflow.h"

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

bool StartGameServices(i32 argc, char** argv)
{
    CpuFragmentStartupSetDebugRenderer(g_DebugRenderer);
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
