// The world-configuration type library (WorldConfig_tdf) built into the program, the in-memory layout
// of its two structures, and the reading and writing of "worlds/allworlds.worldconfigc" through it.
#pragma once

#include <vector>

#include "game/resource/worldmanager.h"
#include "libs/tdf/tdftype.h"

struct STdfContext;

/// Type hashes of the library's four types and of the two built-in integer scalars its members use.
constexpr u32 WORLDCONFIG_TYPE_WORLDS_LIST = 0x4888A235;
constexpr u32 WORLDCONFIG_TYPE_WORLD = 0x6A3FB0C1;
constexpr u32 WORLDCONFIG_TYPE_WORLD_ARRAY = 0x6A3FB0C2;
constexpr u32 WORLDCONFIG_TYPE_STRING_ARRAY = 0x6A3FB0C3;
constexpr u32 WORLDCONFIG_TYPE_INDEX = 0x075E4E4F;
constexpr u32 WORLDCONFIG_TYPE_INFO_VERSION = 0x192FE633;

/// `WorldDefinition` as a read instance holds it (56 bytes).
struct SWorldDefinitionTdf
{
    const char* m_Name;
    i32 m_Index;
    u32 m_Pad0;
    const char* m_TerrainScene;
    const char* m_TerrainSceneId;
    i32 m_InfoVersion;
    u32 m_Pad1;
    STdfArrayRecord m_ReserveMapping; ///< of const char*
};
static_assert(sizeof(SWorldDefinitionTdf) == 56, "WorldDefinition layout");

/// `WorldsListDefinition` as a read instance holds it (32 bytes).
struct SWorldsListDefinitionTdf
{
    STdfArrayRecord m_Worlds;   ///< of SWorldDefinitionTdf
    STdfArrayRecord m_Climates; ///< of const char*
};
static_assert(sizeof(SWorldsListDefinitionTdf) == 32, "WorldsListDefinition layout");

/// The type library image: the two structures, the array of `WorldDefinition` and the array of String
/// (the integer scalars are built into every context). Built once; the same bytes every call.
const std::vector<u8>& WorldConfigTypeLibrary();

/// A TDF context holding the built-in library; null when the library cannot be loaded. The caller
/// destroys it with TdfContextDestroy.
STdfContext* WorldConfigCreateContext();
/// Decodes a world-configuration file: its instance 0 read as `WorldsListDefinition` through a context
/// holding the built-in library. False (and `out` untouched) for bytes that are not such a file; every
/// string and array the file holds is checked to lie inside it before use. `out_error` (may be null)
/// receives the TDF result that refused the bytes (E_TDF_ERROR_OK when they were read).
bool WorldConfigReadTdf(STdfContext* context, const u8* data, u64 size, SWorldsListDefinition* out,
                        u32* out_error = nullptr);
/// The same with a context of its own.
bool WorldConfigReadTdf(const u8* data, u64 size, SWorldsListDefinition* out);

/// Writes a world-configuration file holding `definition` as its instance 0 ("allworlds"); empty on
/// failure.
std::vector<u8> WorldConfigWriteTdf(const SWorldsListDefinition& definition);
