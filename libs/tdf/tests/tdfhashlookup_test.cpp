// Tests of the string-hash lookup: adding, collisions, growth, clearing and writing member hashes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tests/tdftestlibrary.h"

using namespace NTestTypes;

namespace
{
struct SLookupFixture : ::testing::Test
{
    STdfContext* m_Ctx = TdfContextCreateDefault();
    std::vector<u8> m_Library = BuildTestLibrary(AllKindsLibrary());
    STdfHashLookup* m_Lookup = nullptr;
    SLookupFixture()
    {
        EXPECT_EQ(TdfContextReadTypeLibraryEx(m_Ctx, m_Library.data(), m_Library.size(), 3), E_TDF_ERROR_OK);
        m_Lookup = TdfHashLookupCreate(m_Ctx);
    }
    ~SLookupFixture() override
    {
        TdfHashLookupDestroy(m_Lookup);
        TdfContextDestroy(m_Ctx);
    }
};
} // namespace

TEST_F(SLookupFixture, SameTextTwiceKeepsOneEntry)
{
    EXPECT_EQ(TdfHashLookupFindString(m_Lookup, 1), nullptr);
    EXPECT_EQ(TdfHashLookupAddString(m_Lookup, 42, "text"), E_TDF_ERROR_OK);
    EXPECT_EQ(TdfHashLookupAddString(m_Lookup, 42, "text"), E_TDF_ERROR_OK);
    EXPECT_EQ(TdfHashLookupGetNumStrings(m_Lookup), 1);
    EXPECT_STREQ(TdfHashLookupFindString(m_Lookup, 42), "text");
}

TEST_F(SLookupFixture, CollisionKeepsTheFirstText)
{
    ASSERT_EQ(TdfHashLookupAddString(m_Lookup, 42, "first"), E_TDF_ERROR_OK);
    CLogCapture log;
    EXPECT_EQ(TdfHashLookupAddString(m_Lookup, 42, "second"), E_TDF_ERROR_HASH_COLLISION);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Contains("Potential hash collision: The lookup table for hashes already contained hash 42, the old "
                             "string is \"first\" and the new string is \"second\".\nIf the hash"));
#endif
    EXPECT_STREQ(TdfHashLookupFindString(m_Lookup, 42), "first");

    const char* texts[] = {"a", "first-again", "c"};
    const u64 hashes[] = {7, 42, 9};
    EXPECT_EQ(TdfHashLookupAddStrings64(m_Lookup, texts, hashes, 3), E_TDF_ERROR_HASH_COLLISION);
    EXPECT_STREQ(TdfHashLookupFindString(m_Lookup, 7), "a");
    EXPECT_EQ(TdfHashLookupFindString(m_Lookup, 9), nullptr);
}

TEST_F(SLookupFixture, ThirtyThirdTextGrowsTheTable)
{
    std::vector<std::string> texts;
    for (u32 i = 0; i < 33; ++i)
        texts.push_back("text" + std::to_string(i));
    for (u32 i = 0; i < 32; ++i)
        ASSERT_EQ(TdfHashLookupAddString(m_Lookup, i * 256, texts[i].c_str()), E_TDF_ERROR_OK);
    EXPECT_EQ(m_Lookup->m_Capacity, 32);
    ASSERT_EQ(TdfHashLookupAddString(m_Lookup, 32 * 256, texts[32].c_str()), E_TDF_ERROR_OK);
    EXPECT_EQ(m_Lookup->m_Capacity, 64);
    for (u32 i = 0; i < 33; ++i)
        EXPECT_EQ(TdfHashLookupFindString(m_Lookup, i * 256), texts[i]);
    std::vector<const char*> out_texts(33);
    std::vector<u64> out_hashes(33);
    TdfHashLookupGetStrings(m_Lookup, out_texts.data(), out_hashes.data());
    EXPECT_EQ(TdfHashLookupFindString(m_Lookup, out_hashes[5]), std::string(out_texts[5]));

    TdfHashLookupClearStringHashes(m_Lookup);
    EXPECT_EQ(TdfHashLookupFindString(m_Lookup, 0), nullptr);
    EXPECT_EQ(TdfHashLookupAddString(m_Lookup, 0, "other"), E_TDF_ERROR_OK);
}

TEST_F(SLookupFixture, MemberHashesUseTheAlgorithmTheTypeNames)
{
    SAll all{};
    struct SCase
    {
        ETdfError (*m_Write)(STdfHashLookup*, const char*, u32, const char*, void*);
        const char* m_Member;
        void* m_Destination;
        ETdfError m_Error;
        u64 m_Expected;
        const char* m_Why;
    } cases[] = {
        {TdfHashLookupWriteStringHash32, "hash32", &all.hash32, E_TDF_ERROR_OK, HashString("a32"), "32-bit"},
        {TdfHashLookupWriteStringHash64, "hash64", &all.hash64, E_TDF_ERROR_OK, HashString64("a64"), "64-bit"},
        {TdfHashLookupWriteStringHash48, "hash48", all.hash48, E_TDF_ERROR_OK, HashString64("a48") >> 16, "48-bit"},
        {TdfHashLookupWriteStringHash32, "hash64", &all.u64v, E_TDF_ERROR_WRONG_SIZE, 0, "4 bytes into an 8-byte member"},
        {TdfHashLookupWriteStringHash32, "missing", &all.u64v, E_TDF_ERROR_NO_SUCH_INSTANCE, 0, "no such member"},
    };
    const char* texts[] = {"a32", "a64", "a48", "x", "y"};
    u32 i = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        CLogCapture log;
        EXPECT_EQ(c.m_Write(m_Lookup, c.m_Member, ALL, texts[i++], c.m_Destination), c.m_Error);
        if (c.m_Error != E_TDF_ERROR_OK)
            continue;
        EXPECT_NE(TdfHashLookupFindString(m_Lookup, c.m_Expected), nullptr);
    }
    EXPECT_EQ(all.hash32, HashString("a32"));
    EXPECT_EQ(all.hash64, HashString64("a64"));
    EXPECT_EQ(TdfReadHash48(all.hash48), HashString64("a48") >> 16);
    EXPECT_EQ(all.u64v, 0u); // the refused writes left it alone
}
