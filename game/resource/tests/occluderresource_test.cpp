// Dynamic occluder collections: the cache's ".dyn_obcc" creator reads the boxes a written file holds
// into the extension's budget, frees them with the resource, and refuses bytes that are no such file.
#include <gtest/gtest.h>

#include <vector>

#include "components/gamesystem/tests/logcapture.h"
#include "game/resource/gameresourcecache.h"
#include "game/resource/occluderresource.h"
#include "game/resource/tdfinstancefile.h"
#include "libs/corelibs/base/hash.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class OccluderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        u32 count = 0;
        const SResourceBudgetDesc* budgets = GameResourceBudgets(&count);
        ASSERT_TRUE(GameResourceCacheCreateGameCache(
            1, &m_Cache, nullptr, nullptr, [](SGameResourceCache* cache) { GameResourceRegisterOccluderCreator(cache); },
            budgets, count));
        m_Budget = GameResourceCacheFindBudget(&m_Cache, ".dyn_obcc");
        ASSERT_NE(m_Budget, nullptr);
    }
    void TearDown() override { GameResourceCacheDestroy(&m_Cache); }

    EResourceCacheResult Create(std::vector<u8> bytes, SResourceCacheHandle** handle)
    {
        return ResourceCacheCreateResource(m_Cache.m_ResourceCache, HashString("occluders/a.dyn_obcc"),
                                           HashString(".dyn_obcc"), bytes.data(), bytes.size(), handle, nullptr,
                                           "occluders/a.dyn_obcc");
    }

    SGameResourceCache m_Cache;
    SResourceBudget* m_Budget = nullptr;
};

TEST_F(OccluderTest, WrittenBoxesComeBackAsTheResource)
{
    std::vector<SOccluderBox> boxes(2);
    for (u32 b = 0; b < 2; ++b)
    {
        for (u32 i = 0; i < 3; ++i)
            boxes[b].m_Extents[i] = f32(b * 10 + i);
        for (u32 i = 0; i < 16; ++i)
            boxes[b].m_Transform[i] = f32(b * 100 + i) * 0.5f;
    }
    const std::vector<u8> file = OccluderCollectionWrite(boxes);
    ASSERT_FALSE(file.empty());
    SResourceCacheHandle* handle = nullptr;
    ASSERT_EQ(Create(file, &handle), E_RESOURCECACHERESULT_OK);
    SOccluderBoxCollection* collection = nullptr;
    ASSERT_EQ(ResourceCacheGetPointer(handle, &collection), E_RESOURCECACHERESULT_OK);
    ASSERT_NE(collection, nullptr);
    ASSERT_EQ(collection->m_Boxes.m_Count, 2u);
    const SOccluderBox* read = static_cast<const SOccluderBox*>(collection->m_Boxes.m_Data);
    EXPECT_EQ(read[1].m_Extents[2], 12.0f);
    EXPECT_EQ(read[1].m_Transform[15], 57.5f);
    EXPECT_GT(m_Budget->m_Allocator->m_Allocated.load(), 0u) << "the boxes live in the extension's budget";
    ResourceCacheReleaseResource(handle);
}

TEST_F(OccluderTest, BytesThatAreNoOccluderFileCreateNothing)
{
    std::vector<u8> cut = OccluderCollectionWrite({SOccluderBox{}});
    ASSERT_GT(cut.size(), 24u);
    cut.resize(cut.size() / 2);
    struct SCase
    {
        std::vector<u8> m_Bytes;
        const char* m_pWhy;
    };
    // A file whose instance is one box, under the collection's instance name: its type records name the
    // box type, so it converts into a box, which was once handed over as a collection (a wild pointer).
    STdfContext* context = TdfCreateContextWithLibrary(OccluderTypeLibrary());
    ASSERT_NE(context, nullptr);
    const SOccluderBox box{};
    const std::vector<u8> one_box = TdfWriteSingleInstance(context, "occluders", HashString("OccluderBox"), &box);
    TdfContextDestroy(context);
    ASSERT_FALSE(one_box.empty());
    const SCase cases[] = {
        {{'J', 'U', 'N', 'K', 0, 0, 0, 0}, "foreign bytes"},
        {cut, "a file cut in half"},
        {one_box, "an instance of another type under the collection's name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        CLogCapture log;
        SResourceCacheHandle* handle = nullptr;
        EXPECT_NE(Create(c.m_Bytes, &handle), E_RESOURCECACHERESULT_OK);
        EXPECT_EQ(m_Budget->m_Allocator->m_Allocated.load(), 0u);
#if VD_ASSERTS_ENABLED
        EXPECT_GE(recorder.Count(), 1u);
#endif
    }
}
} // namespace
