// The string locator: localised texts and dialogue lines by 32-bit string id from the loaded string
// lookups, texts added at run time, the ten locales, and the delayed release of unloaded lookups.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "components/base/tdfrecordarray.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/thread.h"
#include "libs/resourcecachekzt/resourcecache.h"
#include "libs/tdf/tdf.h"

constexpr u32 STRING_LOOKUP_TYPE_HASH = 0xC7254276;
constexpr u32 LOCALE_COUNT = 10;

struct HashPropertiesPair
{
    u32 m_Hash;
    u32 m_TextOffset;
};

struct Subtitle
{
    u32 m_LineHash;
    f32 m_Start;
    f32 m_Duration;
};

struct DialogueLine
{
    u32 m_Hash;
    u32 m_NameOffset;
    TTdfRecordArray<Subtitle> m_Subtitles;
    u32 m_FMODEvent;
    u32 m_IncomingCall;
    u32 m_CharacterName;
    u32 m_Flags;
};

struct LanguageStringLookup
{
    TTdfRecordArray<HashPropertiesPair> m_SortedPairs;
    TTdfRecordArray<DialogueLine> m_SortedDialogueLines;
};

/// The root record of a ".stringlookup" file: one table per locale and the texts they point into.
struct StringLookup
{
    TTdfRecordArray<LanguageStringLookup> m_Languages;
    TTdfRecordArray<i8> m_Text;
};
static_assert(sizeof(DialogueLine) == 40 && sizeof(LanguageStringLookup) == 32 && sizeof(StringLookup) == 32);

/// A loaded lookup and the resource that owns it.
struct SLocatorLookup
{
    StringLookup* m_StringLookup;
    void* m_Owner;
};

/// A dialogue line found by id: the line, its name text and the owner of its lookup (all null when none).
struct SLocatorDialogueLine
{
    const DialogueLine* m_Line = nullptr;
    const char* m_Name = nullptr;
    void* m_Owner = nullptr;
};

/// A value reached only through a locked accessor.
template <typename T>
class TThreadSafeResource
{
public:
    TThreadSafeResource() : m_Mutex(ThreadMutexCreate()) {}
    ~TThreadSafeResource() { ThreadMutexDestroy(m_Mutex); }
    TThreadSafeResource(const TThreadSafeResource&) = delete;
    TThreadSafeResource& operator=(const TThreadSafeResource&) = delete;

    /// Holds the mutex while alive.
    class CAccess
    {
    public:
        explicit CAccess(TThreadSafeResource& owner) : m_Owner(owner) { ThreadMutexLock(owner.m_Mutex); }
        ~CAccess() { ThreadMutexUnlock(m_Owner.m_Mutex); }
        CAccess(const CAccess&) = delete;
        CAccess& operator=(const CAccess&) = delete;
        T& operator*() { return m_Owner.m_Value; }
        T* operator->() { return &m_Owner.m_Value; }

    private:
        TThreadSafeResource& m_Owner;
    };

private:
    T m_Value;
    SThreadMutex* m_Mutex;
};

class CLocator
{
public:
    /// The game's locator, used by the resource callbacks.
    static CLocator* Instance;

    CLocator();
    ~CLocator();
    CLocator(const CLocator&) = delete;
    CLocator& operator=(const CLocator&) = delete;

    /// The text of the id in the current locale (lookups in the order added, then added texts), or null.
    const char* GetString(u32 id);
    /// The dialogue line of the id in the given locale, from the lookups in the order added.
    SLocatorDialogueLine GetDialogueLine(u32 id, u32 locale);
    void AddStringLookup(const SLocatorLookup& lookup);
    void RemoveStringLookup(const SLocatorLookup& lookup);
    /// Adds a text for an id; an id already added keeps its text.
    void AddString(u32 id, const char* text);
    /// Ages the released lookups; memory released six updates ago is freed.
    void Update();
    /// Changes the current locale (0 to 9).
    void SetLocale(u32 locale);
    u32 GetLocale() const { return m_Locale; }
    /// The culture name of the current locale ("en-US" at construction).
    const char* GetCultureName() const { return m_CultureName; }
    /// Number of released lookups whose memory is not yet freed.
    u32 GetDeferredFreeCount();

    /// Creates a ".stringlookup" resource: reads instance 0 into a block from the allocator and adds it
    /// to the locator under its owner. Null on bad data.
    static void* CreateStringLookupResource(void* owner, STdfContext* context, ResourceCacheAllocator* allocator,
                                            const void* data, u64 size, const char* name);
    /// Destroys one: removes the lookup and frees its memory six updates later.
    static void DestroyStringLookupResource(void* owner, ResourceCacheAllocator* allocator, void* lookup);
    /// The two as the resource cache's creator functions (user data: the TDF context; the owner of a
    /// lookup is its path hash).
    static u64 StringLookupCreate(SResourceCache* cache, void* user_data, ResourceCacheAllocator* allocator,
                                  void* extra_data, u32 path_hash, void* data, u64 size, void* user, const char* path);
    static void StringLookupDestroy(SResourceCache* cache, void* user_data, ResourceCacheAllocator* allocator,
                                    void* extra_data, u32 path_hash, u64 resource_data);

private:
    struct SDeferredFree
    {
        void* m_Memory;
        u32 m_Age;
        ResourceCacheAllocator* m_Allocator;
    };
    void AgeDeferred();

    std::vector<SLocatorLookup> m_Lookups;
    CReadWriteLock m_Lock;
    std::map<u32, std::string> m_AddedStrings;
    TThreadSafeResource<std::vector<SDeferredFree>> m_DeferredFree;
    u32 m_Locale = 0;
    const char* m_CultureName;
};

const char* GetLocaleLanguageCode(u32 locale);
const char* GetLocaleFolderName(u32 locale);
const char* GetLocaleCultureName(u32 locale);
/// The folder name of a locale under the name other systems use.
inline const char* GetLanguageFolder(u32 locale)
{
    return GetLocaleFolderName(locale);
}
/// The lookup3 hash of a lower-case key; 0 (logged) for a key with upper-case letters.
u32 MakeStringId(const char* key);
u32 MakeStringId(const std::string& key);
/// Reads the built-in "StringLookup" types into a context.
void LoadStringLookupTypeLibrary(STdfContext* context);
