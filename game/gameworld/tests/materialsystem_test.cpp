// Game materials: reading the materials file, the default fill, lookups by id and name, and material
// effect tables from their blob or the per-material keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "libs/testsupport/logcapture.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "game/gameworld/materialsystem.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
SRtpcSlot Float(u32 hash, f32 value)
{
    return {hash, 2, std::bit_cast<u32>(value), {}, 4};
}
SRtpcSlot Bytes(u32 hash, const std::vector<u8>& bytes)
{
    SRtpcSlot slot{hash, 11, 0, std::vector<u8>(4 + bytes.size()), 4};
    u32 count = u32(bytes.size());
    std::memcpy(slot.m_Data.data(), &count, 4);
    if (!bytes.empty())
        std::memcpy(slot.m_Data.data() + 4, bytes.data(), bytes.size());
    return slot;
}
SRtpcNode Material(i32 uid, const char* name, std::vector<SRtpcSlot> more = {})
{
    SRtpcNode node;
    node.m_Slots.push_back(SRtpcSlot::Int(HashString("uid"), uid));
    if (name)
        node.m_Slots.push_back(SRtpcSlot::String(HashString("name"), name));
    node.m_Slots.insert(node.m_Slots.end(), more.begin(), more.end());
    return node;
}
// Sorted layout: every node's slots in ascending hash order.
void SortSlots(SRtpcNode& node)
{
    std::sort(node.m_Slots.begin(), node.m_Slots.end(),
              [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
    for (SRtpcNode& child : node.m_Children)
        SortSlots(child);
}
std::vector<u8> Build(SRtpcNode node)
{
    SortSlots(node);
    return CRtpcBuilder::Build(1, node);
}
std::vector<u8> MaterialsFile(std::vector<SRtpcNode> materials)
{
    SRtpcNode list;
    list.m_Name = GAME_MATERIAL_LIST_HASH;
    list.m_Children = std::move(materials);
    SRtpcNode root;
    root.m_Children.push_back(list);
    return Build(root);
}
bool Load(CMaterialSystem& materials, const std::vector<u8>& block)
{
    return materials.LoadFromContainer(SRuntimeContainerInstance::Root(block.data()));
}
} // namespace

TEST(MaterialSystemTest, KeysAreTheHashedPropertyNames)
{
    EXPECT_EQ(0x6A9DFD76u, HashString("uid"));
    EXPECT_EQ(0xD31AB684u, HashString("name"));
    EXPECT_EQ(0xD178147Au, HashString("friction"));
    EXPECT_EQ(0x25DFA622u, HashString("elasticity"));
}

TEST(MaterialSystemTest, AFileDefiningOnlyTheDefaultMakesEveryRecordACopyOfIt)
{
    std::unique_ptr<CMaterialSystem> materials = std::make_unique<CMaterialSystem>();
    ASSERT_TRUE(Load(*materials, MaterialsFile({Material(254, "default", {Float(HashString("friction"), 0.7f)})})));
    for (u32 id = 0; id < EGameMaterialId_Count; ++id)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(254, materials->GetRecord(id).m_Uid);
        EXPECT_STREQ("default", materials->GetMaterialName(id));
        EXPECT_FLOAT_EQ(0.7f, materials->GetPhysicsMaterial(id)->m_Friction);
    }
    EXPECT_EQ(0, materials->FindMaterialByName("default")) << "the first of the copies";
}

TEST(MaterialSystemTest, LookupsAboveTheDefaultAnswerWithTheDefault)
{
    std::unique_ptr<CMaterialSystem> materials = std::make_unique<CMaterialSystem>();
    ASSERT_TRUE(Load(*materials, MaterialsFile({Material(254, "default"), Material(255, "last"), Material(3, "grass"),
                                                Material(-5, "negative"), Material(256, "too high")})));
    struct SCase
    {
        u32 m_Id;
        const char* m_Material;
        const char* m_Name;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {3, "grass", "grass", "a defined id"},
        {253, "default", "default", "an undefined id holds a copy of the default"},
        {254, "default", "default", "the default itself"},
        {255, "default", "last", "GetMaterial maps 255 to the default, the name is record 255's"},
        {256, "default", "Unknown", "past the table"},
        {300, "default", "Unknown", "far past the table"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Material, materials->GetMaterial(c.m_Id).m_Name);
        EXPECT_STREQ(c.m_Name, materials->GetMaterialName(c.m_Id));
    }
    EXPECT_EQ(materials->GetPhysicsMaterial(254), materials->GetPhysicsMaterial(300));
    EXPECT_EQ(-1, materials->FindMaterialByName("negative")) << "uid -5 is ignored";
    EXPECT_EQ(-1, materials->FindMaterialByName("too high")) << "uid 256 is ignored";
    EXPECT_EQ(-1, materials->FindMaterialByName("Grass")) << "names compare case-sensitively";
    EXPECT_EQ(3, materials->FindMaterialByName("grass"));
}

TEST(MaterialSystemTest, FieldsAreReadOnlyWithTheirStoredTypeAndHashesComeFromTheName)
{
    std::unique_ptr<CMaterialSystem> materials = std::make_unique<CMaterialSystem>();
    std::vector<SRtpcSlot> slots = {
        Float(HashString("density"), 2.5f),
        SRtpcSlot::Int(HashString("damping"), 7), // wrong type: default kept
        Float(0xE9D02887, 0.25f),
        SRtpcSlot::Int(0xA2563A4E, 3),
        SRtpcSlot::Floats(0xCB0107EF, 6, {0.1f, 0.2f, 0.3f, 0.4f}),
        Float(HashString("elasticity"), 0.9f),
    };
    ASSERT_TRUE(Load(*materials, MaterialsFile({Material(254, "default"), Material(7, "Mud", slots)})));
    const SGameMaterial& mud = materials->GetMaterial(7);
    EXPECT_FLOAT_EQ(2.5f, mud.m_Density);
    EXPECT_FLOAT_EQ(0.0f, mud.m_Damping);
    EXPECT_FLOAT_EQ(0.25f, mud.m_Physics.m_Factors[0]);
    EXPECT_FLOAT_EQ(1.0f, mud.m_Physics.m_Factors[1]);
    EXPECT_TRUE(mud.m_SwitchA2563A4E);
    EXPECT_TRUE(mud.m_SwitchE617113B);
    EXPECT_FLOAT_EQ(0.3f, mud.m_VectorCB0107EF[2]);
    EXPECT_FLOAT_EQ(0.9f, mud.m_Physics.m_Elasticity);
    EXPECT_FLOAT_EQ(-1.0f, mud.m_Param89B6789E);
    EXPECT_EQ(HashString("VFX_Mud"), mud.m_VisualEffectHash);
    EXPECT_EQ(HashString("SFX_Mud"), mud.m_SoundEffectHash);
    EXPECT_EQ(HashString("mud"), mud.m_LowerNameHash);
    EXPECT_EQ(HashString("Mud"), mud.m_NameHash);
}

TEST(MaterialSystemTest, AFileWithoutTheListKeepsTheDefaults)
{
    std::unique_ptr<CMaterialSystem> materials = std::make_unique<CMaterialSystem>();
    SRtpcNode root;
    EXPECT_FALSE(Load(*materials, Build(root)));
    EXPECT_EQ(-1, materials->GetMaterial(10).m_Uid);
    EXPECT_FLOAT_EQ(1.0f, materials->GetPhysicsMaterial(10)->m_Friction);
    EXPECT_FLOAT_EQ(0.2f, materials->GetPhysicsMaterial(10)->m_Elasticity);
    f32 a = 5.0f, b = 5.0f;
    EXPECT_EQ(0.0f, materials->GetPrecipitation(&a, &b));
    EXPECT_EQ(0.0f, a);
}

// ---- Material effect tables ----------------------------------------------------------------------------

TEST(MaterialEffectTableTest, ThePrecomputedBlobIsCopied)
{
    std::vector<u8> blob(5120);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = u8(i * 7);
    SRtpcNode node;
    node.m_Slots.push_back(Bytes(MATERIAL_EFFECT_TABLE_BLOB_HASH, blob));
    std::vector<u8> block = Build(node);
    std::unique_ptr<SMaterialEffectTable> table = std::make_unique<SMaterialEffectTable>();
    int owner = 0;
    CLogCapture log;
    EXPECT_TRUE(LoadMaterialEffectTable(table.get(), SRuntimeContainerInstance::Root(block.data()), &owner, nullptr));
    EXPECT_EQ(0, std::memcmp(blob.data(), table->m_LoadInfo, blob.size()));
    EXPECT_EQ(&owner, table->m_Owner);
    EXPECT_FALSE(log.Saw("slower"));
}

TEST(MaterialEffectTableTest, ABlobOfAnotherSizeIsADataError)
{
    SRtpcNode node;
    node.m_Slots.push_back(Bytes(MATERIAL_EFFECT_TABLE_BLOB_HASH, std::vector<u8>(20, 0xAA)));
    std::vector<u8> block = Build(node);
    std::unique_ptr<SMaterialEffectTable> table = std::make_unique<SMaterialEffectTable>();
    CAssertRecorder recorder;
    EXPECT_FALSE(LoadMaterialEffectTable(table.get(), SRuntimeContainerInstance::Root(block.data()), nullptr, nullptr));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("count == sizeof(m_LoadInfo)"));
#endif
    EXPECT_EQ(0u, table->m_LoadInfo[0].m_EffectHash);
}

TEST(MaterialEffectTableTest, WithoutABlobTheKeysOfEachMaterialAreReadAndTheDefaultFillsTheGaps)
{
    std::unique_ptr<CMaterialSystem> materials = std::make_unique<CMaterialSystem>();
    ASSERT_TRUE(Load(*materials, MaterialsFile({Material(254, "Default"), Material(1, "Rock")})));
    std::vector<u8> rock_sound(16, 0x11);
    SRtpcNode node;
    node.m_Slots.push_back(SRtpcSlot::Int(HashString("VFX_Rock"), 0x1234));
    node.m_Slots.push_back(Bytes(HashString("SFX_Rock"), rock_sound));
    node.m_Slots.push_back(SRtpcSlot::Int(HashString("VFX_Default"), 0x99));
    node.m_Slots.push_back(Bytes(HashString("SFX_Default"), std::vector<u8>(15, 0x22))); // wrong length
    std::vector<u8> block = Build(node);
    std::unique_ptr<SMaterialEffectTable> table = std::make_unique<SMaterialEffectTable>();
    CLogCapture log;
    EXPECT_TRUE(LoadMaterialEffectTable(table.get(), SRuntimeContainerInstance::Root(block.data()), nullptr,
                                        materials.get()));
#if VD_LOG_ENABLED
    EXPECT_EQ(1u, log.Count("Using slower editor only material effect table loading code path in non-editor builds"));
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ("Performance", log.Lines()[0].m_Channel);
#endif
    EXPECT_EQ(0x1234u, table->m_LoadInfo[1].m_EffectHash);
    EXPECT_EQ(0, std::memcmp(rock_sound.data(), table->m_LoadInfo[1].m_SoundEvent, 16));
    EXPECT_EQ(0x99u, table->m_LoadInfo[0].m_EffectHash) << "a copy of the default reads the default's key";
    EXPECT_EQ(0x99u, table->m_LoadInfo[200].m_EffectHash);
    const u8 zero[16] = {};
    EXPECT_EQ(0, std::memcmp(zero, table->m_LoadInfo[200].m_SoundEvent, 16)) << "the default's sound had a bad length";

    CAssertRecorder recorder;
    EXPECT_FALSE(LoadMaterialEffectTable(table.get(), SRuntimeContainerInstance::Root(block.data()), nullptr, nullptr));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Material system is missing"));
#endif
}
