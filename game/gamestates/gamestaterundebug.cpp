// The Run state's debug update and debug render.
#include "game/gamestates/gamestaterundebug.h"

#include <cmath>

#include "components/devtools/debugdraw.h"
#include "components/devtools/debugserver.h"
#include "components/events/tdfsubscription.h"
#include "components/console/console.h"
#include "components/console/gamestatedebug.h"
#include "components/physics/physicssystem.h"
#include "game/debugpages/attachedinfo.h"
#include "game/debugtools/gfxconsolecommands.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "game/gamestates/gamestatesteps.h"
#include "game/online/networkmanager.h"
#include "game/reserve/reserveworld.h"
#include "game/sound/dialoguemanager.h"
#include "game/worldservices/worldtime.h"
#include "libs/profile/profiler.h"

namespace
{
struct STimedMessage
{
    std::string m_Text;
    f32 m_Time = 0.0f;
};

struct SRunDebugState
{
    SRunDebugHooks m_Hooks;
    CVector3f m_PlayerPosition{0.0f, 0.0f, 0.0f};
    CVector3f m_CameraDirection{0.0f, 0.0f, 1.0f};
    CVector3f m_TerrainAimPoint{0.0f, 0.0f, 0.0f};
    STimedMessage m_Messages[CGameStateRunDebug::TIMED_MESSAGE_SLOTS];
    f32 m_SavedTimeRate = 1.0f;
};
SRunDebugState s_State;

void UpdateTerrainAimPoint()
{
    s_State.m_TerrainAimPoint = s_State.m_PlayerPosition;
    CPhysicsSystem* physics = CPhysicsSystem::Instance;
    const CVector3f& direction = s_State.m_CameraDirection;
    const f32 length = direction.GetLength();
    if (!physics || !(length > 0.0f))
        return;
    const CVector3f ray(-direction.x / length, -direction.y / length, -direction.z / length);
    CCastRayInfo info;
    if (physics->CastRay(s_State.m_PlayerPosition, ray, 0.0f, CGameStateRunDebug::AIM_RAY_LENGTH, &info, 0, 0) &&
        info.IsHit())
        s_State.m_TerrainAimPoint =
            s_State.m_PlayerPosition + ray * (info.m_HitFraction * CGameStateRunDebug::AIM_RAY_LENGTH);
}

bool HasLocalPlayer()
{
    if (s_State.m_Hooks.m_HasLocalPlayer)
        return s_State.m_Hooks.m_HasLocalPlayer();
    return CBaseNetworkManager::Instance && CBaseNetworkManager::Instance->GetLocalPlayer();
}

/// The time keys: the shift in hours and the cloud-clock shift per key, first match wins.
void UpdateTimeKeys(const SDebugKeyboardState& keys)
{
    CWorldTime* world_time = CWorldTime::Instance;
    if (!keys.IsHeld(CGameStateRunDebug::E_KEY_TIME_MODIFIER) || !world_time)
        return;
    const SRunDebugHooks& hooks = s_State.m_Hooks;
    struct STimeKey
    {
        u32 m_Key;
        f32 m_Hours;
        f32 m_CloudShift;
    };
    static const STimeKey time_keys[] = {
        {CGameStateRunDebug::E_KEY_TIME_PLUS_TENTH, 0.1f, 360.0f},
        {CGameStateRunDebug::E_KEY_TIME_MINUS_TENTH, -0.1f, -360.0f},
        {CGameStateRunDebug::E_KEY_TIME_PLUS_HUNDREDTH, 0.01f, 36.0f},
        {CGameStateRunDebug::E_KEY_TIME_MINUS_HUNDREDTH, -0.01f, -36.0f},
    };
    const STimeKey* held = nullptr;
    for (const STimeKey& key : time_keys)
        if (keys.IsHeld(key.m_Key))
        {
            held = &key;
            break;
        }
    if (!held)
    {
        if (keys.WasPressed(CGameStateRunDebug::E_KEY_FREEZE_TIME) && HasLocalPlayer())
        {
            if (world_time->m_SpeedMultiplier != 0.0f)
            {
                s_State.m_SavedTimeRate = world_time->m_SpeedMultiplier;
                world_time->m_SpeedMultiplier = 0.0f;
            }
            else
                world_time->m_SpeedMultiplier = s_State.m_SavedTimeRate;
        }
        return;
    }
    if (hooks.m_IsNetworkClient && hooks.m_IsNetworkClient())
        return;
    const f32 cloud_clock = hooks.m_GetCloudClock ? hooks.m_GetCloudClock() : 0.0f;
    const f32 hours = world_time->GetTimeOfDay() + held->m_Hours;
    world_time->SetTimeOfDay(hours);
    world_time->m_DisplayTimer = 2.0f;
    if (hooks.m_SendTimeOfDay)
        hooks.m_SendTimeOfDay(hours);
    // The clouds move with the time of day at the world's rate; a frozen clock (rate 0) has no rate to
    // divide by, so the clouds stay where they are.
    const f32 rate = world_time->m_SpeedMultiplier * world_time->GetEnvironmentSpeed();
    if (hooks.m_GetCloudClock && hooks.m_SetCloudClock && rate != 0.0f && std::isfinite(rate))
        hooks.m_SetCloudClock(cloud_clock + held->m_CloudShift / rate);
}

void UpdateTimedMessages(f32 step_time)
{
    i32 drawn = 0;
    for (STimedMessage& message : s_State.m_Messages)
    {
        if (message.m_Text.empty())
            continue;
        if (g_DebugRenderer)
            g_DebugRenderer->DrawText(message.m_Text.c_str(), CVector2f(0.05f, 0.95f - 0.05f * f32(drawn)),
                                      CVector4f(1.0f, 1.0f, 1.0f, 1.0f), 0.75f, 1);
        ++drawn;
        message.m_Time -= step_time;
        if (message.m_Time < 0.0f)
            message.m_Text.clear();
    }
}
} // namespace

void CGameStateRunDebug::SetHooks(const SRunDebugHooks* hooks)
{
    s_State.m_Hooks = hooks ? *hooks : SRunDebugHooks();
}

void CGameStateRunDebug::SetViewPoint(const CVector3f& player_position, const CVector3f& camera_direction)
{
    s_State.m_PlayerPosition = player_position;
    s_State.m_CameraDirection = camera_direction;
}

void CGameStateRunDebug::Reset()
{
    const SRunDebugHooks hooks = s_State.m_Hooks;
    s_State = SRunDebugState();
    s_State.m_Hooks = hooks;
}

void CGameStateRunDebug::UpdateDebug(const SGameUpdateInfo& info)
{
    UpdateTerrainAimPoint();
    // The behaviour-tree debug server takes its place here once the AI runtime exists.
    if (CDebugServer* server = g_DebugServer)
    {
        VD_PROFILE_SCOPE("DebugServer_Update");
        server->Update(info.m_ClockFrameStep);
    }
    {
        VD_PROFILE_SCOPE("CGfxConsoleCommands_PerformTasks");
        CGfxConsoleCommands::PerformTasks();
    }
    // The live-link camera effect and the physics visual debugger take their places here once they exist.
    if (NTDFSubscription::TDFSubscriptionService* subscriptions = NTDFSubscription::TDFSubscriptionService::Instance)
    {
        // The Run update holds the physics world's write mark around the whole debug update.
        VD_PROFILE_SCOPE("NotifyTDFSubscribers");
        subscriptions->DispatchNotifications();
    }
    // The collision handler's and attached effects' debug drawing, the physics and vehicle debug menus and
    // the design debug tools take their places here once they exist.
    {
        VD_PROFILE_SCOPE("GameState_UpdateConsole");
        GameState_UpdateDeveloperTools(info.m_StepTime);
    }
    if (g_DebugRenderer)
    {
        VD_PROFILE_SCOPE("CDebugRenderer_Update");
        g_DebugRenderer->Update(info.m_StepTime);
    }
    VD_PROFILE_SCOPE("UpdateDebugSettings");
    UpdateDebugSettings(info.m_StepTime);
}

void CGameStateRunDebug::UpdateDebugSettings(f32 step_time)
{
    SDebugKeyboardState keys;
    if (s_State.m_Hooks.m_ReadKeyboard)
        s_State.m_Hooks.m_ReadKeyboard(3, keys);
    if (!keys.m_Valid)
        return;
    UpdateTimeKeys(keys);
    UpdateTimedMessages(step_time);
    if (g_GameStateDebugOptions.m_PostEffectsEditMode && s_State.m_Hooks.m_PostEffectTuningPage)
        s_State.m_Hooks.m_PostEffectTuningPage();
}

void CGameStateRunDebug::UpdateRender_Debug(const SGameUpdateInfo&, const CCamera*)
{
    VD_PROFILE_SCOPE("UpdateRender_Debug");
    {
        // The debug drawing sees finished AI data: AI job 2 is awaited (fragment wait) first.
        VD_PROFILE_SCOPE("AI_SyncThread_DebugOnly");
        WaitForAIThread(false);
    }
    // The vehicles', player information's, physics', vehicle overlays' and damage controllers' debug
    // drawing take their places here once they exist.
    if (CDialogueManager* dialogue = CDialogueManager::Instance)
    {
        VD_PROFILE_SCOPE("DialogueManager_UpdateRender");
        dialogue->DrawDebug();
    }
    // The debug log, the debug tools' drawing, the physics statistics, the per-object scopes and the
    // graph-script debugger take their places here once they exist.
    {
        VD_PROFILE_SCOPE("AttachedEffectContainer_DebugInfo");
        // The effect system's allocated attached instances join the page once it exists.
        static const std::vector<const SAttachedInstanceView*> s_NoInstances;
        DrawAttachedInfoPage(s_NoInstances);
    }
    // The sound library's statistics, the road debugger and the bug markers take their places here once
    // they exist.
    {
        VD_PROFILE_SCOPE("GameState_RenderConsole");
        if (CConsole::Instance)
            CConsole::Instance->Render();
    }
    if (CReserveWorld* reserve = CReserveWorld::Instance)
    {
        VD_PROFILE_SCOPE("CReserveWorld_DebugDraw");
        reserve->DebugDraw();
    }
}

void CGameStateRunDebug::AddTimedMessage(const std::string& text, f32 seconds)
{
    STimedMessage* target = &s_State.m_Messages[0];
    for (STimedMessage& message : s_State.m_Messages)
    {
        if (message.m_Text.empty())
        {
            target = &message;
            break;
        }
        if (message.m_Time < target->m_Time)
            target = &message;
    }
    target->m_Text = text;
    target->m_Time = seconds;
}

const std::string& CGameStateRunDebug::GetTimedMessage(u32 slot)
{
    static const std::string none;
    return slot < TIMED_MESSAGE_SLOTS ? s_State.m_Messages[slot].m_Text : none;
}

f32 CGameStateRunDebug::GetTimedMessageTime(u32 slot)
{
    return slot < TIMED_MESSAGE_SLOTS ? s_State.m_Messages[slot].m_Time : 0.0f;
}

const CVector3f& CGameStateRunDebug::GetTerrainAimPoint()
{
    return s_State.m_TerrainAimPoint;
}

f32 CGameStateRunDebug::GetSavedTimeRate()
{
    return s_State.m_SavedTimeRate;
}
