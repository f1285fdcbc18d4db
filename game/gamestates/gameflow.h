// The game's start-up services and the frame step the program's frame loop drives: the assert
// handler, the CPU-fragment system with the plug-in, the game system manager, and one frame of the
// game-state machine (the current state's update, then the post-render step).
#pragma once

#include "libs/corelibs/types.h"

/// Before the game object: installs the assert handler with its options, creates the CPU-fragment
/// system ("-j" sets the worker count) with the plug-in loaded from the program's folder unless the
/// program has made one already, and creates the game system manager. False when the fragment system
/// could not be made.
bool GameStartup(i32 argc, const char* const* argv);
/// After the game object is gone: destroys the game system manager (every system, reverse order) and
/// the CPU-fragment system GameStartup made.
void GameServicesShutdown();

/// The top-level frame step of the game states.
class CGameFlow
{
public:
    /// Sets up the core systems through the game system manager (GameStartup ran before).
    CGameFlow();
    /// Shutdown, when it has not run.
    ~CGameFlow();
    CGameFlow(const CGameFlow&) = delete;
    CGameFlow& operator=(const CGameFlow&) = delete;

    /// One frame: the current state's update (Frontend, Load and Run: the developer tools, the pause
    /// status, the state's update, then the physics step), its render update, then the post-render step
    /// where a requested state change takes effect. `dt` is the step time in seconds. Always true: the
    /// frame loop decides when to stop.
    bool Update(f32 dt);
    /// Joins a running initialisation thread, then shuts down and destroys every system.
    void Shutdown();

private:
    bool m_ShutDown = false;
    bool m_ConsoleVariablesRegistered = false;
};
