// Tests of the collision filter word, the layer table, the pair rule, the pair-batch filter, and the
// filter in the world's broad phase.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "components/physics/customgroupfilter.h"
#include "components/physics/physicserror.h"
#include "components/physics/tests/physicstestsupport.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
u32 Word(u32 layer, u32 group, u32 sub = 0, u32 nocollide = 0)
{
    return layer | (group << 16) | (sub << 5) | (nocollide << 10);
}

// Pair rule -------------------------------------------------------------------------------------------------
TEST(CollisionFilterTest, PairRuleFollowsGroupsSubsystemsAndTheTable)
{
    CCustomGroupCollisionFilter filter;
    filter.BuildDefaultLayerTable();
    struct SCase
    {
        u32 m_A;
        u32 m_B;
        bool m_Collides;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {Word(2, 0), Word(3, 0), false, "static against terrain, no group"},
        {Word(2, 0), Word(4, 0), true, "static against dynamic, no group"},
        {Word(4, 0), Word(0, 0), true, "layer 0 collides with everything"},
        {Word(0, 0), Word(4, 0), true, "layer 0 collides with everything, both ways"},
        {Word(1, 0), Word(0, 0), true, "layer 1 only with layer 0"},
        {Word(1, 0), Word(4, 0), false, "layer 1 with nothing else"},
        {Word(30, 0), Word(31, 0), true, "the two unnamed layers meet"},
        {Word(4, 7), Word(4, 7), false, "one group, both subsystem ids 0"},
        {Word(4, 7, 1), Word(4, 7, 2), true, "one group, subsystems 1 and 2 on one layer"},
        {Word(4, 7, 1), Word(5, 7, 2), false, "one group, different layers, although the table allows 4-5"},
        {Word(4, 7, 3), Word(4, 7, 1, 3), false, "A's subsystem is B's no-collide id"},
        {Word(4, 7, 1, 2), Word(4, 7, 2), false, "B's subsystem is A's no-collide id"},
        {Word(2, 7, 1, 2), Word(3, 8, 2, 1), false, "different groups: the table only (2-3 no)"},
        {Word(2, 7, 0, 0), Word(4, 8, 0, 0), true, "different groups: the table only (2-4 yes)"},
        {Word(20, 9), Word(4, 9), false, "a ray of a group does not see its group's bodies"},
        {Word(20, 9), Word(4, 10), true, "a ray sees another group's bodies"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Collides, filter.IsCollisionEnabled(c.m_A, c.m_B));
        EXPECT_EQ(c.m_Collides, filter.IsQueryCollisionEnabled(c.m_A, c.m_B));
    }
    EXPECT_TRUE(filter.IsBodyIdPairCollisionEnabled(1, 2));
}

// Layer table -----------------------------------------------------------------------------------------------
TEST(CollisionFilterTest, DefaultTableIsSymmetricAndHoldsTheGamesPartners)
{
    CCustomGroupCollisionFilter filter;
    for (u32 layer = 0; layer < COLLISION_LUT_SIZE; ++layer)
        EXPECT_EQ(0xFFFFFFFFu, filter.GetLayerMask(layer)) << "a new filter lets every layer meet every layer";
    filter.BuildDefaultLayerTable();
    u32 pairs = 0;
    u32 self = 0;
    for (u32 a = 0; a < COLLISION_LUT_SIZE; ++a)
    {
        SCOPED_TRACE(a);
        EXPECT_EQ(g_DefaultLayerPartners[a], filter.GetLayerMask(a));
        for (u32 b = 0; b < COLLISION_LUT_SIZE; ++b)
        {
            EXPECT_EQ((filter.GetLayerMask(a) >> b) & 1u, (filter.GetLayerMask(b) >> a) & 1u) << "symmetric";
            if (a >= 1 && a <= b && b <= 29 && ((filter.GetLayerMask(a) >> b) & 1u))
                ++pairs;
        }
        self += (filter.GetLayerMask(a) >> a) & 1u;
    }
    EXPECT_EQ(140u, pairs) << "the default pairs among the named layers";
    EXPECT_EQ(9u, self) << "0, 4, 5, 6, 8, 17, 18, 30 and 31 collide with themselves";
    EXPECT_EQ(1u, filter.GetLayerMask(EPFX_LAYER_NO_COLLISION));
    EXPECT_EQ(0xDu, filter.GetLayerMask(EPFX_LAYER_PARTICLE)) << "0, 2 and 3";
    EXPECT_EQ(0xC0000001u, filter.GetLayerMask(30));
    EXPECT_EQ(0xC0000001u, filter.GetLayerMask(31));
    EXPECT_EQ(0u, filter.GetLayerMask(32)) << "no entry past the table";
}

TEST(CollisionFilterTest, LayerNames)
{
    EXPECT_STREQ("FULL_COLLISION", GetCollisionLayerName(0));
    EXPECT_STREQ("NO_COLLISION", GetCollisionLayerName(EPFX_LAYER_NO_COLLISION));
    EXPECT_STREQ("LISTENER_EFFECTS", GetCollisionLayerName(29));
    EXPECT_STREQ("Unknown", GetCollisionLayerName(30));
    EXPECT_STREQ("Unknown", GetCollisionLayerName(1000));
}

// Words --------------------------------------------------------------------------------------------------------
TEST(CollisionFilterWordTest, PackingAndFieldSetters)
{
    struct SCase
    {
        u32 m_Got;
        u32 m_Want;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {MakeCollisionFilterInfo(6, 1), 0x00010006u, "layer 6, group 1"},
        {MakeCollisionFilterInfo(31, 65535, 31, 31), 0xFFFF7FFFu, "every field full; bit 15 stays clear"},
        {MakeCollisionFilterInfo(20, 5), 0x00050014u, "a ray word"},
        {SetFilterInfoSystemGroup(5, Word(7, 9, 1)), Word(7, 5, 1), "group 5 keeps subsystem 1 and layer 7"},
        {SetFilterInfoLayerAndSystemGroup(3, 2, 0xFFFFFFFFu), 0x0002FFE3u, "keeps subsystem, no-collide and bit 15"},
        {SetFilterInfoLayer(9, Word(7, 9, 1, 2)), Word(9, 9, 1, 2), "only the layer changes"},
        {SetFilterInfoSubsystemID(4, Word(7, 9, 1, 2)), Word(7, 9, 4, 2), "only the subsystem id changes"},
        {SetFilterInfoNoCollideID(6, Word(7, 9, 1, 2)), Word(7, 9, 1, 6), "only the no-collide id changes"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Want, c.m_Got);
    }
    EXPECT_EQ(2u, GetFilterInfoSubsystemID(Word(7, 9, 2, 3)));
    EXPECT_EQ(3u, GetFilterInfoNoCollideID(Word(7, 9, 2, 3)));
}

TEST(CollisionFilterWordTest, ValuesBeyondAFieldAreReportedAndNeverSpill)
{
    CAssertRecorder recorder;
    EXPECT_EQ(0u, MakeCollisionFilterInfo(32, 0)) << "layer 32 does not become subsystem 1";
    EXPECT_EQ(Word(0, 0, 0, 0), MakeCollisionFilterInfo(0, 0x10000)) << "group 65536 is not packed past bit 31";
    EXPECT_EQ(Word(1, 2, 3, 0), SetFilterInfoNoCollideID(32, Word(1, 2, 3, 4)));
#if VD_ASSERTS_ENABLED
    ASSERT_EQ(3u, recorder.Count());
    EXPECT_EQ("layer <= LAYER_MASK_SHIFTED", recorder.Asserts()[0].m_Expression);
    EXPECT_EQ("systemGroup <= SYSTEM_GROUP_MASK_SHIFTED", recorder.Asserts()[1].m_Expression);
    EXPECT_EQ("newNoCollideID <= NOCOLLIDE_ID_MASK_SHIFTED", recorder.Asserts()[2].m_Expression);
#endif
}

// Filter with the physics system (its error object counts the filter's reports) ---------------------------
class CollisionFilterSystemTest : public CPhysicsFixture
{
protected:
    u32 Messages(u32 id) const { return m_Physics->GetErrorHandler()->GetMessageCount(id); }
    std::string LastText(u32 id) const { return m_Physics->GetErrorHandler()->GetLastText(id); }

    u32 MakeBox(const CVector3f& position, bool dynamic, u32 info)
    {
        const u32 body = MakeTestBody(*m_Physics, position, dynamic, false);
        CPhysicsWorldWriteMark mark;
        SPhysicsKitWorld* world = m_Physics->GetWorld();
        SetBodyCollisionFilterInfo(info, world, body);
        PhysicsKitBodyAdd(world, body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false);
        return body;
    }
    /// Contact reports between the two bodies over a few steps.
    u32 ContactsOver(u32 steps)
    {
        m_Contacts = 0;
        CPhysicsWorldWriteMark mark;
        PhysicsKitWorldSetContactReport(
            m_Physics->GetWorld(), [](void* user, const SPhysicsKitContactReport*) { ++*static_cast<u32*>(user); },
            &m_Contacts);
        for (u32 i = 0; i < steps; ++i)
            PhysicsKitWorldStep(m_Physics->GetWorld(), CPhysicsSystem::STEP_SECONDS);
        PhysicsKitWorldSetContactReport(m_Physics->GetWorld(), nullptr, nullptr);
        return m_Contacts;
    }
    u32 m_Contacts = 0;
};

TEST_F(CollisionFilterSystemTest, DisablingLayerZeroIsReportedAndStillApplied)
{
    CCustomGroupCollisionFilter& filter = m_Physics->GetCollisionFilter();
    filter.DisableLayerCollision(0, 5);
    EXPECT_EQ(1u, Messages(E_COLLISION_FILTER_MESSAGE_LAYER_ZERO));
    EXPECT_EQ("You are not allowed to disable collision of layer 0", LastText(E_COLLISION_FILTER_MESSAGE_LAYER_ZERO));
    EXPECT_FALSE(filter.IsCollisionEnabled(Word(0, 0), Word(5, 0))) << "the change is applied after the report";
    filter.DisableLayerCollisionBits(1u, 1u);
    EXPECT_EQ(3u, Messages(E_COLLISION_FILTER_MESSAGE_LAYER_ZERO)) << "one report per side";
    filter.DisableLayerCollisionBits(0, 0);
    filter.EnableLayerCollisionBits(0, 0);
    EXPECT_EQ(2u, Messages(E_COLLISION_FILTER_MESSAGE_NO_BITS));
    EXPECT_EQ("layer bits not set", LastText(E_COLLISION_FILTER_MESSAGE_NO_BITS));
    const u32 mask = filter.GetLayerMask(1);
    filter.EnableLayerCollision(32, 1);
    filter.DisableLayerCollision(1, 40);
    EXPECT_EQ(2u, Messages(E_COLLISION_FILTER_MESSAGE_LAYER_RANGE));
    EXPECT_EQ(mask, filter.GetLayerMask(1)) << "a layer past the table changes nothing";
}

TEST_F(CollisionFilterSystemTest, SystemGroupsComeFromTheFiltersCounter)
{
    CPhysicsWorldWriteMark mark;
    EXPECT_EQ(1u, m_Physics->GetNewSystemGroup());
    EXPECT_EQ(2u, m_Physics->GetNewSystemGroup());
    EXPECT_EQ(3u, m_Physics->GetCollisionFilter().NextSystemGroup());
}

TEST_F(CollisionFilterSystemTest, FilterBodyPairsCompactsInPlace)
{
    const u32 wall = MakeBox(CVector3f(0, 0, 0), false, Word(2, 0));
    const u32 ground = MakeBox(CVector3f(5, 0, 0), false, Word(3, 0));
    const u32 crate = MakeBox(CVector3f(10, 0, 0), true, Word(4, 0));
    const u32 ghost = MakeBox(CVector3f(15, 0, 0), true, Word(1, 0));
    const CCustomGroupCollisionFilter& filter = m_Physics->GetCollisionFilter();
    EXPECT_EQ(0u, filter.FilterBodyPairs(ReadWorld(), nullptr, 0)) << "count 0 touches nothing";

    SPfxBodyIdPair pairs[4] = {{wall, ground}, {wall, crate}, {ghost, crate}, {ground, crate}};
    ASSERT_EQ(2u, filter.FilterBodyPairs(ReadWorld(), pairs, 4));
    EXPECT_EQ(wall, pairs[0].m_BodyA);
    EXPECT_EQ(crate, pairs[0].m_BodyB);
    EXPECT_EQ(ground, pairs[1].m_BodyA) << "kept pairs keep their order";

    SPfxBodyIdPair rejected[2] = {{wall, ground}, {ghost, wall}};
    EXPECT_EQ(0u, filter.FilterBodyPairs(ReadWorld(), rejected, 2));

    SPfxBodyIdPair bad[3] = {{wall, PHYSICS_INVALID_BODY_ID}, {5000, crate}, {wall, 1999}};
    EXPECT_EQ(0u, filter.FilterBodyPairs(ReadWorld(), bad, 3)) << "pairs of bad ids are dropped, not read";
    EXPECT_EQ(3u, Messages(E_COLLISION_FILTER_MESSAGE_INVALID_BODY));
    EXPECT_EQ("body.isValid()", LastText(E_COLLISION_FILTER_MESSAGE_INVALID_BODY));
}

TEST_F(CollisionFilterSystemTest, TheBroadPhaseAsksTheFilterAndForgetsPairsAfterAWordChange)
{
    const u32 floor = MakeBox(CVector3f(0, 0, 0), false, Word(2, 0));
    const u32 crate = MakeBox(CVector3f(0, 0.8f, 0), true, Word(3, 0));
    EXPECT_EQ(0u, ContactsOver(3)) << "static against terrain never pairs";
    {
        CPhysicsWorldWriteMark mark;
        SetBodyCollisionFilterInfo(Word(4, 0), m_Physics->GetWorld(), crate);
    }
    EXPECT_GT(ContactsOver(3), 0u) << "a dynamic crate touches the static floor";
    {
        CPhysicsWorldWriteMark mark;
        SetBodyCollisionFilterInfo(Word(1, 0), m_Physics->GetWorld(), crate);
    }
    EXPECT_EQ(0u, ContactsOver(3)) << "the pair made on the old word is gone";
    (void)floor;
}

#if VD_BUILD_DEVELOPMENT
TEST_F(CollisionFilterSystemTest, LayerDumpListsThirtyRowsOfThirtyAnswers)
{
    const std::string path = ::testing::TempDir() + "vordale_layers.txt";
    ASSERT_TRUE(m_Physics->GetCollisionFilter().DumpCollisionLayers(path.c_str()));
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::remove(path.c_str());
    ASSERT_EQ(31u, lines.size());
    EXPECT_EQ(0u, lines[0].find("Name,FULL_COLLISION (0),NO_COLLISION (1),"));
    EXPECT_EQ("NO_COLLISION (1),Yes," + [] {
        std::string rest;
        for (int i = 1; i < 30; ++i)
            rest += "No,";
        return rest;
    }(), lines[2]);
    EXPECT_FALSE(m_Physics->GetCollisionFilter().DumpCollisionLayers("/nonexistent-dir/havok_layers.txt"));
}
#endif
} // namespace
