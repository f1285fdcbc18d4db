// The teleport state machine of the game world.
#include "game/worldservices/teleport.h"

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

void CTeleporter::Teleport(const STeleportRequest& request)
{
    if (m_Info.m_UpdateState > TELEPORT_FADE_ONLY && !request.m_ThroughLoad)
        return;
    const bool in_load = m_Host->IsInLoadState();
    if (request.m_ThroughLoad)
        VD_ASSERT_TEXT(!in_load, "CGameState::GetState() != CGameState::E_GAME_LOAD");
    const bool fade = request.m_Fade && !in_load;

    m_Info.m_Target = request.m_Target;
    m_Info.m_AnimationState = request.m_AnimationState == 0 ? TELEPORT_NO_ANIMATION_STATE : request.m_AnimationState;
    m_Info.m_FadeInTime = request.m_FadeInTime;
    m_Info.m_FadeOutTime = request.m_FadeOutTime;
    m_Info.m_Flags = request.m_Flags;
    m_Info.m_ThroughLoad = request.m_ThroughLoad;
    m_Info.m_Fade = fade;
    m_Info.m_LoadingScreen = request.m_LoadingScreen;
    m_Info.m_Countdown = request.m_FadeOutTime + 0.1f;
    m_Info.m_UpdateState = (fade || request.m_LoadingScreen) ? TELEPORT_FADING_OUT : TELEPORT_MOVE_DUE;

    if (!request.m_ThroughLoad)
    {
        const CVector3f delta = request.m_Target.GetTranslation() - m_Host->GetCameraPosition();
        if (delta.GetLengthSqrd() > FAR_TELEPORT_DISTANCE_SQ)
            VD_LOG_WARNING("GAMEWORLD", "Teleporting the player too far without entering load state!!!");
    }
    else
    {
        m_Host->SendEvent("__specialobject_cancel");
        m_Host->RequestLoadState();
    }
    if (fade && !(request.m_Flags & E_TELEPORT_FLAG_NO_OVERLAY_FADE))
        m_Host->OverlayFadeToBlack(request.m_FadeOutTime, request.m_FadeStyle);
    if (request.m_CompletionEvent)
        m_Info.m_CompletionEvent = *request.m_CompletionEvent;
    m_Host->SetPhysicsTeleportFlag(m_Info.m_UpdateState != TELEPORT_IDLE);
    if (m_Host->HasCharacter())
        m_Host->NotifyTeleportStarted();
    m_Host->EndHudCountdown();
}

void PlayerSpawnPointOnUse(const NEvent::CEvent& used_event, void* spawn_point, const CVector3f& position,
                           void (*broadcast_awareness)(const CVector3f& position, f32 radius))
{
    if (!used_event.IsBound())
        return;
    NEvent::SEventArguments arguments;
    arguments.m_Types = (arguments.m_Types & ~0xFFull) | NEvent::E_EVENT_ARG_OBJECT;
    arguments.m_Pointers[0] = spawn_point;
    used_event.SendWithArguments(arguments);
    if (broadcast_awareness)
        broadcast_awareness(position, 250.0f);
}

void CTeleporter::TeleportToSpawnPoint(ITeleportSpawnPoint* spawn_point, const STeleportRequest& options)
{
    VD_ASSERT_TEXT(spawn_point != nullptr, "px != 0");
    if (!spawn_point)
        return;
    STeleportRequest request = options;
    request.m_Target = spawn_point->GetTransform();
    Teleport(request);
    spawn_point->OnUse();
}

void CTeleporter::BeginTeleportFade()
{
    if (m_Info.m_UpdateState != TELEPORT_IDLE)
        return;
    m_Info.m_UpdateState = TELEPORT_FADE_ONLY;
    m_Info.m_FadeInTime = 0.0f;
    m_Info.m_FadeOutTime = 0.0f;
    m_Info.m_Fade = true;
    m_Info.m_LoadingScreen = false;
    m_Info.m_Faded = false;
    m_Info.m_ThroughLoad = false;
    m_Info.m_Countdown = 0.1f;
    m_Host->OverlayFadeToBlack(0.0f, 0);
    m_Host->SetPhysicsTeleportFlag(true);
}

bool CTeleporter::IsWorldStreamingSettled() const
{
    return m_Host->HasLandscape() && m_Host->IsLandscapeReady() && m_Host->AreLocationsIdle() &&
           m_Host->IsStreamerIdle();
}

void CTeleporter::MoveNow()
{
    if (m_Info.m_LoadingScreen)
    {
        m_Host->SetLoadScreenTag(true, "GameWorld", 961);
        m_Host->OverlayFadeFromBlack(m_Info.m_FadeInTime);
    }
    m_Host->PostEvent("game_teleporting_initiated");
    m_Host->MoveCameraTo(m_Info.m_Target);
    if (m_Host->HasPlayer() && m_Host->HasCharacter())
    {
        m_Host->SetCharacterTransform(m_Info.m_Target);
        m_Host->ForceNeutralState();
        m_Host->ClearControllerFlag();
        if (m_Info.m_AnimationState != TELEPORT_NO_ANIMATION_STATE)
            m_Host->ForceAnimationState(m_Info.m_AnimationState);
    }
    m_Info.m_UpdateState = TELEPORT_MOVED;
    if (!m_Info.m_Faded)
        m_Host->PostEffectFadeToBlack(0.05f);
}

void CTeleporter::Finish()
{
    if (m_Info.m_Flags & E_TELEPORT_FLAG_KEEP_CONTROL_AWAY)
        m_Host->ClearLoadSpawnReset();
    m_Info.m_UpdateState = TELEPORT_IDLE;
    // A finished teleport forgets an earlier fade-only start, so that the next one fades again.
    m_Info.m_Faded = false;
    if (!m_Info.m_ThroughLoad && m_Host->HasPlayer() && m_Host->HasCharacter())
    {
        if (!m_Host->PlayerHasControl() && !(m_Info.m_Flags & E_TELEPORT_FLAG_KEEP_CONTROL_AWAY))
            m_Host->SetPlayerControl(true);
        m_Host->SetCharacterGuard(5.0f);
        m_Host->RefreshInventory();
    }
    if (m_Info.m_CompletionEvent.IsBound())
    {
        NEvent::CEvent event = m_Info.m_CompletionEvent;
        m_Info.m_CompletionEvent.Reset();
        event.SendWithArguments(NEvent::EmptyArguments());
    }
}

void CTeleporter::Update(f32 dt)
{
    m_Host->SetPhysicsTeleportFlag(m_Info.m_UpdateState != TELEPORT_IDLE);
    if (m_Info.m_UpdateState == TELEPORT_IDLE)
        return;
    const bool player = m_Host->HasPlayer() && m_Host->HasCharacter();
    if (!m_Info.m_ThroughLoad && player)
    {
        if (m_Host->PlayerHasControl())
            m_Host->SetPlayerControl(false);
        m_Host->SetCharacterGuard(0.0f);
    }
    switch (m_Info.m_UpdateState)
    {
    case TELEPORT_FADE_ONLY:
        if (!m_Info.m_Faded)
        {
            m_Info.m_Countdown -= dt;
            if (m_Info.m_Countdown < 0.0f)
            {
                m_Host->PostEffectFadeToBlack(0.05f);
                m_Info.m_Faded = true;
            }
        }
        break;
    case TELEPORT_FADING_OUT:
        m_Info.m_Countdown -= dt;
        if (m_Info.m_Countdown < 0.0f)
            m_Info.m_UpdateState = TELEPORT_MOVE_DUE;
        break;
    case TELEPORT_MOVE_DUE:
        if (m_Info.m_ThroughLoad && !m_Host->IsInLoadState())
            break;
        MoveNow();
        break;
    case TELEPORT_MOVED:
        m_Info.m_UpdateState = TELEPORT_WAIT_STREAMING;
        break;
    case TELEPORT_WAIT_STREAMING:
        if (m_Host->IsInRunState() && !IsWorldStreamingSettled())
            break;
        m_Host->PostEvent("game_teleporting_completed");
        m_Info.m_UpdateState = TELEPORT_FINISHING;
        break;
    case TELEPORT_FINISHING:
        if (!(m_Info.m_Flags & E_TELEPORT_FLAG_NO_OVERLAY_FADE))
        {
            if (m_Info.m_Fade)
                m_Host->OverlayFadeFromBlack(m_Info.m_FadeInTime);
            else if (m_Info.m_LoadingScreen)
                m_Host->SetLoadScreenTag(false, "GameWorld", -1);
            else
                m_Host->OverlayFadeFromBlack(0.0f);
        }
        if (m_Host->IsStreamerIdle() && m_Host->AreLocationsIdle())
            Finish();
        break;
    default:
        break;
    }
}

void CTeleporter::TeleportImmediately(const CMatrix4f& target, u32 animation_state)
{
    VD_ASSERT_TEXT(m_Info.m_UpdateState == TELEPORT_IDLE, "m_TeleportInfo.m_UpdateState == TELEPORT_IDLE");
    VD_ASSERT_TEXT(m_Host->HasPlayer(), "player != NULL");
    VD_ASSERT_TEXT(m_Host->HasCharacter(), "character != NULL");
    const bool player = m_Host->HasPlayer() && m_Host->HasCharacter();
    m_Host->PostEvent("game_teleporting_initiated");
    if (player)
    {
        m_Host->SetCharacterTransform(target);
        m_Host->ForceNeutralState();
        if (animation_state != 0 && animation_state != TELEPORT_NO_ANIMATION_STATE)
            m_Host->ForceAnimationState(animation_state);
    }
    m_Host->MoveCameraTo(target);
    if (player)
    {
        if (m_Host->PlayerInventoryFlag())
            m_Host->RefreshInventory();
        m_Host->SetPlayerControl(true);
        m_Host->SetCharacterModelVisible();
        m_Host->SetCharacterGuard(5.0f);
        m_Host->ClearControllerFlag();
    }
    m_Host->PostEvent("game_teleporting_completed");
}
