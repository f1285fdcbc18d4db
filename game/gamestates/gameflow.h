// The game's start-up services and the frame step the program's frame loop drives: the assert
// handler, the CPU-fragment system with the plug-in, the event system, the game system manager, and
// one frame of the game-state machine (the current state's update per simulation step, one render
// update, then the post-render step).
#pragma once

#include <memory>
#include <vector>

#include "game/gameobject/gameupdateinfo.h"
#include "libs/corelibs/base/types.h"

/// Before the game object: installs the assert handler with its options, creates the CPU-fragment
/// system ("-j" sets the worker count) with the plug-in loaded from the program's folder unless the
/// program has made one already, the event system unless one exists, and the game system manager.
/// Reads the Frontend's command-line words. False when the fragment system could not be made.
bool GameStartup(i32 argc, const char* const* argv);
/// After the game object is gone: destroys the game system manager (every system, reverse order), the
/// event system and the CPU-fragment system GameStartup made.
void GameServicesShutdown();

/// The fixed simulation step of the frame loop, seconds.
constexpr f32 GAME_SIMULATION_STEP = 1.0f / 30.0f;
/// Most simulation steps one frame catches up; a longer backlog is dropped.
constexpr u32 GAME_MAX_STEPS_PER_FRAME = 4;
/// Longest render step, seconds.
constexpr f32 GAME_MAX_RENDER_STEP = 1.0f;

/// The frame records of one frame: how many simulation steps it runs and the record they and the
/// render update get.
struct SGameFrameSteps
{
    u32 m_Steps = 0;
    SGameUpdateInfo m_Info;
};

/// Splits a frame of `frame_seconds` into fixed simulation steps over the carried remainder
/// `*accumulator` (updated): at most GAME_MAX_STEPS_PER_FRAME steps, the frame fraction (0 to 1) of
/// what is left, the render step (at most 1 s), and the clock's step (0 while `paused`, else the step
/// times `time_scale`). A frame time that is negative or not a number counts as 0.
SGameFrameSteps GameFrameSteps(f32 frame_seconds, bool paused, f32 time_scale, f32* accumulator);

/// The Run state's update and render update (its installed handlers), after the developer tools; until
/// Run has handlers, the shared steps stand in: posted events, the pause status and the physics step.
void GameFlowUpdateRunState(const SGameUpdateInfo& info);
void GameFlowUpdateRunStateRender(const SGameUpdateInfo& info);

class CGameEventHandler;

/// The top-level frame step of the game states.
class CGameFlow
{
public:
    /// Sets up the core systems through the game system manager (GameStartup ran before) and installs
    /// the Frontend and Load states.
    CGameFlow();
    /// Shutdown, when it has not run.
    ~CGameFlow();
    CGameFlow(const CGameFlow&) = delete;
    CGameFlow& operator=(const CGameFlow&) = delete;

    /// One frame of `dt` seconds: the current state's update once per simulation step, its render
    /// update, then the post-render step where a requested state change takes effect. False once
    /// "quit_the_game" was received.
    bool Update(f32 dt);
    /// Joins a running initialisation thread, then shuts down and destroys every system.
    void Shutdown();

    /// The states the game has been in, in order (the first is Install).
    const std::vector<i32>& GetStatesReached() const { return m_StatesReached; }
    /// The record the last simulation step got.
    const SGameUpdateInfo& GetLastInfo() const { return m_LastInfo; }

private:
    void EnsureEventHandler();

    bool m_ShutDown = false;
    bool m_ConsoleVariablesRegistered = false;
    f32 m_Accumulator = 0.0f;
    SGameUpdateInfo m_LastInfo;
    std::vector<i32> m_StatesReached;
    std::unique_ptr<CGameEventHandler> m_Events;
};
