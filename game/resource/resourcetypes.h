// Resource loader types: the 69 type slots that a location archive's files fall into by file
// extension, their names, and the extension table that the loader manager installs at start-up.
#pragma once

#include "libs/corelibs/base/types.h"

// One list: enumerator, type number, whether its creation runs as a background job.
#define VD_RESOURCE_LOADER_TYPES(X)                    \
    X(E_LRT_Texture, 1, true)                          \
    X(E_LRT_Pfx, 2, false)                             \
    X(E_LRT_Model, 3, false)                           \
    X(E_LRT_Mesh, 4, false)                            \
    X(E_LRT_HrMesh, 5, false)                          \
    X(E_LRT_ModelCollection, 6, true)                  \
    X(E_LRT_Location, 7, false)                        \
    X(E_LRT_ExportedBinary, 8, false)                  \
    X(E_LRT_ExportedEntity, 9, false)                  \
    X(E_LRT_Animation, 10, false)                      \
    X(E_LRT_Ragdoll, 11, false)                        \
    X(E_LRT_RagdollDescription, 12, false)             \
    X(E_LRT_HumanIKCharacterization, 13, false)        \
    X(E_LRT_Skeleton, 14, false)                       \
    X(E_LRT_AnimationSet, 15, false)                   \
    X(E_LRT_XvmScript, 16, false)                      \
    X(E_LRT_StaticCollision, 17, false)                \
    X(E_LRT_AnimationScript, 18, false)                \
    X(E_LRT_StateMachine, 19, false)                   \
    X(E_LRT_GuiScene, 20, false)                       \
    X(E_LRT_GuiMesh, 21, false)                        \
    X(E_LRT_Effect, 22, false)                         \
    X(E_LRT_EffectBillboardTrimDetails, 23, false)     \
    X(E_LRT_Font, 24, false)                           \
    X(E_LRT_OcclusionBoxCollection, 25, false)         \
    X(E_LRT_DynamicOccluderBoxCollection, 26, false)   \
    X(E_LRT_ShaderBundle, 27, false)                   \
    X(E_LRT_VertexProgram, 28, false)                  \
    X(E_LRT_FragmentProgram, 29, false)                \
    X(E_LRT_BehaviorTree, 30, true)                    \
    X(E_LRT_HavokDestruction, 31, true)                \
    X(E_LRT_CSV, 32, false)                            \
    X(E_LRT_MapIcons, 33, false)                       \
    X(E_LRT_Missions, 34, false)                       \
    X(E_LRT_RestartPoints, 35, false)                  \
    X(E_LRT_NavMesh, 36, false)                        \
    X(E_LRT_GraphScriptStructure, 37, false)           \
    X(E_LRT_GraphScriptData, 38, false)                \
    X(E_LRT_GraphScriptGlobalVariables, 39, false)     \
    X(E_LRT_VMod, 40, false)                           \
    X(E_LRT_AISysTune, 41, false)                      \
    X(E_LRT_WeaponTdfTuning, 42, false)                \
    X(E_LRT_GenericTdf, 43, false)                     \
    X(E_LRT_CameraTdfTuning, 44, false)                \
    X(E_LRT_MovementTdfTuning, 45, false)              \
    X(E_LRT_AimingTdfTuning, 46, false)                \
    X(E_LRT_ForcePulseTdfTuning, 47, false)            \
    X(E_LRT_GrapplingHookTdfTuning, 48, false)         \
    X(E_LRT_CustomMovementTdfTuning, 49, false)        \
    X(E_LRT_FMODEventGuids, 50, false)                 \
    X(E_LRT_SoundTdfTuning, 51, false)                 \
    X(E_LRT_EffectTdfTuning, 52, false)                \
    X(E_LRT_EnvironmentParameters, 53, false)          \
    X(E_LRT_ReactionSetting, 54, false)                \
    X(E_LRT_PerceptionSetting, 55, false)              \
    X(E_LRT_StringLookup, 56, false)                   \
    X(E_LRT_Vocals, 57, false)                         \
    X(E_LRT_JunctionPhysics, 58, false)                \
    X(E_LRT_CompressedWav, 59, false)                  \
    X(E_LRT_Physics, 60, false)                        \
    X(E_LRT_WaterTune, 61, false)                      \
    X(E_LRT_UITdfTuning, 62, false)                    \
    X(E_LRT_AmmunitoinTdfTuning, 63, false)            \
    X(E_LRT_SightTdfTuning, 64, false)                 \
    X(E_LRT_AttachTdfTuning, 65, false)                \
    X(E_LRT_TerrainSystemc, 66, false)                 \
    X(E_LRT_KZMissions, 67, false)

enum EResourceLoaderType : u32
{
    E_LRT_Unknown = 0, ///< every extension that is not in the table
#define VD_LRT_ENUM(name, value, background) name = value,
    VD_RESOURCE_LOADER_TYPES(VD_LRT_ENUM)
#undef VD_LRT_ENUM
    E_LRT_Unresolved = 68, ///< a table-of-contents entry whose type is not resolved yet
    E_LRT_COUNT = 69,
};

/// The type's enumerator name ("E_LRT_Texture"); "" for 0, 68 and numbers outside the table.
const char* ResourceLoaderTypeName(u32 type);
/// Whether the type's creation runs as a background job; false outside the table.
bool ResourceLoaderTypeIsBackground(u32 type);

/// One extension (with its leading dot) and the type it selects.
struct SResourceExtension
{
    const char* m_Extension;
    EResourceLoaderType m_Type;
};

/// The built-in extension table, `count` receives its length.
const SResourceExtension* ResourceLoaderExtensions(u32* count);
/// The text of `name` from its last '.' to its end; null when the name has no '.'.
const char* ResourceLoaderExtensionOf(const char* name);
