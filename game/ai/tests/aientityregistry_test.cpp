// Tests of the AI entity registry: handles and generations, dense records that move on release, the
// full registry, type indexes, aliases and the accessors by type.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/ai/aientityregistry.h"
#include "game/ai/aiobjectentity.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/logcapture.h"

namespace
{
class CRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { AiEntityRegistryCreate(&m_Reg, AI_ENTITY_REGISTRY_CAPACITY); }
    void TearDown() override { AiEntityRegistryDestroy(&m_Reg); }

    u32 Register(i32 type, f32 x)
    {
        u32 handle = 0;
        SAiEntityInstance* record = AiEntityAllocateRecord(&m_Reg, &handle);
        if (!record)
            return 0;
        record->m_Type = type;
        record->m_Flags = AI_ENTITY_FLAG_VALID;
        record->m_Payload.m_Position[0] = x;
        record->m_Payload.m_Transform[12] = x;
        AiEntityTypeIndexAdd(&m_Reg, record);
        return handle;
    }

    SAiEntityRegistry m_Reg;
};
} // namespace

TEST_F(CRegistryTest, FirstHandleAndFreeMovesTheLastRecord)
{
    const u32 a = Register(E_AIEI_ANIMAL_INTEREST, 1.0f);
    const u32 b = Register(E_AIEI_ANIMAL_INTEREST, 2.0f);
    const u32 c = Register(E_AIEI_ANIMAL_INTEREST, 3.0f);
    EXPECT_EQ(a, 0x00000002u);
    SAiEntityInstance* a_record = GetAiEntityDataByHandle(&m_Reg, a);
    AiEntityFree(&m_Reg, a);
    EXPECT_EQ(GetAiEntityDataByHandle(&m_Reg, a), nullptr) << "A's handle resolves to nothing at once";
    EXPECT_EQ(GetAiEntityDataByHandle(&m_Reg, c), a_record) << "C moved into A's dense position";
    EXPECT_EQ(GetAiEntityDataByHandle(&m_Reg, c)->m_Payload.m_Position[0], 3.0f);
    EXPECT_EQ(GetAiEntityDataByHandle(&m_Reg, b)->m_Payload.m_Position[0], 2.0f);
    EXPECT_EQ(m_Reg.m_TypeIndex[E_AIEI_ANIMAL_INTEREST].m_TypeCount, 2u);
    EXPECT_TRUE(AiEntityVerifyMappings(&m_Reg));

    const u32 d = Register(E_AIEI_ANIMAL_INTEREST, 4.0f);
    EXPECT_EQ(d >> 16, a >> 16) << "the next allocation reuses A's slot";
    EXPECT_NE(d & 0xFFFF, a & 0xFFFF) << "with a new generation";
    EXPECT_EQ(GetAiEntityDataByHandle(&m_Reg, a), nullptr);

    // Stale, zero and out-of-range handles change nothing.
    AiEntityFree(&m_Reg, a);
    AiEntityFree(&m_Reg, 0);
    AiEntityFree(&m_Reg, 0xFFFF0001u);
    EXPECT_EQ(m_Reg.m_Count, 3u);
    // Freeing the last record moves nothing.
    SAiEntityInstance* b_record = GetAiEntityDataByHandle(&m_Reg, b);
    AiEntityFree(&m_Reg, d);
    EXPECT_EQ(GetAiEntityDataByHandle(&m_Reg, b), b_record);
}

TEST_F(CRegistryTest, FullRegistryRefusesAndStillAdvancesTheGeneration)
{
    CLogCapture log;
    for (u32 i = 0; i < AI_ENTITY_REGISTRY_CAPACITY; ++i)
        ASSERT_NE(AiEntityAllocate(&m_Reg), 0u) << i;
    const u16 generation = m_Reg.m_Generation;
    EXPECT_EQ(AiEntityAllocate(&m_Reg), 0u) << "the 11265th";
    EXPECT_EQ(m_Reg.m_Generation, u16(generation + 1));
#if VD_LOG_ENABLED
    EXPECT_EQ(log.Count("Entity array is full."), 1u);
#endif
}

TEST_F(CRegistryTest, GenerationsNeverReachZero)
{
    m_Reg.m_Generation = 0xFFFF;
    const u32 handle = AiEntityAllocate(&m_Reg);
    EXPECT_EQ(handle & 0xFFFF, 1u);
    EXPECT_NE(GetAiEntityDataByHandle(&m_Reg, handle), nullptr);
}

TEST_F(CRegistryTest, Aliases)
{
    const u32 a = Register(E_AIEI_NAMED_POINT, 0.0f);
    const u32 b = Register(E_AIEI_NAMED_POINT, 0.0f);
    const SAiObjectId id = {{1, 2, 3, 4}};
    const SAiObjectId lower = {{0, 0, 9, 0}};
    EXPECT_EQ(AiEntityAddAlias(&m_Reg, id, a), u32(E_AIALIAS_OK));
    EXPECT_EQ(AiEntityAddAlias(&m_Reg, id, a), u32(E_AIALIAS_OK)) << "the same id for the same entity";
    EXPECT_EQ(AiEntityAddAlias(&m_Reg, id, b), u32(E_AIALIAS_TAKEN));
    EXPECT_EQ(AiEntityAddAlias(&m_Reg, lower, b), u32(E_AIALIAS_OK));
    EXPECT_EQ(AiEntityAddAlias(&m_Reg, id, 0), u32(E_AIALIAS_INVALID_HANDLE));
    EXPECT_EQ(m_Reg.m_Aliases[0].m_Handle, b) << "kept sorted";
    EXPECT_TRUE(GetAiEntityDataByHandle(&m_Reg, a)->m_Flags & AI_ENTITY_FLAG_HAS_ALIAS);
    EXPECT_EQ(AiEntityFindByAlias(&m_Reg, id), a);
    AiEntityRemoveAlias(&m_Reg, id, b);
    EXPECT_EQ(AiEntityFindByAlias(&m_Reg, id), a) << "another handle leaves it in place";
    AiEntityRemoveAlias(&m_Reg, id, a);
    EXPECT_EQ(AiEntityFindByAlias(&m_Reg, id), 0u);
    EXPECT_FALSE(GetAiEntityDataByHandle(&m_Reg, a)->m_Flags & AI_ENTITY_FLAG_HAS_ALIAS);
}

TEST_F(CRegistryTest, AccessorsByType)
{
    CAssertRecorder asserts;
    const u32 group = Register(E_AIEI_ANIMAL_GROUP, 5.0f);
    f32 position[3] = {-1, -1, -1};
    EXPECT_FALSE(AiEntityGetPosition(position, GetAiEntityDataByHandle(&m_Reg, group)));
    f32 transform[16] = {};
    transform[0] = 7.0f;
    EXPECT_TRUE(AiEntityGetTransform(transform, GetAiEntityDataByHandle(&m_Reg, group)));
    EXPECT_EQ(transform[12], 5.0f);
    EXPECT_EQ(transform[15], 1.0f);
    EXPECT_EQ(transform[0], 7.0f) << "rows 0..2 keep what the caller's matrix held";

    const u32 point = Register(E_AIEI_NAMED_POINT, 3.0f);
    EXPECT_TRUE(AiEntityGetPosition(position, GetAiEntityDataByHandle(&m_Reg, point)));
    EXPECT_EQ(position[0], 3.0f);
    i32 health = 0;
    EXPECT_FALSE(AiEntityGetHealthPoints(&health, GetAiEntityDataByHandle(&m_Reg, point)));
    GetAiEntityDataByHandle(&m_Reg, point)->m_Flags = 0;
    EXPECT_FALSE(AiEntityGetPosition(position, GetAiEntityDataByHandle(&m_Reg, point))) << "inactive";
    EXPECT_STREQ(AiEntityGetTypeName(E_AIEI_VEHICLE), "Vehicle");
    EXPECT_STREQ(AiEntityGetTypeName(11), "");
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(asserts.Saw("type >= 0"));
#endif
}

TEST_F(CRegistryTest, CountOverlayColours)
{
    struct SCase
    {
        u32 m_Count;
        f32 m_Red, m_Blue;
        const char* m_pWhy;
    };
    AiEntityRegistryDestroy(&m_Reg);
    AiEntityRegistryCreate(&m_Reg, 10);
    const SCase cases[] = {{6, 1, 1, "60 % white"}, {7, 1, 0, "70 % yellow"}, {9, 1, 0, "90 % red"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        while (m_Reg.m_Count < c.m_Count)
            Register(E_AIEI_VEHICLE, 0.0f);
        struct SLines
        {
            std::vector<std::string> m_Texts;
            f32 m_TotalColour[4];
        } lines;
        AiEntityDrawCounts(
            &m_Reg,
            [](f32, f32, f32, const f32 colour[4], const char* text, void* user) {
                SLines* l = static_cast<SLines*>(user);
                if (std::string(text).rfind("Total", 0) == 0)
                    memcpy(l->m_TotalColour, colour, 16);
                l->m_Texts.push_back(text);
            },
            &lines);
        ASSERT_EQ(lines.m_Texts.size(), 13u);
        EXPECT_EQ(lines.m_Texts[1], "Total: " + std::to_string(c.m_Count) + " / 10");
        EXPECT_EQ(lines.m_Texts[4], "Vehicle: " + std::to_string(c.m_Count));
        EXPECT_EQ(lines.m_TotalColour[2], c.m_Blue);
        if (c.m_Count == 9)
        {
            EXPECT_EQ(lines.m_TotalColour[1], 0.0f);
        }
    }
}

// --- AI entities of game objects ----------------------------------------------------------------------------

namespace
{
class CEntityTest : public CRegistryTest
{
protected:
    void SetUp() override
    {
        CRegistryTest::SetUp();
        CAiObjectEntity::SetRegistry(&m_Reg);
    }
    void TearDown() override
    {
        CAiObjectEntity::SetRegistry(nullptr);
        CRegistryTest::TearDown();
    }
};
} // namespace

TEST_F(CEntityTest, RegisterNameAndUnregister)
{
    CLogCapture log;
    int owner = 0;
    CAiObjectEntity a, b;
    ASSERT_TRUE(a.Register(E_AIEI_VEHICLE, &owner, true));
    ASSERT_TRUE(b.Register(E_AIEI_NAMED_POINT, &owner, false));
    EXPECT_EQ(a.GetEntityData()->m_Payload.m_Object, &owner);
    EXPECT_EQ(a.GetEntityData()->m_Flags & AI_ENTITY_FLAG_VALID, AI_ENTITY_FLAG_VALID);
    EXPECT_EQ(b.GetEntityData()->m_Flags & AI_ENTITY_FLAG_VALID, 0u);

    const SAiObjectId id = {{0x1234, 0, 0, 1}};
    a.SetName(id);
    EXPECT_TRUE(a.IsNamed());
    a.SetName(id);
    EXPECT_TRUE(a.IsNamed()) << "the same id twice on one entity";
    b.SetName(id);
    EXPECT_FALSE(b.IsNamed());
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Failed to register entity with name 'hash:1234000000000001', it's already registered as Vehicle"));
#endif
    log.Clear();
    b.SetName(SAiObjectId{{0, 0, 0, 7}});
    EXPECT_FALSE(b.IsNamed());
    EXPECT_TRUE(log.Lines().empty()) << "an empty id leaves the entity unnamed without a warning";

    const u32 handle = a.GetHandle();
    a.Unregister();
    EXPECT_EQ(a.GetHandle(), 0u);
    EXPECT_EQ(GetAiEntityDataByHandle(&m_Reg, handle), nullptr);
    EXPECT_EQ(AiEntityFindByAlias(&m_Reg, id), 0u) << "the name left with it";
    b.SetName(id);
    EXPECT_TRUE(b.IsNamed()) << "the id is free again";
    CAiObjectEntity::SetRegistry(nullptr);
    b.Unregister(); // without a registry (AI system gone) nothing happens
    EXPECT_NE(b.GetHandle(), 0u);
    CAiObjectEntity::SetRegistry(&m_Reg);
}
