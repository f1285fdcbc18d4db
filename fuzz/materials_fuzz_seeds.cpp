// Writes the material effect table seeds of the materials fuzzer with the project's converter (the
// precomputed blob, and per-material keys); the materials and factions files come from the sample data.
#include <string>
#include <vector>

#include "fuzz/fuzzcontainer.h"
#include "fuzz/fuzzsupport.h"
#include "game/gameworld/materialsystem.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    THashedPropertyContainer blob;
    blob.GetOrInsertValue(MATERIAL_EFFECT_TABLE_BLOB_HASH).Set(std::vector<u8>(sizeof(SMaterialEffectTable::m_LoadInfo), 1));
    THashedPropertyContainer keys;
    FuzzPut(keys, "VFX_", std::string("effects/default_hit"));
    FuzzPut(keys, "SFX_", std::vector<u8>(16, 2));
    bool ok = FuzzWriteSeed(dir + "/effect_blob.bin", FuzzContainerBlock(blob));
    ok &= FuzzWriteSeed(dir + "/effect_keys.bin", FuzzContainerBlock(keys));
    return ok ? 0 : 1;
}
