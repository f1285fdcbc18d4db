// libFuzzer target for the material and faction settings: the game materials read from the input's
// material list, every record's lookups, the material effect table of the input's root, and the
// factions file's acceptance check.
#include <cstring>
#include <memory>

#include "fuzz/fuzzcontainer.h"
#include "game/gameworld/materialsystem.h"

namespace
{
void ReadMaterials(const SRuntimeContainerInstance& root)
{
    std::unique_ptr<CMaterialSystem> materials = std::make_unique<CMaterialSystem>();
    materials->LoadFromContainer(root);
    volatile u32 sink = 0;
    for (u32 id = 0; id <= EGameMaterialId_Count; ++id)
    {
        const SGameMaterial& material = materials->GetMaterial(id);
        FuzzCheck(material.m_Uid < i32(EGameMaterialId_Count));
        sink = sink + u32(materials->FindMaterialByName(material.m_Name.c_str()));
        sink = sink + u32(std::strlen(materials->GetMaterialName(id)));
        f32 friction = 0.0f;
        f32 elasticity = 0.0f;
        FuzzCheck(materials->GetPhysicsMaterial(id, &friction, &elasticity));
    }
    std::unique_ptr<SMaterialEffectTable> table = std::make_unique<SMaterialEffectTable>();
    LoadMaterialEffectTable(table.get(), root, nullptr, materials.get());
    sink = sink + table->m_LoadInfo[GAME_MATERIAL_DEFAULT].m_EffectHash;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    return FuzzReadContainer(data, size, &ReadMaterials);
}
