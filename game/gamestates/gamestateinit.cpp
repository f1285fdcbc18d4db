// The Init state's sub-states, its initialisation thread and the parameter names it registers.
#include "game/gamestates/gamestateinit.h"

#include <bit>

#include "components/filesystem/file.h"
#include "components/events/event.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "components/physics/physicssystem.h"
#include "game/gamestates/gamestate.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "game/settings/settingsmanager.h"
#include "libs/hashstring/hashstring.h"
#include "libs/profile/profiler.h"

namespace
{
i32 s_SubState = CGameStateInit::ENotStarted;
SThread* s_Thread = nullptr;

// Character and sound parameters that data refers to by hashed name ("audible_rank" twice as listed).
const char* const s_EnterNames[] = {
    "preset", "audible_rank", "dead", "health", "heart_rate", "speed", "stance", "prev_stance", "rotation",
    "body_height", "ground_material", "wind_angle", "wind_speed", "listener_distance", "vegetation_loudness",
    "plr_is_aiming", "plr_is_holding_breath", "biome_density", "forest_density", "plr_used_startle_call",
    "is_on_ground", "breed", "species", "gender", "vegetation_type_foot_loudest", "vegetation_type_hips_loudest",
    "vegetation_type_shoulder_loudest", "vegetation_type_passthrough", "passthrough_depth",
    "is_in_passthrough_shape", "is_foot_in_vegetation", "are_hips_in_vegetation", "is_shoulder_in_vegetation",
    "plr_backpack_equipped", "plr_item_equipped", "plr_weapon_equipped", "animal_allowed_to_eat",
    "animal_allowed_to_drink", "audible_rank", "weapon_type", "wielded_by_player", "has_bullets",
};
static_assert(sizeof(s_EnterNames) / sizeof(s_EnterNames[0]) == 42);

const char* const s_DoneNames[] = {
    "wind_speed", "heart_rate", "velocity_lf_foot", "wind_angle", "forest_density", "prev_stance",
    "listener_distance", "speed", "gender", "vegetation_loudness", "stance", "plr_weapon_equipped",
    "bkiome_density", "velocity_rf_foot", "wetness", "is_in_passthrough_shape", "ground_material",
    "plr_is_holding_breath", "audible_rank", "plr_item_equipped", "preset", "is_foot_in_vegetation",
    "player_hurt",
};
static_assert(sizeof(s_DoneNames) / sizeof(s_DoneNames[0]) == 23);

template <size_t N>
void RegisterNames(const char* const (&names)[N])
{
    for (const char* name : names)
        HashStringRegister(HashString(name), name);
}

void InitializeSystemsThread(void*)
{
    if (CGameSystemManager* manager = CGameSystemManager::Instance)
        manager->InitializeSystems();
}

// One pass of the sub-state machine; false ends the frame's loop.
bool UpdatePass(CGameSystemManager* manager)
{
    switch (s_SubState)
    {
    case CGameStateInit::ENotStarted:
        s_SubState = CGameStateInit::EPreCreatingSystems;
        [[fallthrough]];
    case CGameStateInit::EPreCreatingSystems:
    {
        VD_PROFILE_SCOPE("UpdatePreCreatingSystems");
        MemoryScopePush(GAME_SYSTEM_MEMORY_TAG, "UpdatePreCreatingSystems");
        manager->RegisterGameSystems();
        MemoryScopePop();
        s_SubState = CGameStateInit::ECreatingSystems;
        return true;
    }
    case CGameStateInit::ECreatingSystems:
    {
        VD_PROFILE_SCOPE("UpdateCreatingSystems");
        MemoryScopePush(GAME_SYSTEM_MEMORY_TAG, "UpdateCreatingSystems");
        {
            // Systems that touch the physics world while they are made rely on this mark.
            CPhysicsWorldWriteMark mark;
            if (manager->CreateGameSystems(GAME_STATE_INIT_SLICE_US))
            {
                manager->PostCreateGameSystems();
                s_SubState = CGameStateInit::EInitializingSystems;
            }
            GameSystemPumpStreamer(GAME_STATE_INIT_SLICE_US);
        }
        MemoryScopePop();
        return true;
    }
    case CGameStateInit::EInitializingSystems:
        if (!s_Thread)
        {
            if (GameSystemStreamerBusy())
            {
                GameSystemPumpStreamer(GAME_STATE_INIT_SLICE_US);
                return true;
            }
            manager->ClearInitializeDone();
            s_Thread = ThreadCreate("InitializeSystemsThread", InitializeSystemsThread, nullptr,
                                    GAME_STATE_INIT_THREAD_STACK);
            if (const u64 mask = InitThreadAffinityMask(ThreadGetProcessAffinity()))
                ThreadSetAffinity(s_Thread, mask, -1);
            return true;
        }
        if (!manager->IsInitializeDone())
        {
            ThreadYield();
            return true;
        }
        ThreadDestroy(s_Thread);
        s_Thread = nullptr;
        CGameState::SetResourceLoaderDefaultBudget(GAME_STATE_INIT_RESOURCE_LOADER_BUDGET_US);
        // The game sound library's debug entries and the spawn system's reset join here once they exist.
        if (CSettingsManager* settings = CSettingsManager::Instance)
            settings->Update();
        s_SubState = CGameStateInit::EDone;
        return true;
    case CGameStateInit::EDone:
    {
        VD_PROFILE_SCOPE("UpdateDone");
        RegisterNames(s_DoneNames);
        CGameState::RequestState(CGameState::E_GAME_FRONTEND);
        return true;
    }
    case CGameStateInit::EStopFrame:
        return false;
    default:
        // Reported once per frame: the value cannot change by looping.
        VD_ASSERT(!"Invalid init state");
        return false;
    }
}
} // namespace

u64 InitThreadAffinityMask(u64 process_mask)
{
    if (std::popcount(process_mask) <= 1)
        return 0;
    return process_mask & ~u64(1);
}

void CGameStateInit::Enter()
{
    RegisterNames(s_EnterNames);
}

void CGameStateInit::Update()
{
    CGameSystemManager* manager = CGameSystemManager::Instance;
    VD_ASSERT(manager != nullptr);
    if (!manager)
        return;
    VD_PROFILE_SCOPE("GameStateInit_Update");
    const u64 start = TimerGetTicks();
    const u64 budget = u64(GAME_STATE_INIT_FRAME_BUDGET_US) * TIMER_FREQUENCY / 1000000ull;
    while (TimerGetTicks() - start < budget)
    {
        if (!UpdatePass(manager))
            break;
    }
}

void CGameStateInit::Exit()
{
    VD_ASSERT(s_SubState == EDone || s_SubState == ENotStarted);
    EndStartupSyncReading();
    if (CEventSystem::Instance)
        NEvent::SendEventsByName("sis_payload_package_check");
}

bool CGameStateInit::IsDone()
{
    return s_SubState == EDone;
}

i32 CGameStateInit::GetSubState()
{
    return s_SubState;
}

void CGameStateInit::SetSubState(i32 sub_state)
{
    s_SubState = sub_state;
}

bool CGameStateInit::IsThreadRunning()
{
    return s_Thread != nullptr;
}

void CGameStateInit::JoinThread()
{
    if (s_Thread)
    {
        ThreadDestroy(s_Thread);
        s_Thread = nullptr;
    }
}
