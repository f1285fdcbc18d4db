// The string locator: look-ups by id, the lookup list under the reader/writer lock, the delayed
// release, the locales, string ids and the ".stringlookup" resource callbacks.
#include "components/base/locator.h"

#include <cctype>
#include <cstring>

#include "components/base/tdflibrarybuilder.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdfread.h"

CLocator* CLocator::Instance = nullptr;

namespace
{
constexpr u32 DEFERRED_FREE_UPDATES = 6;

struct SLocale
{
    const char* m_LanguageCode;
    const char* m_FolderName;
    const char* m_CultureName;
};

const SLocale LOCALES[LOCALE_COUNT] = {
    {"eng", "eng", "en-US"}, {"fre", "fre", "fr-FR"}, {"ger", "ger", "de-DE"}, {"spa", "spa", "es-ES"},
    {"rus", "rus", "ru-RU"}, {"pol", "pol", "pl-PL"}, {"jpn", "jap", "ja-JP"}, {"por", "bra", "pt-BR"},
    {"cze", "cze", "cs-CZ"}, {"chi", "sch", "zh-CN"},
};

const SLocale* FindLocale(u32 locale)
{
    if (locale < LOCALE_COUNT)
        return &LOCALES[locale];
    VD_ASSERT(false && "Unhandled locale enum value");
    return nullptr;
}

const STdfLibraryMember PAIR_MEMBERS[] = {{"Hash", "uint32", 0}, {"TextOffset", "uint32", 4}};
const STdfLibraryMember SUBTITLE_MEMBERS[] = {{"LineHash", "uint32", 0}, {"Start", "float", 4}, {"Duration", "float", 8}};
const STdfLibraryMember LINE_MEMBERS[] = {
    {"Hash", "uint32", 0},           {"NameOffset", "uint32", 4},
    {"Subtitles", "A[Subtitle]", 8}, {"FMODEvent", "uint32", 24},
    {"IncomingCall", "StringHash_48c5294d_4", 28}, {"CharacterName", "StringHash_48c5294d_4", 32},
    {"Flags", "uint32", 36}};
const STdfLibraryMember LANGUAGE_MEMBERS[] = {{"SortedPairs", "A[HashPropertiesPair]", 0},
                                              {"SortedDialogueLines", "A[DialogueLine]", 16}};
const STdfLibraryMember LOOKUP_MEMBERS[] = {{"Languages", "A[LanguageStringLookup]", 0}, {"Text", "A[int8]", 16}};

const STdfLibraryType STRING_LOOKUP_TYPES[] = {
    {"HashPropertiesPair", 8, 4, 0xDEE51FBE, nullptr, PAIR_MEMBERS, 2},
    {"Subtitle", 12, 4, 0xBB6AD12B, nullptr, SUBTITLE_MEMBERS, 3},
    {"A[Subtitle]", 16, 8, 0x56AAAF0D, "Subtitle", nullptr, 0},
    {"StringHash_48c5294d_4", 4, 4, 0xC03F64BF, nullptr, nullptr, 0, TDF_TYPE_STRING_HASH, 0x48C5294D},
    {"DialogueLine", 40, 8, 0x1912F7FF, nullptr, LINE_MEMBERS, 7},
    {"A[HashPropertiesPair]", 16, 8, 0xAA4302DE, "HashPropertiesPair", nullptr, 0},
    {"A[DialogueLine]", 16, 8, 0xEF187B6F, "DialogueLine", nullptr, 0},
    {"LanguageStringLookup", 32, 8, 0xDD2B5629, nullptr, LANGUAGE_MEMBERS, 2},
    {"A[LanguageStringLookup]", 16, 8, 0xDD5E6BF8, "LanguageStringLookup", nullptr, 0},
    {"A[int8]", 16, 8, 0x00A1294F, "int8", nullptr, 0},
    {"StringLookup", 32, 8, STRING_LOOKUP_TYPE_HASH, nullptr, LOOKUP_MEMBERS, 2},
};

/// The zero-terminated text at an offset of the lookup's text block, or null when the offset (from the
/// file) is outside it or the text runs past its end.
const char* TextAt(const StringLookup& lookup, u32 offset)
{
    if (!lookup.m_Text.Contains(offset))
        return nullptr;
    const char* text = reinterpret_cast<const char*>(lookup.m_Text.m_Data) + offset;
    return std::memchr(text, 0, lookup.m_Text.m_Count - offset) ? text : nullptr;
}

/// The table of a locale in a lookup, or null when the file has none for it.
const LanguageStringLookup* Language(const SLocatorLookup& entry, u32 locale)
{
    if (!entry.m_StringLookup || !entry.m_StringLookup->m_Languages.Contains(locale))
        return nullptr;
    return &entry.m_StringLookup->m_Languages.m_Data[locale];
}
} // namespace

CLocator::CLocator() : m_CultureName(LOCALES[0].m_CultureName)
{
}

CLocator::~CLocator()
{
    CScopedWriteLock lock(&m_Lock);
    VD_ASSERT_MSG(m_Lookups.empty(), "CLocator destroyed with string lookups still in resource cache");
    while (GetDeferredFreeCount() > 0)
        AgeDeferred();
    if (Instance == this)
        Instance = nullptr;
}

const char* CLocator::GetString(u32 id)
{
    CScopedReadLock lock(&m_Lock);
    for (const SLocatorLookup& entry : m_Lookups)
    {
        const LanguageStringLookup* language = Language(entry, m_Locale);
        if (!language)
            continue;
        if (const HashPropertiesPair* pair = FindByHash(language->m_SortedPairs, id))
            if (const char* text = TextAt(*entry.m_StringLookup, pair->m_TextOffset))
                return text;
    }
    auto found = m_AddedStrings.find(id);
    return found != m_AddedStrings.end() ? found->second.c_str() : nullptr;
}

SLocatorDialogueLine CLocator::GetDialogueLine(u32 id, u32 locale)
{
    CScopedReadLock lock(&m_Lock);
    for (const SLocatorLookup& entry : m_Lookups)
    {
        const LanguageStringLookup* language = Language(entry, locale);
        if (!language)
            continue;
        if (const DialogueLine* line = FindByHash(language->m_SortedDialogueLines, id))
        {
            SLocatorDialogueLine result;
            result.m_Line = line;
            result.m_Name = TextAt(*entry.m_StringLookup, line->m_NameOffset);
            result.m_Owner = entry.m_Owner;
            return result;
        }
    }
    return SLocatorDialogueLine();
}

void CLocator::AddStringLookup(const SLocatorLookup& lookup)
{
    CScopedWriteLock lock(&m_Lock);
    for (SLocatorLookup& entry : m_Lookups)
        if (entry.m_StringLookup == lookup.m_StringLookup && entry.m_Owner == lookup.m_Owner)
        {
            VD_ASSERT(false);
            entry = lookup;
            return;
        }
    m_Lookups.push_back(lookup);
}

void CLocator::RemoveStringLookup(const SLocatorLookup& lookup)
{
    CScopedWriteLock lock(&m_Lock);
    for (auto it = m_Lookups.begin(); it != m_Lookups.end(); ++it)
        if (it->m_StringLookup == lookup.m_StringLookup && it->m_Owner == lookup.m_Owner)
        {
            m_Lookups.erase(it);
            return;
        }
    VD_ASSERT(false);
}

void CLocator::AddString(u32 id, const char* text)
{
    CScopedWriteLock lock(&m_Lock);
    m_AddedStrings.emplace(id, text ? text : "");
}

void CLocator::AgeDeferred()
{
    TThreadSafeResource<std::vector<SDeferredFree>>::CAccess list(m_DeferredFree);
    size_t kept = 0;
    for (size_t i = 0; i < list->size(); ++i)
    {
        SDeferredFree entry = (*list)[i];
        if (++entry.m_Age >= DEFERRED_FREE_UPDATES)
        {
            ResourceCacheAllocatorFree(entry.m_Allocator, entry.m_Memory);
            continue;
        }
        (*list)[kept++] = entry;
    }
    list->resize(kept);
}

void CLocator::Update()
{
    AgeDeferred();
}

u32 CLocator::GetDeferredFreeCount()
{
    TThreadSafeResource<std::vector<SDeferredFree>>::CAccess list(m_DeferredFree);
    return u32(list->size());
}

void CLocator::SetLocale(u32 locale)
{
    if (locale == m_Locale)
        return;
    const SLocale* found = FindLocale(locale);
    if (!found)
        return;
    CScopedWriteLock lock(&m_Lock);
    m_Locale = locale;
    m_CultureName = found->m_CultureName;
}

void* CLocator::CreateStringLookupResource(void* owner, STdfContext* context, ResourceCacheAllocator* allocator,
                                           const void* data, u64 size, const char* name)
{
    (void)name; // only the log lines use it
    STdfInstanceInfo info;
    ETdfError result = TdfGetInstanceInfo(context, data, size, 0, &info);
    if (result != E_TDF_ERROR_OK)
    {
        VD_LOG_ERROR("DEFAULT", "Failed to get TDF instance info from '%s' - %s", name, TdfGetErrorName(result));
        return nullptr;
    }
    if (info.m_TypeHash != STRING_LOOKUP_TYPE_HASH)
    {
        VD_LOG_ERROR("DEFAULT", "%s TDF root type is not a StringLookup", name);
        return nullptr;
    }
    STdfReadParams params;
    TdfReadParamsInit(&params, data, size, info.m_NameHash, info.m_TypeHash);
    params.m_Allocator = ResourceCacheAllocatorGetAllocator(allocator);
    STdfReadResult read = {};
    result = TdfContextReadInstance(context, &params, &read);
    if (result != E_TDF_ERROR_OK || !read.m_Instance)
    {
        VD_LOG_ERROR("DEFAULT", "CLocator::CreateStringLookupResource - failed to instance string lookup from tdf");
        return nullptr;
    }
    if (Instance)
        Instance->AddStringLookup({static_cast<StringLookup*>(read.m_Instance), owner});
    return read.m_Instance;
}

void CLocator::DestroyStringLookupResource(void* owner, ResourceCacheAllocator* allocator, void* lookup)
{
    if (!Instance)
    {
        ResourceCacheAllocatorFree(allocator, lookup);
        return;
    }
    Instance->RemoveStringLookup({static_cast<StringLookup*>(lookup), owner});
    TThreadSafeResource<std::vector<SDeferredFree>>::CAccess list(Instance->m_DeferredFree);
    list->push_back({lookup, 0, allocator});
}

u64 CLocator::StringLookupCreate(SResourceCache*, void* user_data, ResourceCacheAllocator* allocator, void*,
                                 u32 path_hash, void* data, u64 size, void*, const char* path)
{
    void* owner = reinterpret_cast<void*>(uintptr_t(path_hash));
    return u64(uintptr_t(CreateStringLookupResource(owner, static_cast<STdfContext*>(user_data), allocator, data, size,
                                                    path ? path : "")));
}

void CLocator::StringLookupDestroy(SResourceCache*, void*, ResourceCacheAllocator* allocator, void*, u32 path_hash,
                                   u64 resource_data)
{
    DestroyStringLookupResource(reinterpret_cast<void*>(uintptr_t(path_hash)), allocator,
                                reinterpret_cast<void*>(uintptr_t(resource_data)));
}

const char* GetLocaleLanguageCode(u32 locale)
{
    const SLocale* found = FindLocale(locale);
    return found ? found->m_LanguageCode : nullptr;
}

const char* GetLocaleFolderName(u32 locale)
{
    const SLocale* found = FindLocale(locale);
    return found ? found->m_FolderName : nullptr;
}

const char* GetLocaleCultureName(u32 locale)
{
    const SLocale* found = FindLocale(locale);
    return found ? found->m_CultureName : nullptr;
}

u32 MakeStringId(const char* key)
{
    if (!key)
        return 0;
    const size_t length = std::strlen(key);
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(key[i])) != static_cast<unsigned char>(key[i]))
        {
            VD_LOG_ERROR("STRINGID", "%s is an invalid key, must be lowercase", key);
            return 0;
        }
    return HashData(key, length, 0);
}

u32 MakeStringId(const std::string& key)
{
    return MakeStringId(key.c_str());
}

void LoadStringLookupTypeLibrary(STdfContext* context)
{
    std::vector<u8> library;
    if (!TdfBuildTypeLibrary("StringLookup.tdf in  ", STRING_LOOKUP_TYPES, ARRAY_LENGTH(STRING_LOOKUP_TYPES), &library) ||
        TdfContextReadTypeLibraryEx(context, library.data(), library.size(), 3) != E_TDF_ERROR_OK)
        VD_LOG_ERROR("MISSION", "Read tdf type library for stringlookup failed");
}
