// Writes the rendering-settings seed of the road settings fuzzer with the project's converter; the
// size types and presets come from the sample data set.
#include <string>

#include "fuzz/fuzzcontainer.h"
#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    THashedPropertyContainer root;
    THashedPropertyContainer& roads = FuzzChild(root, "roads");
    FuzzPut(roads, "version", 1.0f);
    FuzzPut(roads, "road_max_distance", 1200.0f);
    FuzzPut(roads, "roadcount", i32(2));
    for (i32 i = 0; i < 2; ++i)
    {
        THashedPropertyContainer& road = FuzzChild(roads, "road_" + std::to_string(i));
        FuzzPut(road, "shader_type", i * 2);
        FuzzPut(road, "layer_count", i32(1));
        FuzzPut(road, "atlas", std::string("textures/road_atlas"));
        FuzzPut(road, "fade_start", 100.0f);
        FuzzPut(road, "markings_lane_count", i32(2));
        FuzzPut(road, "texture_1_diffuse", std::string("textures/gravel_dif"));
        FuzzPut(road, "texture_1_normal_alpha", std::string("textures/gravel_nrm"));
        FuzzPut(road, "layer_1_diffuse", std::string("textures/gravel_dif"));
        FuzzPut(road, "layer_1_normal", std::string("textures/gravel_nrm"));
        FuzzPut(road, "layer_1_width_tiling", 2.0f);
    }
    return FuzzWriteSeed(std::string(argv[1]) + "/road_rendering.bin", FuzzContainerBlock(root)) ? 0 : 1;
}
