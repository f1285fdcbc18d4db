// A program over the application library with a small game installed, so that tests can watch the
// game's side of the frame loop: its start-up, updates, shutdown and a requested restart.
//   VORDALE_PROBE_RESTART=1  the game asks for one restart (the restarted run does not ask again)
//   VORDALE_PROBE_STOP=N     the game's Nth update returns false
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "application/application.h"

namespace
{
class CProbeGame : public IApplicationGame
{
public:
    bool Update() override
    {
        ++m_Updates;
        const char* stop = std::getenv("VORDALE_PROBE_STOP");
        return !(stop && m_Updates == std::strtoul(stop, nullptr, 10));
    }
    bool IsRestartRequested() const override { return m_Restart; }
    void Shutdown() override { std::printf("game shutdown after %lu updates\n", m_Updates); }

    unsigned long m_Updates = 0;
    bool m_Restart = false;
};

bool g_Restart = false;
} // namespace

int main(int argc, char** argv)
{
    const bool restarted = std::getenv("VORDALE_PROBE_RESTARTED") != nullptr;
    std::printf("run %d pid %d:", restarted ? 1 : 0, int(getpid()));
    for (int i = 1; i < argc; ++i)
        std::printf(" %s", argv[i]);
    std::printf("\n");
    std::fflush(stdout);
    g_Restart = !restarted && std::getenv("VORDALE_PROBE_RESTART") != nullptr;
    if (g_Restart)
        setenv("VORDALE_PROBE_RESTARTED", "1", 1);

    SApplicationGameHooks hooks;
    hooks.m_GameStartup = [](i32, char**) {
        std::printf("game startup\n");
        return true;
    };
    hooks.m_CreateGame = [](i32, char**) -> IApplicationGame* {
        CProbeGame* game = new CProbeGame();
        game->m_Restart = g_Restart;
        return game;
    };
    hooks.m_DestroyGame = [](IApplicationGame* game) { delete game; };
    hooks.m_GameServicesShutdown = [] { std::printf("game services shutdown\n"); };
    ApplicationSetGameHooks(&hooks);
    return ProgramEntry(argc, argv);
}
