// The application-system lists and the build they are filtered for.
#include "components/gamesystem/gamesystemlist.h"

#include "libs/corelibs/base/types.h"

namespace
{
#define VD_GAME_SYSTEM_ROW(name, builds) {name, E_GAME_SYSTEM_BUILDS_##builds},
const SGameSystemListEntry s_CoreList[] = {VD_CORE_GAME_SYSTEMS(VD_GAME_SYSTEM_ROW)};
const SGameSystemListEntry s_GameList[] = {VD_GAME_GAME_SYSTEMS(VD_GAME_SYSTEM_ROW)};
#undef VD_GAME_SYSTEM_ROW
} // namespace

u32 GameSystemCurrentBuild()
{
#if defined(VD_BUILD_FINAL)
    return E_GAME_SYSTEM_BUILDS_FINAL;
#elif defined(VD_BUILD_PROFILE)
    return E_GAME_SYSTEM_BUILDS_PROFILE;
#else
    return E_GAME_SYSTEM_BUILDS_DEVELOPMENT;
#endif
}

const SGameSystemListEntry* GameSystemCoreList(u32* out_count)
{
    *out_count = ARRAY_LENGTH(s_CoreList);
    return s_CoreList;
}

const SGameSystemListEntry* GameSystemGameList(u32* out_count)
{
    *out_count = ARRAY_LENGTH(s_GameList);
    return s_GameList;
}
