// Tests of the display text of hashed names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/worldservices/hashednametext.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

namespace
{
class CHashedNameTest : public ::testing::Test
{
protected:
    CHashedNameTest()
    {
        SHashStringCreateParams params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_LocalOnly = true;
        HashStringCreate(params);
    }
    ~CHashedNameTest() override { HashStringDestroy(); }

    static std::string Format(u32 hash, u32 limit = 259)
    {
        char buffer[512];
        const u32 length = FormatHashedName(buffer, hash, limit);
        EXPECT_EQ(length, strlen(buffer));
        return buffer;
    }
};
} // namespace

TEST_F(CHashedNameTest, FixedIdsAndRegisteredNames)
{
    EXPECT_EQ(Format(0), "0x0");
    EXPECT_EQ(Format(0xDEADBEEFu), "(empty)");
#if VD_HASH_REGISTRY_ENABLED
    HashStringRegister(HashString("bird_song"), "bird_song");
    EXPECT_EQ(Format(HashString("bird_song")), "bird_song");
    HashStringRegister(0x1234u, "objectid");
    EXPECT_EQ(Format(0x1234u), "0x00001234");
    const std::string unknown = Format(0xABCDu);
    EXPECT_EQ(unknown, HashStringLookup(0xABCDu, "VegetationSounds")) << "the registry's fallback stays as it is";
#endif
}

#if VD_HASH_REGISTRY_ENABLED
TEST_F(CHashedNameTest, LongNamesAndSeveralLinesAreCut)
{
    const std::string long_name(300, 'a');
    HashStringRegister(0x1001u, long_name.c_str());
    const std::string long_line = std::string(270, 'b') + "\nsecond";
    HashStringRegister(0x1002u, long_line.c_str());
    HashStringRegister(0x1003u, "first\nsecond");
    struct SCase
    {
        u32 m_Hash;
        u32 m_Limit;
        std::string m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x1001u, 259, std::string(256, 'a') + "...", "300 characters are cut to 256 and three dots"},
        {0x1002u, 259, std::string(256, 'b') + "...", "a long first line is cut the same way"},
        {0x1003u, 259, "first", "only the first line counts"},
        {0x1003u, 5, "first", "a line as long as the limit stays whole"},
        {0x1003u, 4, "f...", "one more character cuts it"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Format(c.m_Hash, c.m_Limit), c.m_Expected);
    }
}
#endif

TEST_F(CHashedNameTest, TheRingAlternatesBetweenTwoBuffers)
{
    const char* first = HashedNameText(0);
    const char* second = HashedNameText(0xDEADBEEFu);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first, "0x0");
    const char* third = HashedNameText(0xDEADBEEFu);
    EXPECT_EQ(third, first);
    EXPECT_STREQ(first, "(empty)");
}
