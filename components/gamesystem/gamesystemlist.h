// The application systems of the game in creation order: the core group made while the top-level game
// object is constructed, then the game group made during the Init state, with the builds that have each.
#pragma once

#include "libs/corelibs/base/types.h"

enum EGameSystemBuilds : u32
{
    E_GAME_SYSTEM_BUILDS_DEVELOPMENT = 1u << 0,
    E_GAME_SYSTEM_BUILDS_PROFILE = 1u << 1,
    E_GAME_SYSTEM_BUILDS_FINAL = 1u << 2,
    E_GAME_SYSTEM_BUILDS_ALL = 7u,
    E_GAME_SYSTEM_BUILDS_DEV_PROFILE = 3u,
    E_GAME_SYSTEM_BUILDS_DEV = 1u,
};

// X(stored name, builds). The stored name is what logs show; it is the class name without namespace,
// except for the two systems reached through a base (COnlinePlatformSystemBase, CBaseNetworkManager).
#define VD_CORE_GAME_SYSTEMS(X)                                                                              \
    X("CResourceLoaderManager", ALL)                                                                         \
    X("CKeyboardRouter", DEV_PROFILE)                                                                        \
    X("CConsole", DEV_PROFILE)                                                                               \
    X("CScripting", DEV_PROFILE)                                                                             \
    X("CHotKeys", DEV_PROFILE)                                                                               \
    X("CDebugMenu", DEV_PROFILE)                                                                             \
    X("COnlinePlatformSystemBase", ALL)                                                                      \
    X("CEnvironmentGfxManager", ALL)                                                                         \
    X("CGraphicsEngine", ALL)                                                                                \
    X("CCameraManager", ALL)                                                                                 \
    X("CClock", ALL)                                                                                         \
    X("CModelManager", ALL)                                                                                  \
    X("CHavokDestructionDecalManager", ALL)                                                                  \
    X("CPhysicsSystem", ALL)                                                                                 \
    X("CWorldManager", ALL)

#define VD_GAME_GAME_SYSTEMS(X)                                                                              \
    X("CSoundSystem", ALL)                                                                                   \
    X("CUIManager", ALL)                                                                                     \
    X("CVideoManager", ALL)                                                                                  \
    X("CModelInstanceManager", ALL)                                                                          \
    X("CLandscapeManager", ALL)                                                                              \
    X("CEffectSystem", ALL)                                                                                  \
    X("CProjectEffectToTerrain", ALL)                                                                        \
    X("CSpawnSystem", ALL)                                                                                   \
    X("CAISystemKZT", ALL)                                                                                   \
    X("CHavokDestructionInstancedGraphicsManager", ALL)                                                      \
    X("CTargetSystem", ALL)                                                                                  \
    X("CRoadManager", ALL)                                                                                   \
    X("CGameWorld", ALL)                                                                                     \
    X("CConstraintFactory", ALL)                                                                             \
    X("CInputDeviceManager", ALL)                                                                            \
    X("CInputManager", ALL)                                                                                  \
    X("CWorldTime", ALL)                                                                                     \
    X("CPaletteManager", ALL)                                                                                \
    X("CCharacterManager", ALL)                                                                              \
    X("CBaseNetworkManager", ALL)                                                                            \
    X("CBackendManager", ALL)                                                                                \
    X("CNetworkPlayerManager", ALL)                                                                          \
    X("CChatManager", ALL)                                                                                   \
    X("CAmmunitionManager", ALL)                                                                             \
    X("CWeaponPlacementRulePersistentManager", ALL)                                                          \
    X("CDialogueManager", ALL)                                                                               \
    X("COperationManager", ALL)                                                                              \
    X("CMatchmakingManager", ALL)                                                                            \
    X("CFpsCounter", ALL)                                                                                    \
    X("CNetCounter", DEV_PROFILE)                                                                            \
    X("CDebugBookmark", DEV_PROFILE)                                                                         \
    X("CGraphScriptDebugger", DEV_PROFILE)                                                                   \
    X("CStorageDeviceManager", ALL)                                                                          \
    X("CVocalsManager", ALL)                                                                                 \
    X("CGraphScriptPersistentMemoryManager", ALL)                                                            \
    X("CGraphScriptEventSynchronizationManager", ALL)                                                        \
    X("CCreatureManager", ALL)                                                                               \
    X("CTurnTaker", ALL)                                                                                     \
    X("CQuickTools", DEV_PROFILE)                                                                            \
    X("CDamageListenerSystem", ALL)                                                                          \
    X("CVegetationInteraction", ALL)                                                                         \
    X("CStatisticManager", ALL)                                                                              \
    X("CReserveWorld", ALL)                                                                                  \
    X("CPlayerInformation", ALL)                                                                             \
    X("CAchievementManager", ALL)                                                                            \
    X("CCharacterVariationSystem", ALL)                                                                      \
    X("CMultiplayerPOIManager", ALL)                                                                         \
    X("CVehicleManager", ALL)                                                                                \
    X("CShootingRangeMultiplayerSync", ALL)                                                                  \
    X("CSharedEntitySpawner", ALL)                                                                           \
    X("CGameSoundManager", ALL)                                                                              \
    X("CMissionTracker", DEV)                                                                                \
    X("CPlaceableItemPropertyManager", ALL)                                                                  \
    X("CDebugScrubber", DEV)

struct SGameSystemListEntry
{
    const char* m_Name;
    u32 m_Builds; ///< EGameSystemBuilds
};

/// The build this program was compiled as (one E_GAME_SYSTEM_BUILDS_* bit).
u32 GameSystemCurrentBuild();
/// The whole core list (15 rows) and game list (54 rows), every build's rows.
const SGameSystemListEntry* GameSystemCoreList(u32* out_count);
const SGameSystemListEntry* GameSystemGameList(u32* out_count);
