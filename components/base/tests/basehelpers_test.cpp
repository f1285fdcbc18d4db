// Small base helpers: the ring buffer's wrap-around, text cutting and conversions, loading locks, the
// main thread and the streaming-install stubs.
#include "components/base/basehelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// A ring buffer of capacity 8 holding 6 bytes from read position 5 ("abcdef" at 5, 6, 7, 0, 1, 2).
void PrepareWrapped(CByteRingBuffer& ring)
{
    const char filler[5] = {'.', '.', '.', '.', '.'};
    ASSERT_EQ(ring.Write(filler, 5), 5u);
    char sink[5];
    ASSERT_EQ(ring.Read(sink, 5), 5u);
    ASSERT_EQ(ring.Write("abcdef", 6), 6u);
    ASSERT_EQ(ring.GetReadPosition(), 5u);
    ASSERT_EQ(ring.GetFill(), 6u);
}
} // namespace

TEST(ByteRingBuffer, WriteWrapsAndStoresOnlyWhatFits)
{
    CByteRingBuffer ring(8);
    PrepareWrapped(ring);
    EXPECT_EQ(ring.Write("XYZ", 3), 2u);
    EXPECT_EQ(ring.GetData()[3], 'X');
    EXPECT_EQ(ring.GetData()[4], 'Y');
    EXPECT_EQ(ring.GetFill(), 8u);
    EXPECT_EQ(ring.Write("Q", 1), 0u);
}

TEST(ByteRingBuffer, ReadWrapsAndEmpties)
{
    CByteRingBuffer ring(8);
    PrepareWrapped(ring);
    char out[10] = {};
    EXPECT_EQ(ring.Read(out, 10), 6u);
    EXPECT_EQ(std::string(out, 6), "abcdef");
    EXPECT_EQ(ring.GetFill(), 0u);
    EXPECT_EQ(ring.GetReadPosition(), 3u);
    EXPECT_EQ(ring.Read(out, 1), 0u);
}

TEST(SplitText, Pieces)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Separator;
        std::vector<std::string> m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"a,,b", ",", {"a", "", "b"}, "empty pieces are kept"},
        {"a,", ",", {"a", ""}, "the piece after the last separator is always there"},
        {"abc", ",", {"abc"}, "no separator: the whole text"},
        {"", ",", {}, "empty text"},
        {"a,b", "", {}, "empty separator"},
        {"x::y::", "::", {"x", "y", ""}, "separators longer than one character"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(SplitText(c.m_Text, c.m_Separator), c.m_Expected);
    }
}

TEST(TokenizeText, SkipsEmptyTokensAndCutsLongOnes)
{
    std::vector<STokenText> tokens;
    TokenizeText("  one,,two three ", " ,", tokens);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_STREQ(tokens[0].m_Text, "one");
    EXPECT_STREQ(tokens[2].m_Text, "three");

    tokens.clear();
    const std::string long_token(600, 'k');
    TokenizeText(long_token.c_str(), " ", tokens);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(std::strlen(tokens[0].m_Text), 511u);

    tokens.clear();
    const std::string too_long(3072, 'a');
    CAssertRecorder recorder;
    TokenizeText(too_long.c_str(), " ", tokens);
    EXPECT_TRUE(tokens.empty());
}

TEST(TextConversions, Utf8AndWide)
{
    const std::string text = "\xc3\xa9l\xc3\xa8ve \xe9\xb9\xbf \xf0\x9f\xa6\x8c";
    const std::wstring wide = Utf8ToWide(text);
    ASSERT_EQ(wide.size(), 9u);
    EXPECT_EQ(u32(wide[0]), 0xE9u);
    EXPECT_EQ(u32(wide[8]), 0x1F98Cu);
    EXPECT_EQ(WideToUtf8(wide), text);

    struct SCase
    {
        std::string m_Text;
        const char* m_pWhy;
    };
    const SCase invalid[] = {
        {"\xc3", "cut sequence"},
        {"\xc0\xaf", "overlong form"},
        {"\xed\xa0\x80", "surrogate half"},
        {"a\xff", "byte that starts nothing"},
    };
    for (const SCase& c : invalid)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_TRUE(Utf8ToWide(c.m_Text).empty());
    }
    EXPECT_TRUE(WideToUtf8(std::wstring(1, wchar_t(0xD800))).empty());
}

TEST(SmallHelpers, UrlHostPackingAndComparison)
{
    EXPECT_EQ(GetUrlHost("https://hunt.example:8443/api/x"), "hunt.example:8443");
    EXPECT_EQ(GetUrlHost("http://host"), "host");
    EXPECT_EQ(PackInt32Pair(-1, 2), (u64(2) << 32) | 0xFFFFFFFFu);
    EXPECT_EQ(CompareTextNoCase("Deer", "dEER"), 0);
    EXPECT_LT(CompareTextNoCase("alpha", "Beta"), 0);
    EXPECT_GT(CompareTextNoCase("b", "A"), 0);
    EXPECT_EQ(RegisterHashedName("moose"), HashString("moose"));
    const char* text = "elk/bull";
    EXPECT_EQ(RegisterHashedName(text, text + 3), HashString("elk"));
    EXPECT_EQ(RegisterHashedName64("moose"), HashString64("moose"));

    char* copy = DuplicateStringWith([](u64 size, u64) { return std::malloc(size); }, "antler");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "antler");
    std::free(copy);
    EXPECT_TRUE(HasDebugOutputFolder());
    const std::string& folder = GetDebugOutputFolder();
    EXPECT_EQ(folder.substr(folder.size() - 13), "/DebugOutput/");
}

TEST(LoadingLock, HeldWhileAnyTokenLives)
{
    EXPECT_FALSE(IsLoadingLocked());
    auto first = CreateLoadingLock();
    auto second = CreateLoadingLock();
    first.reset();
    EXPECT_TRUE(IsLoadingLocked());
    second.reset();
    EXPECT_FALSE(IsLoadingLocked());
}

TEST(MainThread, OnlyTheRecordedThread)
{
    SetMainThread();
    EXPECT_TRUE(IsMainThread());
    bool other = true;
    std::thread([&]() { other = IsMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(StreamInstall, NotAvailableOnThisPlatform)
{
    EXPECT_EQ(StreamInstallInit(), E_SIS_ERROR_NOT_IMPLEMENTED);
    EXPECT_FALSE(StreamInstallIsAvailable());
    EXPECT_FALSE(StreamInstallIsInstalling(nullptr));
    EXPECT_FALSE(StreamInstallSetCallback(nullptr, nullptr));
    StreamInstallShutdown();
}
