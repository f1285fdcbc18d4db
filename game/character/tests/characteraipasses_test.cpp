// Tests of the character manager's AI passes: who the avatar pass and the nav-mesh pass skip, the
// nav-mesh placement on and off the mesh, stale entities and the guard around both passes.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "game/character/charactermanager.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CCountingAvatar : public CAvatar
{
public:
    void UpdateAI(f32 dt) override
    {
        ++m_Calls;
        m_LastDt = dt;
        if (CCharacterManager* manager = m_Reenter)
        {
            m_Reenter = nullptr;
            manager->UpdateAiAvatars(dt);
        }
    }
    i32 m_Calls = 0;
    f32 m_LastDt = 0.0f;
    CCharacterManager* m_Reenter = nullptr;
};

// A flat mesh that covers x in [-10, 10]: the nearest point is straight below or above, face 7.
class CStripNavMesh : public INavMeshQuery
{
public:
    bool FindNearestPoint(const CVector3f& position, f32 horizontal_range, f32 vertical_range, CVector3f* out_point,
                          i32* out_face) override
    {
        m_Ranges[0] = horizontal_range;
        m_Ranges[1] = vertical_range;
        *out_face = AI_NAV_MESH_NO_FACE;
        if (position.x < -10.0f - horizontal_range || position.x > 10.0f + horizontal_range)
            return false;
        *out_point = CVector3f(position.x < -10.0f ? -10.0f : position.x > 10.0f ? 10.0f : position.x, 0.0f,
                               position.z);
        *out_face = 7;
        return true;
    }
    f32 m_Ranges[2] = {};
};

class CNavMeshScope
{
public:
    explicit CNavMeshScope(INavMeshQuery* query) { AiSetNavMeshQuery(query); }
    ~CNavMeshScope() { AiSetNavMeshQuery(nullptr); }
};

boost::shared_ptr<CCharacter> MakeCharacter(CCharacterManager& manager, bool enabled, bool player, CAvatar* avatar)
{
    boost::shared_ptr<CCharacter> character = boost::make_shared<CCharacter>();
    character->SetEnabled(enabled);
    character->SetPlayer(player, player);
    character->SetController(avatar);
    manager.RegisterCharacter(character);
    return character;
}

TEST(CharacterAiPasses, AvatarPassRunsOnlyEnabledControlledNonPlayerCharacters)
{
    struct SCase
    {
        bool m_Enabled;
        bool m_Player;
        bool m_Controller;
        bool m_Updated;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, false, true, true, "an enabled AI character with a controller runs its AI"},
        {false, false, true, false, "a disabled character is skipped"},
        {true, true, true, false, "a player character is skipped"},
        {true, false, false, false, "a character without controller is skipped"},
    };
    CCharacterManager manager;
    CCountingAvatar avatars[ARRAY_LENGTH(cases)];
    for (u32 i = 0; i < ARRAY_LENGTH(cases); ++i)
        MakeCharacter(manager, cases[i].m_Enabled, cases[i].m_Player, cases[i].m_Controller ? &avatars[i] : nullptr);
    manager.UpdateAiAvatars(0.25f);
    for (u32 i = 0; i < ARRAY_LENGTH(cases); ++i)
    {
        SCOPED_TRACE(cases[i].m_pWhy);
        EXPECT_EQ(cases[i].m_Updated && cases[i].m_Controller ? 1 : 0, avatars[i].m_Calls);
        if (cases[i].m_Updated)
        {
            EXPECT_EQ(0.25f, avatars[i].m_LastDt);
        }
    }
    EXPECT_EQ(0, manager.GetAiGuard().GetCount());
    manager.Shutdown();
}

TEST(CharacterAiPasses, NavMeshPassPlacesCharactersOnAndOffTheMesh)
{
    CStripNavMesh mesh;
    CNavMeshScope scope(&mesh);
    CCharacterManager manager;
    SAiEntityData record;
    boost::shared_ptr<CCharacter> walker = MakeCharacter(manager, true, false, nullptr);
    walker->GetAiEntity().Bind(&record);

    struct SCase
    {
        CVector3f m_Position;
        bool m_OnMesh;
        CVector3f m_Stored;
        i32 m_Face;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(3, 0.3f, 5), true, CVector3f(3, 0, 5), 7, "on the mesh: the mesh point and its face"},
        {CVector3f(40, 2, 5), false, CVector3f(40, 2, 5), AI_NAV_MESH_NO_FACE, "off the mesh: its own position"},
        {CVector3f(11, 1, -2), true, CVector3f(10, 0, -2), 7, "back within range: the flag is set again"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CMatrix4f world;
        world.SetTranslation(c.m_Position);
        walker->SetTransform(world);
        manager.UpdateAiNavMeshPositions();
        EXPECT_EQ(c.m_OnMesh, (record.m_Flags & AI_ENTITY_FLAG_ON_NAV_MESH) != 0);
        EXPECT_EQ(c.m_Stored, record.m_NavMeshPosition);
        EXPECT_EQ(c.m_Face, record.m_NavMeshFace);
    }
    EXPECT_EQ(2.0f, mesh.m_Ranges[0]);
    EXPECT_EQ(0.5f, mesh.m_Ranges[1]);
    manager.Shutdown();
}

TEST(CharacterAiPasses, NavMeshPassSkipsPlayersDisabledAndStaleEntities)
{
    CStripNavMesh mesh;
    CNavMeshScope scope(&mesh);
    CCharacterManager manager;
    SAiEntityData player_record, disabled_record;
    player_record.m_NavMeshFace = 99;
    disabled_record.m_NavMeshFace = 99;
    MakeCharacter(manager, true, true, nullptr)->GetAiEntity().Bind(&player_record);
    MakeCharacter(manager, false, false, nullptr)->GetAiEntity().Bind(&disabled_record);
    MakeCharacter(manager, true, false, nullptr); // stale: no record at all
    manager.UpdateAiNavMeshPositions();
    EXPECT_EQ(99, player_record.m_NavMeshFace);
    EXPECT_EQ(99, disabled_record.m_NavMeshFace);
    manager.Shutdown();
}

TEST(CharacterAiPasses, WithoutAnAiSystemTheEntityKeepsItsOwnPositionAndNoFace)
{
    CCharacterManager manager;
    SAiEntityData record;
    record.m_Flags = AI_ENTITY_FLAG_ON_NAV_MESH | 1u;
    record.m_NavMeshFace = 3;
    boost::shared_ptr<CCharacter> walker = MakeCharacter(manager, true, false, nullptr);
    walker->GetAiEntity().Bind(&record);
    CMatrix4f world;
    world.SetTranslation(CVector3f(1, 2, 3));
    walker->SetTransform(world);
    manager.UpdateAiNavMeshPositions();
    EXPECT_EQ(1u, record.m_Flags) << "only the on-mesh bit is cleared";
    EXPECT_EQ(CVector3f(1, 2, 3), record.m_NavMeshPosition);
    EXPECT_EQ(AI_NAV_MESH_NO_FACE, record.m_NavMeshFace);
    manager.Shutdown();
}

TEST(CharacterAiPasses, EmptyListOnlyEntersAndLeavesTheGuard)
{
    CCharacterManager manager;
    manager.UpdateAiAvatars(0.1f);
    manager.UpdateAiNavMeshPositions();
    EXPECT_EQ(0, manager.GetAiGuard().GetCount());
}

TEST(CharacterAiPasses, ASecondEntrantInsideAPassIsReportedAndThePassGoesOn)
{
    CCharacterManager manager;
    CCountingAvatar reentering, later;
    reentering.m_Reenter = &manager;
    MakeCharacter(manager, true, false, &reentering);
    MakeCharacter(manager, true, false, &later);
    {
        CAssertRecorder recorder;
        manager.UpdateAiAvatars(0.1f);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("AtomicIncrement(&m_Count) == 0"));
#endif
    }
    EXPECT_EQ(2, reentering.m_Calls) << "the nested pass found the guard taken and went on";
    EXPECT_EQ(2, later.m_Calls) << "both the nested and the outer pass reached the next character";
    EXPECT_EQ(0, manager.GetAiGuard().GetCount());
    manager.Shutdown();
}
} // namespace
