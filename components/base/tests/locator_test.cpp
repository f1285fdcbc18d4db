// Tests of the string locator: lookups written with the typed-data writer, look-up order, locales,
// dialogue lines, added texts, delayed release, string ids and bad lookup files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "components/base/locator.h"
#include "components/events/tests/basetestutil.h"
#include "libs/corelibs/base/hash.h"
#include "libs/tdf/tdfwrite.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
template <typename T>
TTdfRecordArray<T> View(std::vector<T>& values)
{
    return {values.empty() ? nullptr : values.data(), u32(values.size()), 0};
}

/// Counts frees, so a test sees when the locator gives memory back.
struct SCountingAllocator
{
    SAllocator m_Base{&Alloc, &Release};
    int m_Frees = 0;
    static void* Alloc(SAllocator*, u64 size, u32 alignment) { return AllocatorAlloc(AllocatorGetDefault(), size, alignment); }
    static void Release(SAllocator* self, void* block)
    {
        ++reinterpret_cast<SCountingAllocator*>(self)->m_Frees;
        AllocatorFree(AllocatorGetDefault(), block);
    }
};

/// A string lookup file: for every locale the pairs (id, text) given, sorted, plus one dialogue line.
std::vector<u8> WriteLookup(STdfContext* context, const std::vector<std::pair<u32, std::string>>& english,
                            const std::vector<std::pair<u32, std::string>>& spanish, u32 line_id = 0,
                            u32 corrupt_offset = 0)
{
    std::vector<i8> text;
    auto add_text = [&](const std::string& s) {
        const u32 offset = u32(text.size());
        text.insert(text.end(), s.begin(), s.end());
        text.push_back(0);
        return offset;
    };
    std::vector<std::vector<HashPropertiesPair>> pairs(LOCALE_COUNT);
    for (u32 locale = 0; locale < LOCALE_COUNT; ++locale)
    {
        const auto& source = locale == 3 ? spanish : english;
        for (const auto& [id, s] : source)
            pairs[locale].push_back({id, corrupt_offset ? corrupt_offset : add_text(s)});
        std::sort(pairs[locale].begin(), pairs[locale].end(),
                  [](const HashPropertiesPair& a, const HashPropertiesPair& b) { return a.m_Hash < b.m_Hash; });
    }
    std::vector<Subtitle> subtitles = {{line_id, 0.5f, 2.0f}};
    std::vector<DialogueLine> lines;
    if (line_id)
        lines.push_back({line_id, add_text("hunter_greeting"), View(subtitles), 7, 0, 0, 0});
    std::vector<LanguageStringLookup> languages(LOCALE_COUNT);
    for (u32 locale = 0; locale < LOCALE_COUNT; ++locale)
        languages[locale] = {View(pairs[locale]), locale == 1 ? View(lines) : TTdfRecordArray<DialogueLine>{}};
    StringLookup root = {View(languages), View(text)};
    const char* names[] = {"lookup"};
    const u32 types[] = {STRING_LOOKUP_TYPE_HASH};
    const void* instances[] = {&root};
    u64 size = 0;
    EXPECT_EQ(TdfContextGetWriteSizeSimple(context, names, types, instances, 1, &size), E_TDF_ERROR_OK);
    std::vector<u8> file(size);
    EXPECT_EQ(TdfContextWriteInstancesToBuffer(context, file.data(), size, names, types, instances, 1, 1), E_TDF_ERROR_OK);
    return file;
}

class CLocatorTest : public ::testing::Test
{
protected:
    CLocatorTest()
    {
        m_Context = TdfContextCreateDefault();
        LoadStringLookupTypeLibrary(m_Context);
        m_Locator = std::make_unique<CLocator>();
        CLocator::Instance = m_Locator.get();
    }
    ~CLocatorTest() override
    {
        for (auto& [owner, lookup] : m_Loaded)
            CLocator::DestroyStringLookupResource(owner, &m_Wrapper, lookup);
        m_Locator.reset();
        TdfContextDestroy(m_Context);
    }
    void* Load(void* owner, const std::vector<u8>& file)
    {
        void* lookup = CLocator::CreateStringLookupResource(owner, m_Context, &m_Wrapper, file.data(),
                                                            file.size(), "test.stringlookup");
        if (lookup)
            m_Loaded.push_back({owner, lookup});
        return lookup;
    }

    STdfContext* m_Context;
    SCountingAllocator m_Allocator;
    ResourceCacheAllocator m_Wrapper{&m_Allocator.m_Base, 16};
    std::unique_ptr<CLocator> m_Locator;
    std::vector<std::pair<void*, void*>> m_Loaded;
    int m_OwnerA = 0;
    int m_OwnerB = 0;
};

TEST_F(CLocatorTest, TheFirstAddedLookupWins)
{
    ASSERT_NE(Load(&m_OwnerA, WriteLookup(m_Context, {{10, "first ten"}, {30, "thirty"}}, {{10, "diez"}})), nullptr);
    ASSERT_NE(Load(&m_OwnerB, WriteLookup(m_Context, {{10, "second ten"}, {20, "twenty"}}, {})), nullptr);
    EXPECT_STREQ(m_Locator->GetString(10), "first ten");
    EXPECT_STREQ(m_Locator->GetString(20), "twenty");
    EXPECT_STREQ(m_Locator->GetString(30), "thirty");
    EXPECT_EQ(m_Locator->GetString(25), nullptr);
    EXPECT_EQ(m_Locator->GetString(0xFFFFFFFF), nullptr);

    // Added texts are found after every lookup misses; a second add keeps the first text.
    m_Locator->AddString(40, "added");
    m_Locator->AddString(40, "again");
    m_Locator->AddString(10, "never seen");
    EXPECT_STREQ(m_Locator->GetString(40), "added");
    EXPECT_STREQ(m_Locator->GetString(10), "first ten");

    m_Locator->SetLocale(3);
    EXPECT_STREQ(m_Locator->GetCultureName(), "es-ES");
    EXPECT_STREQ(m_Locator->GetString(10), "diez");
    EXPECT_EQ(m_Locator->GetString(30), nullptr);
}

TEST_F(CLocatorTest, DialogueLinesUseTheLocaleGiven)
{
    ASSERT_NE(Load(&m_OwnerA, WriteLookup(m_Context, {{1, "x"}}, {}, 0x5555)), nullptr);
    const SLocatorDialogueLine none = m_Locator->GetDialogueLine(0x5555, 0);
    EXPECT_EQ(none.m_Line, nullptr);
    EXPECT_EQ(none.m_Name, nullptr);
    const SLocatorDialogueLine line = m_Locator->GetDialogueLine(0x5555, 1);
    ASSERT_NE(line.m_Line, nullptr);
    EXPECT_STREQ(line.m_Name, "hunter_greeting");
    EXPECT_EQ(line.m_Owner, &m_OwnerA);
    EXPECT_EQ(line.m_Line->m_FMODEvent, 7u);
    ASSERT_EQ(line.m_Line->m_Subtitles.m_Count, 1u);
    EXPECT_EQ(line.m_Line->m_Subtitles[0].m_Duration, 2.0f);
    EXPECT_EQ(m_Locator->GetDialogueLine(0x5555, 12).m_Line, nullptr) << "a locale the file has no table for";
}

TEST_F(CLocatorTest, ReleasedTextStaysReadableUntilTheSixthUpdate)
{
    void* lookup = Load(&m_OwnerA, WriteLookup(m_Context, {{10, "ten"}}, {}));
    ASSERT_NE(lookup, nullptr);
    const char* text = m_Locator->GetString(10);
    ASSERT_STREQ(text, "ten");
    m_Loaded.clear();
    CLocator::DestroyStringLookupResource(&m_OwnerA, &m_Wrapper, lookup);
    EXPECT_EQ(m_Locator->GetString(10), nullptr);
    for (int update = 1; update <= 5; ++update)
    {
        m_Locator->Update();
        EXPECT_STREQ(text, "ten") << "after update " << update;
        EXPECT_EQ(m_Allocator.m_Frees, 0);
    }
    m_Locator->Update();
    EXPECT_EQ(m_Allocator.m_Frees, 1);
    EXPECT_EQ(m_Locator->GetDeferredFreeCount(), 0u);
}

TEST_F(CLocatorTest, LookupsComeAndGoWithTheirResources)
{
    SThreadMutex* mutex = ThreadMutexCreate();
    SResourceCacheCreateParams params;
    params.m_Allocator = AllocatorGetDefault();
    params.m_Mutex = mutex;
    SResourceCache* cache = ResourceCacheCreate(params);
    ASSERT_NE(cache, nullptr);
    ResourceCacheAllocator* allocator = nullptr;
    ASSERT_EQ(ResourceCacheCreateAllocator(cache, &m_Allocator.m_Base, 16, &allocator), E_RESOURCECACHERESULT_OK);
    ASSERT_EQ(ResourceCacheRegisterCreator(cache, HashString(".stringlookup"), &CLocator::StringLookupCreate,
                                           &CLocator::StringLookupDestroy, m_Context, allocator, nullptr),
              E_RESOURCECACHERESULT_OK);
    std::vector<u8> file = WriteLookup(m_Context, {{77, "from the cache"}}, {});
    SResourceCacheHandle* handle = nullptr;
    ASSERT_EQ(ResourceCacheCreateResource(cache, HashString("settings/kz_settings/string_ids.stringlookup"),
                                          HashString(".stringlookup"), file.data(), file.size(), &handle, nullptr,
                                          "settings/kz_settings/string_ids.stringlookup"),
              E_RESOURCECACHERESULT_OK);
    EXPECT_STREQ(m_Locator->GetString(77), "from the cache");
    ResourceCacheReleaseResource(handle);
    EXPECT_EQ(m_Locator->GetString(77), nullptr);
    EXPECT_EQ(m_Locator->GetDeferredFreeCount(), 1u);
    for (int update = 0; update < 6; ++update)
        m_Locator->Update();
    EXPECT_EQ(m_Allocator.m_Frees, 1);
    ResourceCacheDestroy(cache);
    ThreadMutexDestroy(mutex);
}

TEST_F(CLocatorTest, OffsetsThatLeadOutOfTheTextAreNotFollowed)
{
    ASSERT_NE(Load(&m_OwnerA, WriteLookup(m_Context, {{10, "ten"}, {11, "eleven"}}, {}, 0, 5000)), nullptr);
    EXPECT_EQ(m_Locator->GetString(10), nullptr);
}

TEST_F(CLocatorTest, BadLookupFilesCreateNoResource)
{
    CChannelLogCapture log;
    std::vector<u8> garbage(64, 0x11);
    EXPECT_EQ(Load(&m_OwnerA, garbage), nullptr);
    EXPECT_LOG_COUNT(log, "DEFAULT", "Failed to get TDF instance info from 'test.stringlookup' - ", 1u);

    // A file whose root is another type.
    HashPropertiesPair pair = {1, 0};
    const char* names[] = {"pair"};
    const u32 types[] = {0xDEE51FBE};
    const void* instances[] = {&pair};
    u64 size = 0;
    ASSERT_EQ(TdfContextGetWriteSizeSimple(m_Context, names, types, instances, 1, &size), E_TDF_ERROR_OK);
    std::vector<u8> file(size);
    ASSERT_EQ(TdfContextWriteInstancesToBuffer(m_Context, file.data(), size, names, types, instances, 1, 1), E_TDF_ERROR_OK);
    EXPECT_EQ(Load(&m_OwnerA, file), nullptr);
    EXPECT_LOG_COUNT(log, "DEFAULT", "test.stringlookup TDF root type is not a StringLookup", 1u);
}

TEST_F(CLocatorTest, AddingTwiceOrRemovingAnAbsentLookupIsReported)
{
    CAssertRecorder recorder;
    StringLookup empty = {};
    m_Locator->AddStringLookup({&empty, &m_OwnerA});
    m_Locator->AddStringLookup({&empty, &m_OwnerA});
    m_Locator->RemoveStringLookup({&empty, &m_OwnerA});
    m_Locator->RemoveStringLookup({&empty, &m_OwnerA});
    EXPECT_EQ(m_Locator->GetString(1), nullptr);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
#endif
}

TEST(Locales, NamesOfTheTenLocales)
{
    struct SCase
    {
        u32 m_Locale;
        const char* m_Code;
        const char* m_Folder;
        const char* m_Culture;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, "eng", "eng", "en-US", "English"},
        {6, "jpn", "jap", "ja-JP", "Japanese folder differs from its code"},
        {7, "por", "bra", "pt-BR", "Brazilian Portuguese"},
        {9, "chi", "sch", "zh-CN", "Chinese"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_STREQ(GetLocaleLanguageCode(c.m_Locale), c.m_Code);
        EXPECT_STREQ(GetLocaleFolderName(c.m_Locale), c.m_Folder);
        EXPECT_STREQ(GetLanguageFolder(c.m_Locale), c.m_Folder);
        EXPECT_STREQ(GetLocaleCultureName(c.m_Locale), c.m_Culture);
    }
    CAssertRecorder recorder;
    EXPECT_EQ(GetLocaleFolderName(10), nullptr);
    CLocator locator;
    locator.SetLocale(12);
    EXPECT_EQ(locator.GetLocale(), 0u);
    EXPECT_STREQ(locator.GetCultureName(), "en-US");
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
    EXPECT_TRUE(recorder.Saw("Unhandled locale enum value"));
#endif
}

TEST(MakeStringId, LowerCaseKeysOnly)
{
    EXPECT_EQ(MakeStringId("ui_menu_title"), HashData("ui_menu_title", 13, 0));
    EXPECT_EQ(MakeStringId(std::string("ui_menu_title")), HashString("ui_menu_title"));
    CChannelLogCapture log;
    EXPECT_EQ(MakeStringId("Abc"), 0u);
    EXPECT_LOG_COUNT(log, "STRINGID", "Abc is an invalid key, must be lowercase", 1u);
}
} // namespace
