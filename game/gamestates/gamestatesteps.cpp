// The developer-tools, pause-status and physics steps the game states share, and the physics console
// switch.
#include "game/gamestates/gamestatesteps.h"

#include "components/base/clock.h"
#include "components/base/iconsole.h"
#include "components/console/developertools.h"
#include "components/physics/physicssystem.h"
#include "game/gamestates/gamestate.h"
#include "game/worldservices/pauseutility.h"
#include "libs/corelibs/assert.h"
#include "libs/corelibs/memory.h"
#include "libs/profile/profiler.h"

namespace
{
// Below this time scale the world is held still (deep slow motion) and no physics step is taken.
constexpr f32 MIN_PHYSICS_TIME_SCALE = 0.1f;
// Memory tag of the physics step.
constexpr u8 PHYSICS_STEP_MEMORY_TAG = 27;
} // namespace

u32& GameStateDebugPhysicsUpdate()
{
    static u32 s_DebugPhysicsUpdate = 1;
    return s_DebugPhysicsUpdate;
}

bool GameStateRegisterConsoleVariables()
{
    Base::IConsole* console = Base::GetConsole();
    if (!console)
        return false;
    console->RegisterVariable(&GameStateDebugPhysicsUpdate(), "debug_physics_update", "Do game physics", 1, false);
    return true;
}

void GameState_UpdatePhysics(f32 dt)
{
    MemoryScopePush(PHYSICS_STEP_MEMORY_TAG, "GameState_UpdatePhysics");
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    const f32 time_scale = Base::CClock::Instance ? Base::CClock::Instance->m_TimeScale : 1.0f;
    if (time_scale >= MIN_PHYSICS_TIME_SCALE && physics && GameStateDebugPhysicsUpdate() == 1)
    {
        VD_PROFILE_SCOPE("GameState_UpdatePhysics");
        physics->Update(dt);
    }
    if (physics)
    {
        VD_PROFILE_SCOPE("FirePostSimulationCallback");
        VD_ASSERT_MSG(physics->IsMarked(CPhysicsSystem::WRITE),
                      "You have to mark the world for write to access non-const pointer to world.");
    }
    MemoryScopePop();
}

void GameState_UpdateDeveloperTools(f32 dt)
{
    DeveloperToolsUpdate(dt);
}

u32 GetPauseReasons()
{
    u32 reasons = 0;
    if (CGamePauseUtility::Instance && CGamePauseUtility::Instance->IsPaused())
        reasons |= E_PAUSE_REASON_PAUSE_UTILITY;
    return reasons;
}

void UpdatePausedStatus(f32 step_time)
{
    VD_PROFILE_SCOPE("GameStateRun_UpdatePausedStatus");
    const CGameState::EGameState state = CGameState::GetState();
    if (state != CGameState::E_GAME_FRONTEND && state != CGameState::E_GAME_RUN)
        return;
    if (CGamePauseUtility::Instance)
        CGamePauseUtility::Instance->Update(step_time);
    // Sampled once: a reason that came and went within the frame leaves the clock running.
    const u32 reasons = GetPauseReasons();
    if (Base::CClock::Instance)
        Base::CClock::Instance->SetPaused(reasons != 0);
}
