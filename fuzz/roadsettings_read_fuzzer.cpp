// libFuzzer target for the road settings: the size types ("settings/road_logic.bin"), the presets
// ("settings/road_presets.bin") and the rendering settings, each read from whatever container the
// input holds, then the rendering configuration of every preset looked up.
#include "fuzz/fuzzcontainer.h"
#include "game/roads/roadmanager.h"
#include "game/roads/roadmeshmanager.h"

namespace
{
void ReadRoadSettings(const SRuntimeContainerInstance& root)
{
    CRoadManager roads(nullptr);
    roads.LoadRoadSizeTypes(&root, "fuzz.bin");
    roads.LoadRoadPresets(&root, "fuzz.bin");
    CRoadMeshManager& meshes = roads.GetMeshManager();
    meshes.LoadSettings(&root, "fuzz.bin");
    volatile u32 sink = 0;
    for (const SRoadSizeType& type : roads.GetRoadSizeTypes())
        sink = sink + u32(type.m_MaterialId.size() + type.m_TunnelMaterialId.size());
    for (const SRoadPreset& preset : roads.GetRoadPresets())
        sink = sink + meshes.GetConfig(preset.VisualType).m_AtlasTexture;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    return FuzzReadContainer(data, size, &ReadRoadSettings);
}
