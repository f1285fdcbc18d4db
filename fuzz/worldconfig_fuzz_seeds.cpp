// Writes a seed corpus for the world-configuration fuzzer with the configuration writer: two worlds
// sharing three reserves, and an empty list.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "game/resource/worldconfigtdf.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    SWorldsListDefinition definition;
    definition.m_Climates = {"temperate/forest_reserve", "arid/desert_reserve", "no_slash"};
    SWorldDefinition first;
    first.m_Name = "forest";
    first.m_Index = 0;
    first.m_TerrainScene = "worlds/forest/terrain";
    first.m_TerrainSceneId = "forest_terrain";
    first.m_InfoVersion = 1;
    first.m_ReserveMapping = {"forest_reserve", "", "no_slash"};
    SWorldDefinition second = first;
    second.m_Name = "desert";
    second.m_Index = 1;
    second.m_ReserveMapping = {"desert_reserve"};
    definition.m_Worlds = {first, second};
    bool ok = FuzzWriteSeed(dir + "/two_worlds.worldconfigc", WorldConfigWriteTdf(definition));
    ok &= FuzzWriteSeed(dir + "/empty.worldconfigc", WorldConfigWriteTdf(SWorldsListDefinition()));
    return ok ? 0 : 1;
}
