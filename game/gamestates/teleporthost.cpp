// The game's teleport host and its installation into the game world and the Load and Run states.
#include "game/gamestates/teleporthost.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "components/graphics/graphicsengine.h"
#include "components/input/inputmanager.h"
#include "components/physics/physicssystem.h"
#include "game/camera/gamecameramanager.h"
#include "game/character/charactermanager.h"
#include "game/gamestates/gamestate.h"
#include "game/gamestates/gamestateload.h"
#include "game/gamestates/gamestateloadstatus.h"
#include "game/gameworld/gameworld.h"
#include "game/landscape/landscapemanager.h"
#include "game/online/networkmanager.h"
#include "game/ui/uimanager.h"

namespace
{
CGameTeleportHost s_Host;
/// The world the host was installed into (compared only, never followed: the world may be gone).
const IGameWorld* s_InstalledWorld = nullptr;
/// Set between GameTeleportHostInstall and GameTeleportHostUninstall.
bool s_Installed = false;

CCharacter* LocalCharacter()
{
    CCharacterManager* characters = CCharacterManager::Instance;
    return characters ? characters->GetLocalPlayerCharacter() : nullptr;
}

CInputContext* GameInputContext()
{
    CInputManager* input = CInputManager::Instance;
    return input ? &input->GetContext() : nullptr;
}

CCamera* CurrentGraphicsCamera()
{
    NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
    return cameras ? cameras->GetCurrentCamera() : nullptr;
}

/// The world's own host knows the streamer and the locations; the game's host asks it for both.
const CGameWorldTeleportHost* WorldOwnHost()
{
    const CGameWorld* world = dynamic_cast<const CGameWorld*>(IGameWorld::Instance);
    return world ? &world->GetDefaultTeleportHost() : nullptr;
}

} // namespace

// ---- The game-state machine and physics -----------------------------------------------------------------

bool CGameTeleportHost::IsInLoadState() const
{
    return CGameState::GetState() == CGameState::E_GAME_LOAD;
}

bool CGameTeleportHost::IsInRunState() const
{
    return CGameState::GetState() == CGameState::E_GAME_RUN;
}

void CGameTeleportHost::RequestLoadState()
{
    CGameState::RequestState(CGameState::E_GAME_LOAD);
}

void CGameTeleportHost::SetPhysicsTeleportFlag(bool on)
{
    if (CPhysicsSystem* physics = CPhysicsSystem::Instance)
        physics->SetTeleporting(on);
}

void CGameTeleportHost::ClearLoadSpawnReset()
{
    CGameStateLoad::SetSpawnResetFlag(false);
}

// ---- Cameras ---------------------------------------------------------------------------------------------

CVector3f CGameTeleportHost::GetCameraPosition() const
{
    if (const CGameCameraManager* game_cameras = CGameCameraManager::Instance)
    {
        CMatrix4f matrix;
        game_cameras->GetCameraMatrix(&matrix);
        return matrix.GetTranslation();
    }
    if (const CCamera* camera = CurrentGraphicsCamera())
        return camera->GetTransform().GetTranslation();
    return CVector3f(0.0f, 0.0f, 0.0f);
}

void CGameTeleportHost::MoveCameraTo(const CMatrix4f& target)
{
    if (CGameCameraManager* game_cameras = CGameCameraManager::Instance)
        game_cameras->SetStartTransform(target);
    // At once: no interpolation from the old place.
    if (CCamera* camera = CurrentGraphicsCamera())
        camera->SetTransformImmediate(target);
}

// ---- Screen ----------------------------------------------------------------------------------------------

void CGameTeleportHost::OverlayFadeToBlack(f32, u32)
{
    // No overlay screen exists: nothing to fade.
}

void CGameTeleportHost::OverlayFadeFromBlack(f32)
{
    // No overlay screen exists: nothing to fade.
}

void CGameTeleportHost::PostEffectFadeToBlack(f32)
{
    // The post effects have no fade: nothing to start.
}

void CGameTeleportHost::SetLoadScreenTag(bool on, const char* source, i32 number)
{
    if (CUIManager* ui = CUIManager::Instance)
        ui->SetGroupVisibilityTag(CTeleporter::LOAD_UI_GROUP, on, source, number);
}

void CGameTeleportHost::EndHudCountdown()
{
    // No HUD screen exists: no countdown to end.
}

// ---- Events ----------------------------------------------------------------------------------------------

void CGameTeleportHost::PostEvent(const char* name)
{
    if (name)
        GameStatePostEvent(name);
}

void CGameTeleportHost::SendEvent(const char* name)
{
    if (name)
        GameStateSendEvents(name);
}

// ---- The local player and its character ------------------------------------------------------------------

bool CGameTeleportHost::HasPlayer() const
{
    const CBaseNetworkManager* network = CBaseNetworkManager::Instance;
    return network && network->GetLocalPlayer();
}

bool CGameTeleportHost::HasCharacter() const
{
    return LocalCharacter() != nullptr;
}

void CGameTeleportHost::NotifyTeleportStarted()
{
    // The character has no teleport reaction yet: nothing to tell.
}

bool CGameTeleportHost::PlayerHasControl() const
{
    const CInputContext* context = GameInputContext();
    return context && !context->IsBlocked();
}

void CGameTeleportHost::SetPlayerControl(bool on)
{
    CInputContext* context = GameInputContext();
    // A block on an input context that is gone went with it.
    if (m_BlockedContext && m_BlockedContext != context)
        m_BlockedContext = nullptr;
    if (!on && !m_BlockedContext && context)
    {
        context->IncrementCount();
        m_BlockedContext = context;
    }
    else if (on && m_BlockedContext)
    {
        // Only the block this host took: other blockers (menus, the Frontend) keep theirs.
        m_BlockedContext->DecrementCount();
        m_BlockedContext = nullptr;
    }
}

void CGameTeleportHost::SetCharacterGuard(f32)
{
    // The character has no timed guard flag yet: nothing to set.
}

void CGameTeleportHost::SetCharacterTransform(const CMatrix4f& target)
{
    if (CCharacter* character = LocalCharacter())
        character->SetTransform(target);
}

void CGameTeleportHost::ForceNeutralState()
{
    // The character has no state machine yet: it is always neutral.
}

void CGameTeleportHost::ClearControllerFlag()
{
    // The character's controller keeps no record yet: no flag to clear.
}

void CGameTeleportHost::ForceAnimationState(u32)
{
    // The character has no animation state machines yet: nothing to force.
}

bool CGameTeleportHost::PlayerInventoryFlag() const
{
    // No inventory exists: never flagged.
    return false;
}

void CGameTeleportHost::RefreshInventory()
{
    // No inventory exists: nothing to refresh.
}

void CGameTeleportHost::SetCharacterModelVisible()
{
    // The character has no model yet: nothing to show.
}

// ---- Streaming -------------------------------------------------------------------------------------------

bool CGameTeleportHost::HasLandscape() const
{
    return CLandscapeManager::Instance != nullptr;
}

bool CGameTeleportHost::IsLandscapeReady() const
{
    const CLandscapeManager* landscape = CLandscapeManager::Instance;
    return landscape && landscape->IsReady();
}

bool CGameTeleportHost::IsStreamerIdle() const
{
    return !GameSystemStreamerBusy();
}

bool CGameTeleportHost::AreLocationsIdle() const
{
    const CGameWorldTeleportHost* world_host = WorldOwnHost();
    return !world_host || world_host->AreLocationsIdle();
}

// ---- Installation ----------------------------------------------------------------------------------------

CGameTeleportHost& GameTeleportHostGet()
{
    return s_Host;
}

void GameTeleportHostAttach()
{
    IGameWorld* world = IGameWorld::Instance;
    if (!s_Installed || !world || world == s_InstalledWorld)
        return;
    if (world->SetTeleportHost(&s_Host))
        s_InstalledWorld = world;
}

void GameTeleportHostInstall()
{
    s_Installed = true;
    GameTeleportHostAttach();
}

void GameTeleportHostUninstall()
{
    IGameWorld* world = IGameWorld::Instance;
    if (world && world == s_InstalledWorld)
        world->SetTeleportHost(nullptr);
    // A world that refused keeps the host, which outlives it; the next world gets the host anew.
    s_InstalledWorld = nullptr;
    s_Host.SetPlayerControl(true);
    s_Installed = false;
}

bool GameTeleportHostStepLoading(const SGameUpdateInfo& info)
{
    if (!s_Installed)
        return false;
    GameTeleportHostUpdateLoading(info);
    return GameTeleportHostHoldsLoad();
}

bool GameTeleportHostHoldsLoad()
{
    const CGameWorld* world = dynamic_cast<const CGameWorld*>(IGameWorld::Instance);
    if (!world)
        return false;
    // Both states end by themselves: the fade-out counts down, and a due move is made while loading.
    const STeleportInfo& teleport = world->GetTeleportInfo();
    return teleport.m_ThroughLoad &&
           (teleport.m_UpdateState == TELEPORT_FADING_OUT || teleport.m_UpdateState == TELEPORT_MOVE_DUE);
}

void GameTeleportHostUpdateLoading(const SGameUpdateInfo& info)
{
    IGameWorld* world = IGameWorld::Instance;
    if (!world)
        return;
    const CPhysicsSystem* physics = CPhysicsSystem::Instance;
    if (!world->IsTeleporting() && !(physics && physics->IsTeleporting()))
        return;
    SGameStepRecord record;
    record.m_StepTime = info.m_StepTime;
    record.m_ClockFrameStep = info.m_StepTime;
    record.m_Paused = true;
    CPhysicsWorldWriteMark mark;
    world->UpdatePostSim(record);
}
