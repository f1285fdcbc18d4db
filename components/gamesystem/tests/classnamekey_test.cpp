// Tests of the class-name keys beside the run-time type ids of game classes.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "components/gamesystem/classnamekey.h"
#include "engine/property/rtti.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

namespace
{
class CAIAirTrafficSpline;
class CAnimalRule;
class CTimer;

TEST(ClassNameKeyTest, KeyIsTheHashOfTheBareNameAndDiffersFromTheTypeId)
{
    const char* name = "CAIAirTrafficSpline";
    ASSERT_EQ(19u, std::strlen(name));
    EXPECT_EQ(HashData(name, 19, 0), GetClassNameHash<CAIAirTrafficSpline>(name));

    const CRttiTypeId& id = Rtti_GetTypeId<CAnimalRule>("CAnimalRule");
    EXPECT_STREQ("CAnimalRule", id.m_Name);
    EXPECT_EQ(HashString("const class CRttiTypeId &__cdecl Rtti_GetTypeId<class CAnimalRule>(const char *)"), id.m_Hash);
    EXPECT_NE(HashString("CAnimalRule"), id.m_Hash);
    EXPECT_NE(GetClassNameHash<CAnimalRule>("CAnimalRule"), id.m_Hash);
}

TEST(ClassNameKeyTest, OneRecordPerClassAlsoFromTwoThreadsAtOnce)
{
    std::vector<const u32*> keys(8, nullptr);
    std::vector<const CRttiTypeId*> ids(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        threads.emplace_back([&, i] {
            keys[i] = &GetClassNameHash<CTimer>("CTimer");
            ids[i] = &Rtti_GetTypeId<CTimer>(i % 2 ? "CTimer" : "COther");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 1; i < keys.size(); ++i)
    {
        EXPECT_EQ(keys[0], keys[i]);
        EXPECT_EQ(ids[0], ids[i]);
    }
    EXPECT_EQ(HashString("CTimer"), *keys[0]);
#if VD_HASH_REGISTRY_ENABLED
    SHashStringCreateParams params;
    params.m_Allocator = AllocatorGetDefault();
    params.m_LocalOnly = true;
    HashStringCreate(params);
    EXPECT_EQ(HashString("CNewKeyClass"), ClassNameKeyMake("CNewKeyClass"));
    const char* kept = HashStringRegister(HashString("CNewKeyClass"), "other");
    ASSERT_NE(nullptr, kept);
    EXPECT_NE(nullptr, std::strstr(kept, "CNewKeyClass")) << "the registry keeps the class name: " << kept;
    HashStringDestroy();
#endif
}
} // namespace
