// Tests of the multiplayer points of interest: placing, reusing and replacing slots, spawning, expiry and
// the map markers.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/worldservices/multiplayerpoi.h"
#include "game/worldservices/poimarkers.h"

namespace
{
/// A spawned companion object that remembers where it was moved.
class CPoiProp : public CGameObject
{
public:
    void SetTransform(const CMatrix4f& world) override { m_World = world; }
    CMatrix4f m_World;
};

class CFakeMarkerList : public IPoiMarkerList
{
public:
    void AddPoi(const SPoiData& data) override { m_Markers[data.m_Id] = data; }
    void RemovePoi(u64 id) override
    {
        m_Markers.erase(id);
        ++m_Removes;
    }
    void MovePoi(u64 id, const CVector3f& position) override
    {
        auto found = m_Markers.find(id);
        if (found != m_Markers.end())
            found->second.m_Position = position;
    }
    bool FindPoi(u64 id) const override { return m_Markers.count(id) != 0; }
    std::map<u64, SPoiData> m_Markers;
    u32 m_Removes = 0;
};

class CFakePoiServices : public IMultiplayerPOIServices
{
public:
    bool CastRay(const CVector3f& start, const CVector3f& direction, f32 range, u32 filter, f32& fraction) override
    {
        m_LastStart = start;
        m_LastDirection = direction;
        m_LastRange = range;
        m_LastFilter = filter;
        fraction = m_Fraction;
        return m_Hit;
    }
    bool IsSpawnReady(u32 wanted) override
    {
        m_Wanted = wanted;
        return m_Ready;
    }
    u32 Spawn(const CMatrix4f&, std::vector<boost::shared_ptr<CGameObject>>& out) override
    {
        if (!m_SpawnWorks)
            return 0;
        out.push_back(boost::shared_ptr<CGameObject>(new CPoiProp()));
        out.push_back(boost::shared_ptr<CGameObject>(new CMultiplayerPOI()));
        return 2;
    }
    bool m_Hit = true;
    f32 m_Fraction = 0.1f;
    bool m_Ready = true;
    bool m_SpawnWorks = true;
    u32 m_Wanted = 0;
    CVector3f m_LastStart, m_LastDirection;
    f32 m_LastRange = 0.0f;
    u32 m_LastFilter = 0;
};

class CMultiplayerPOITest : public ::testing::Test
{
protected:
    CMultiplayerPOITest() : m_Manager(&m_Services)
    {
        SetPoiMarkerList(&m_Markers);
        ResetPoiMarkerIds();
        // The camera at (0, 0, 0) looks along -z: a fraction of 0.1 hits 50 units ahead.
        m_Camera.SetIdentity();
    }
    ~CMultiplayerPOITest() override { SetPoiMarkerList(nullptr); }

    /// Aims at the point `distance` units ahead and places a mark.
    bool PlaceAt(f32 distance, u8 kind, f32 lifetime)
    {
        m_Services.m_Fraction = distance / 500.0f;
        m_Manager.Update(0.0f, m_Camera);
        return m_Manager.PlacePoi(kind, lifetime);
    }

    CFakeMarkerList m_Markers;
    CFakePoiServices m_Services;
    CMultiplayerPOIManager m_Manager;
    CMatrix4f m_Camera;
};
} // namespace

TEST_F(CMultiplayerPOITest, LookAtRayRunsAlongTheNegatedAtAxis)
{
    CVector3f point;
    m_Camera.SetTranslation(CVector3f(1, 2, 3));
    m_Services.m_Fraction = 0.5f;
    ASSERT_TRUE(m_Manager.FindLookAtPoint(m_Camera, 500.0f, point));
    EXPECT_EQ(m_Services.m_LastFilter, 20u);
    EXPECT_FLOAT_EQ(m_Services.m_LastDirection.z, -1.0f);
    EXPECT_FLOAT_EQ(point.z, 3.0f - 250.0f);
    m_Services.m_Hit = false;
    EXPECT_FALSE(m_Manager.PlacePoi(10, -1.0f)) << "nothing hit: nothing changes";
    EXPECT_FALSE(m_Manager.GetSlot(0).m_Pending);
}

TEST_F(CMultiplayerPOITest, APlacedMarkSpawnsAndGetsMarkerOne)
{
    ASSERT_TRUE(PlaceAt(50.0f, 10, -1.0f));
    EXPECT_TRUE(m_Manager.GetSlot(0).m_Pending);
    m_Manager.Update(0.1f, m_Camera);
    EXPECT_EQ(m_Services.m_Wanted, 2u);
    const SMultiplayerPOISlot& slot = m_Manager.GetSlot(0);
    ASSERT_TRUE(slot.m_PointObject);
    EXPECT_FALSE(slot.m_Pending);
    EXPECT_EQ(slot.m_PointObject->m_MarkerId, 1u) << "the first marker of a run";
    ASSERT_EQ(m_Markers.m_Markers.count(1), 1u);
    const SPoiData& data = m_Markers.m_Markers[1];
    EXPECT_EQ(data.m_Type, 10);
    EXPECT_EQ(data.m_State, 2);
    EXPECT_EQ(data.m_VisibleOnMap, 1);
    EXPECT_FLOAT_EQ(data.m_Position.z, -50.0f);
    for (int i = 0; i < 1000; ++i)
        m_Manager.Update(10.0f, m_Camera);
    EXPECT_EQ(m_Manager.GetSlot(0).m_Kind, 10) << "lifetime -1 never runs out";
}

TEST_F(CMultiplayerPOITest, PlacingTheSameKindMovesTheSameSlotAndKeepsTheMarker)
{
    PlaceAt(50.0f, 10, 5.0f);
    m_Manager.Update(1.0f, m_Camera);
    m_Manager.Update(1.0f, m_Camera);
    PlaceAt(100.0f, 10, 3.0f);
    const SMultiplayerPOISlot& slot = m_Manager.GetSlot(0);
    EXPECT_EQ(slot.m_Age, 0.0f);
    EXPECT_EQ(slot.m_Lifetime, 3.0f);
    EXPECT_EQ(slot.m_PointObject->m_MarkerId, 1u);
    EXPECT_FLOAT_EQ(m_Markers.m_Markers[1].m_Position.z, -100.0f);
    const CPoiProp* prop = static_cast<const CPoiProp*>(slot.m_SpawnedObjects[0].get());
    EXPECT_FLOAT_EQ(prop->m_World.GetTranslation().z, -100.0f);
    EXPECT_FALSE(m_Manager.GetSlot(1).m_Pending);
}

TEST_F(CMultiplayerPOITest, AThirdKindReplacesTheOlderSlotUnderANewMarkerId)
{
    PlaceAt(50.0f, 10, -1.0f);
    m_Manager.Update(1.0f, m_Camera); // slot 0 spawns (age 0)
    PlaceAt(60.0f, 11, -1.0f);
    m_Manager.Update(1.0f, m_Camera); // slot 1 spawns; slot 0 is now older
    ASSERT_TRUE(m_Manager.GetSlot(1).m_PointObject);
    const u32 old_id = m_Manager.GetSlot(0).m_PointObject->m_MarkerId;
    PlaceAt(70.0f, 12, -1.0f);
    const SMultiplayerPOISlot& slot = m_Manager.GetSlot(0);
    EXPECT_EQ(slot.m_Kind, 12);
    EXPECT_EQ(m_Markers.m_Markers.count(old_id), 0u) << "the old marker was removed";
    EXPECT_GT(slot.m_PointObject->m_MarkerId, 2u) << "ids are never reused";
    EXPECT_EQ(m_Markers.m_Markers[slot.m_PointObject->m_MarkerId].m_Type, 12);
    EXPECT_EQ(m_Manager.GetSlot(1).m_Kind, 11);
}

TEST_F(CMultiplayerPOITest, ALifetimeRunsOutOnlyWhileTheSlotHasItsObject)
{
    m_Services.m_Ready = false;
    PlaceAt(50.0f, 10, 3.0f);
    for (int i = 0; i < 10; ++i)
        m_Manager.Update(1.0f, m_Camera);
    EXPECT_EQ(m_Manager.GetSlot(0).m_Lifetime, 3.0f) << "a pending slot does not count down";
    m_Services.m_Ready = true;
    m_Manager.Update(1.0f, m_Camera); // spawns
    m_Manager.Update(1.5f, m_Camera);
    EXPECT_EQ(m_Manager.GetSlot(0).m_Kind, 10);
    m_Manager.Update(1.5f, m_Camera);
    const SMultiplayerPOISlot& slot = m_Manager.GetSlot(0);
    EXPECT_EQ(slot.m_Kind, CMultiplayerPOIManager::NO_KIND);
    EXPECT_EQ(slot.m_Lifetime, -1.0f);
    EXPECT_EQ(slot.m_PointObject->m_MarkerId, 0u);
    EXPECT_TRUE(m_Markers.m_Markers.empty());
    EXPECT_EQ(slot.m_SpawnedObjects.size(), 2u) << "objects stay where they are";
}

TEST_F(CMultiplayerPOITest, PlacingAPendingKindAgainKeepsTheFirstPosition)
{
    m_Services.m_Ready = false;
    PlaceAt(50.0f, 10, 5.0f);
    PlaceAt(90.0f, 10, 4.0f);
    EXPECT_EQ(m_Manager.GetSlot(0).m_Lifetime, 4.0f);
    EXPECT_FLOAT_EQ(m_Manager.GetSlot(0).m_Position.z, -50.0f);
    m_Services.m_SpawnWorks = false;
    m_Services.m_Ready = true;
    m_Manager.Update(0.1f, m_Camera);
    EXPECT_TRUE(m_Manager.GetSlot(0).m_Pending) << "nothing spawned: tried again next frame";
}

TEST_F(CMultiplayerPOITest, DebugFlagPlacesKindTenForeverAndClears)
{
    m_Manager.m_PlacePoint = true;
    m_Manager.Update(0.1f, m_Camera);
    EXPECT_FALSE(m_Manager.m_PlacePoint);
    EXPECT_EQ(m_Manager.GetSlot(0).m_Kind, 10);
    EXPECT_EQ(m_Manager.GetSlot(0).m_Lifetime, -1.0f);
}
