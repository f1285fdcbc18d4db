// Tests of lookout-linked points of interest: lookout lookups in the current and old tables, id
// translation, state raising and markers for points without a live object.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/worldservices/locationunlock.h"
#include "game/worldservices/poimarkers.h"

namespace
{
class CFakePoi : public ILivePoi
{
public:
    explicit CFakePoi(u64 id, u8 type, bool shown) : m_Id(id), m_Type(type), m_Shown(shown) {}
    u8 GetType() const override { return m_Type; }
    bool IsShownOnMap() const override { return m_Shown; }
    void SetMapState(u8 state) override { m_MapState = state; }
    void ShowOnMap(u32) override
    {
        m_Shown = true;
        ++m_ShowCalls;
    }
    u64 GetObjectIdValue() const override { return m_Id; }
    u64 m_Id;
    u8 m_Type;
    bool m_Shown;
    u8 m_MapState = 0xFF;
    u32 m_ShowCalls = 0;
};

class CFakeWorld : public ILinkedPoiWorld
{
public:
    boost::shared_ptr<ILivePoi> FindLivePoi(u64 id, const char*) override
    {
        auto found = m_Live.find(id);
        return found == m_Live.end() ? boost::shared_ptr<ILivePoi>() : found->second;
    }
    i8 GetPoiState(u64 id) const override
    {
        auto found = m_States.find(id);
        return found == m_States.end() ? 0 : found->second;
    }
    void SetPoiState(u64 id, i8 state) override
    {
        i8& stored = m_States[id];
        if (state > stored)
            stored = state;
    }
    std::map<u64, boost::shared_ptr<ILivePoi>> m_Live;
    std::map<u64, i8> m_States;
};

class CFakeMarkers : public IPoiMarkerList
{
public:
    void AddPoi(const SPoiData& data) override { m_Markers.push_back(data); }
    void RemovePoi(u64 id) override
    {
        for (size_t i = 0; i < m_Markers.size(); ++i)
            if (m_Markers[i].m_Id == id)
            {
                m_Markers.erase(m_Markers.begin() + long(i));
                return;
            }
    }
    void MovePoi(u64, const CVector3f&) override {}
    bool FindPoi(u64 id) const override
    {
        for (const SPoiData& data : m_Markers)
            if (data.m_Id == id)
                return true;
        return false;
    }
    std::vector<SPoiData> m_Markers;
};

/// Owns the arrays behind one link table.
struct STableData
{
    std::vector<SLookoutList> m_Lookouts;
    std::vector<std::vector<u64>> m_Links;
    std::vector<SPOIInfo> m_Pois;
    SLookoutPOIList m_Root{};

    void AddLookout(u64 id, std::vector<u64> links)
    {
        m_Links.push_back(std::move(links));
        m_Lookouts.push_back(SLookoutList{id, {}});
    }
    void AddPoi(u64 id, i32 type, CVector3f position)
    {
        SPOIInfo info{};
        info.m_Id = id;
        info.m_Type = type;
        info.m_VisibleOnMap = 1;
        info.m_Position = position;
        m_Pois.push_back(info);
    }
    const SLookoutPOIList* Finish()
    {
        for (size_t i = 0; i < m_Lookouts.size(); ++i)
            m_Lookouts[i].m_List = {m_Links[i].data(), u32(m_Links[i].size()), 0};
        m_Root.m_LookoutList = {m_Lookouts.data(), u32(m_Lookouts.size()), 0};
        m_Root.m_POIList = {m_Pois.data(), u32(m_Pois.size()), 0};
        return &m_Root;
    }
};

const u64 FIRST_IDS[] = {0x100, 0x200, 0x300};
const u64 SECOND_IDS[] = {0x1100, 0x1200, 0x1300};

class CLocationUnlockTest : public ::testing::Test
{
protected:
    CLocationUnlockTest()
    {
        SetObjectIdTranslationTables(FIRST_IDS, SECOND_IDS, 3);
        SetPoiMarkerList(&m_Markers);
    }
    ~CLocationUnlockTest() override
    {
        SetPoiMarkerList(nullptr);
        SetObjectIdTranslationTables(nullptr, nullptr, 0);
    }

    CFakeMarkers m_Markers;
    CFakeWorld m_World;
    CLocationUnlockManager m_Manager;
};
} // namespace

TEST_F(CLocationUnlockTest, TranslationRunsBothWays)
{
    EXPECT_EQ(TranslateObjectId(0x200), 0x1200u);
    EXPECT_EQ(TranslateObjectIdBack(0x1300), 0x300u);
    EXPECT_EQ(TranslateObjectId(0x999), 0u);
}

TEST_F(CLocationUnlockTest, LookoutsAreFoundByIdOrTranslatedIdOnlyInTheCurrentTable)
{
    STableData current, old;
    current.AddLookout(0x1100, {});
    current.AddLookout(0x42, {});
    old.AddLookout(0x1200, {});
    m_Manager.m_CurrentTable = current.Finish();
    m_Manager.m_OldTable = old.Finish();
    struct SCase
    {
        u64 m_Id;
        u64 m_Found; ///< 0 = none
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x42, 0x42, "by its own id"},
        {0x100, 0x1100, "by its translated id in the current table"},
        {0x1200, 0x1200, "the old table by its own id"},
        {0x200, 0, "never the old table by a translated id"},
        {0x77, 0, "unknown lookouts are not found"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const SLookoutList* found = m_Manager.FindLookout(c.m_Id);
        EXPECT_EQ(found ? found->m_Id : 0, c.m_Found);
    }
}

TEST_F(CLocationUnlockTest, LivePointsAreShownWithTheHigherStoredState)
{
    STableData current;
    current.AddLookout(0x42, {0x1100, 0x5, 0x6});
    m_Manager.m_CurrentTable = current.Finish();
    auto translated = boost::shared_ptr<CFakePoi>(new CFakePoi(0x1100, 7, false));
    auto matching = boost::shared_ptr<CFakePoi>(new CFakePoi(0x5, 7, false));
    auto shown = boost::shared_ptr<CFakePoi>(new CFakePoi(0x6, 8, true));
    m_World.m_Live = {{0x1100, translated}, {0x5, matching}, {0x6, shown}};
    m_World.m_States[0x100] = 2; // stored under the backward-translated id
    m_World.m_States[0x6] = 1;
    m_Manager.ShowLinkedPoisOnMap(0x42, 7, m_World);
    EXPECT_EQ(translated->m_MapState, 2) << "the state stored under the other id counts";
    EXPECT_EQ(matching->m_MapState, 1) << "the reveal type raises 0 to 1";
    EXPECT_EQ(m_World.m_States[0x5], 1);
    EXPECT_EQ(shown->m_MapState, 1);
    EXPECT_EQ(shown->m_ShowCalls, 0u) << "a point already shown keeps its marker";
    EXPECT_EQ(matching->m_ShowCalls, 1u);
    EXPECT_TRUE(m_Markers.m_Markers.empty());
}

TEST_F(CLocationUnlockTest, RevealTypeMinusOneNeverRaisesALivePoint)
{
    STableData current;
    current.AddLookout(0x42, {0x5});
    m_Manager.m_CurrentTable = current.Finish();
    auto point = boost::shared_ptr<CFakePoi>(new CFakePoi(0x5, 0xFF, false));
    m_World.m_Live = {{0x5, point}};
    m_Manager.ShowLinkedPoisOnMap(0x42, -1, m_World);
    EXPECT_EQ(point->m_MapState, 0);
}

TEST_F(CLocationUnlockTest, StaticPointsGetOneMarkerEachTimeTheyAreRevealed)
{
    STableData current, old;
    current.AddLookout(0x42, {0x7, 0x8, 0x9});
    current.AddPoi(0x7, 3, CVector3f(1, 2, 3));
    old.AddPoi(0x8, 4, CVector3f(4, 5, 6));
    m_Manager.m_CurrentTable = current.Finish();
    m_Manager.m_OldTable = old.Finish();
    m_Manager.ShowLinkedPoisOnMap(0x42, 3, m_World);
    m_Manager.ShowLinkedPoisOnMap(0x42, 3, m_World);
    ASSERT_EQ(m_Markers.m_Markers.size(), 2u) << "0x9 is listed nowhere; reveals never double a marker";
    for (const SPoiData& data : m_Markers.m_Markers)
    {
        SCOPED_TRACE(data.m_Id);
        EXPECT_EQ(data.m_State, data.m_Id == 0x7 ? 1 : 0);
        EXPECT_EQ(data.m_Type, data.m_Id == 0x7 ? 3 : 4);
        EXPECT_EQ(data.m_Flag, 1);
        EXPECT_EQ(data.m_VisibleOnMap, 1);
    }
    EXPECT_EQ(m_World.m_States[0x7], 1);
    m_Manager.ShowLinkedPoisOnMap(0x99, 3, m_World);
    EXPECT_EQ(m_Markers.m_Markers.size(), 2u);
}
