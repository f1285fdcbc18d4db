// Tests of the local data slots: registration by key, default records, loads that find no file.
#include <gtest/gtest.h>

#include "game/savesystem/localdatastore.h"
#include "libs/corelibs/base/hash.h"

namespace
{
struct SRegions
{
    u32 m_Found = 7;
    f32 m_Progress = 0.5f;
};

TEST(LocalDataStore, SlotsAreFoundByKeyHashForTheirLife)
{
    const u32 before = NSaveLoad::CLocalDataStore::GetCount();
    {
        NSaveLoad::CLocalDataObject<SRegions> regions("regions", 3, 1);
        NSaveLoad::CLocalDataObject<u32> log("hunting_log", 1, 2);
        EXPECT_EQ(before + 2, NSaveLoad::CLocalDataStore::GetCount());
        EXPECT_EQ(&regions, NSaveLoad::CLocalDataStore::Find(HashString("regions")));
        EXPECT_EQ(&log, NSaveLoad::CLocalDataStore::Find(HashString("hunting_log")));
        EXPECT_EQ(3u, regions.GetVersion());
        EXPECT_EQ(1u, regions.GetKind());
    }
    EXPECT_EQ(before, NSaveLoad::CLocalDataStore::GetCount());
    EXPECT_EQ(nullptr, NSaveLoad::CLocalDataStore::Find(HashString("regions")));
}

TEST(LocalDataStore, LoadFindsNoFileAndKeepsTheDefaultRecord)
{
    NSaveLoad::CLocalDataObject<SRegions> regions("regions", 1, 1);
    EXPECT_EQ(7u, regions.GetData().m_Found);
    regions.GetData().m_Found = 99;
    regions.SetChanged(true);
    EXPECT_EQ(NSaveLoad::E_LOCAL_DATA_CANNOT_OPEN, regions.Load());
    EXPECT_EQ(7u, regions.GetData().m_Found) << "back to the default record";
    EXPECT_EQ(&regions.GetData(), regions.GetDataPointer());
    EXPECT_TRUE(regions.IsChanged());
}
} // namespace
