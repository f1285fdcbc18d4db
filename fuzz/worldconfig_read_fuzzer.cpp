// libFuzzer target for the world configuration ("worlds/allworlds.worldconfigc"): the file decoded through
// the built-in type library, the world manager's reserve tables built from it, and every lookup asked.
#include <cstring>

#include "fuzz/fuzzsupport.h"
#include "game/resource/worldconfigtdf.h"
#include "game/resource/worldmanager.h"
#include "libs/corelibs/base/hash.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    static STdfContext* context = WorldConfigCreateContext();
    SFuzzAlignedCopy copy(data, size);
    SWorldsListDefinition definition;
    if (!WorldConfigReadTdf(context, copy.Data(), size, &definition))
        return 0;
    const u32 climates = u32(definition.m_Climates.size());
    const u32 worlds = u32(definition.m_Worlds.size());
    CWorldManager manager;
    manager.Load(std::move(definition));
    FuzzCheck(manager.GetWorldCount() == worlds && manager.GetClimateCount() == climates);
    volatile size_t sink = 0;
    for (u32 w = 0; w < worlds; ++w)
    {
        sink = sink + std::strlen(manager.GetWorldName(w)) + std::strlen(manager.GetWorldTerrainScene(w)) +
               std::strlen(manager.GetWorldTerrainSceneId(w));
        manager.SetCurrentWorld(w);
        sink = sink + std::strlen(manager.GetCurrentWorldName());
    }
    for (i32 reserve = -1; reserve <= i32(climates); ++reserve)
    {
        const u32 world = manager.GetWorldIndexForReserve(reserve);
        FuzzCheck(world == CWorldManager::INVALID_WORLD_ID || world < worlds);
        sink = sink + std::strlen(manager.GetWorldNameForReserve(reserve)) + u32(manager.IsReserveKnown(reserve));
        if (reserve >= 0 && reserve < i32(climates))
            sink = sink + std::strlen(manager.GetClimateId(u32(reserve)));
    }
    sink = sink + u32(manager.GetReserveIdForHash(HashString("reserve")));
    return 0;
}
