// The string-hash lookup: a 256-bucket chained table from hash to copied text.
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdftype.h"

namespace
{
u64 Hash32Of(const char* text)
{
    return HashString(text);
}
u64 Hash64Of(const char* text)
{
    return HashString64(text);
}
u64 Hash48Of(const char* text)
{
    return HashString64(text) >> 16;
}

constexpr u32 MAX_ENTRIES = 0xFFFE; // ids 0..0xFFFD; 0xFFFF ends a chain

u64 StorageSize(u32 capacity)
{
    return TDF_HASH_LOOKUP_BUCKETS * sizeof(u16) + u64(capacity) * sizeof(STdfHashLookupEntry);
}

bool Grow(STdfHashLookup* lookup)
{
    u32 capacity = lookup->m_Capacity ? u32(lookup->m_Capacity) * 2 : 32;
    if (capacity > MAX_ENTRIES)
        capacity = MAX_ENTRIES;
    if (capacity <= lookup->m_Capacity)
        return false;
    void* storage = TdfContextAlloc(lookup->m_Context, StorageSize(capacity), 16);
    if (!storage)
        return false;
    u16* buckets = (u16*)storage;
    STdfHashLookupEntry* entries = (STdfHashLookupEntry*)((u8*)storage + TDF_HASH_LOOKUP_BUCKETS * sizeof(u16));
    for (u32 b = 0; b < TDF_HASH_LOOKUP_BUCKETS; ++b)
        buckets[b] = TDF_HASH_LOOKUP_END;
    for (u32 i = 0; i < lookup->m_Count; ++i)
    {
        entries[i] = lookup->m_Entries[i];
        const u32 b = u32(entries[i].m_Hash % TDF_HASH_LOOKUP_BUCKETS);
        entries[i].m_Next = buckets[b];
        buckets[b] = u16(i);
    }
    TdfContextFree(lookup->m_Context, lookup->m_Storage);
    lookup->m_Storage = storage;
    lookup->m_Buckets = buckets;
    lookup->m_Entries = entries;
    lookup->m_Capacity = u16(capacity);
    return true;
}

const STdfHashLookupEntry* Find(const STdfHashLookup* lookup, u64 hash)
{
    if (!lookup->m_Storage)
        return nullptr;
    for (u16 id = lookup->m_Buckets[hash % TDF_HASH_LOOKUP_BUCKETS]; id != TDF_HASH_LOOKUP_END;
         id = lookup->m_Entries[id].m_Next)
        if (lookup->m_Entries[id].m_Hash == hash)
            return &lookup->m_Entries[id];
    return nullptr;
}

const STdfHashAlgorithm* ChooseAlgorithm(const STdfHashLookup* lookup, const STdfType* type)
{
    for (const STdfHashAlgorithm& algorithm : lookup->m_Algorithms)
        if (algorithm.m_Key == type->m_SubTypeHash)
            return &algorithm;
    return nullptr;
}

ETdfError WriteStringHashSized(STdfHashLookup* lookup, const char* member_name, u32 struct_type_hash,
                               const char* text, void* destination, u32 expected_size)
{
    STdfMember member;
    u32 index = 0;
    ETdfError err = TdfTypeFindMemberByName(lookup->m_Context, struct_type_hash, member_name, &member, &index);
    if (err != E_TDF_ERROR_OK)
    {
        VD_LOG_ERROR(TDF_CHANNEL,
                     "Failed to find a member called '%s', the string hash could not be written. Is the correct type "
                     "library loaded?",
                     member_name);
        return err;
    }
    const STdfType* type = TdfContextFindType(lookup->m_Context, member.m_TypeHash);
    for (u32 steps = 0; type && type->m_TdfType != TDF_TYPE_STRING_HASH && type->m_SubTypeHash != 0 && steps < 256;
         ++steps)
        type = TdfContextFindType(lookup->m_Context, type->m_SubTypeHash);
    if (!type)
    {
        VD_LOG_ERROR(TDF_CHANNEL,
                     "Failed to fetch the tdf type for member '%s', the string hash could not be written. Is the "
                     "correct type library loaded?",
                     member_name);
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    }
    if (type->m_Size != expected_size)
    {
        VD_LOG_ERROR(TDF_CHANNEL,
                     "The size of the hash to store for member '%s' was %u bytes while %zu bytes was expected, the "
                     "hash will not be written",
                     member_name, type->m_Size, size_t(expected_size));
        return E_TDF_ERROR_WRONG_SIZE;
    }
    return TdfHashLookupWriteStringHash(lookup, type, text, destination);
}
} // namespace

u64 TdfReadHash48(const void* source)
{
    const u8* p = (const u8*)source;
    return (u64(TdfLoad16(p)) << 32) | (u64(TdfLoad16(p + 2)) << 16) | u64(TdfLoad16(p + 4));
}

void TdfWriteHash48(void* destination, u64 value)
{
    VD_ASSERT((value & 0xFFFF000000000000ull) == 0);
    u8* p = (u8*)destination;
    TdfStore16(p, u16(value >> 32));
    TdfStore16(p + 2, u16(value >> 16));
    TdfStore16(p + 4, u16(value));
}

STdfHashLookup* TdfHashLookupCreate(STdfContext* context)
{
    STdfHashLookup* lookup = (STdfHashLookup*)TdfContextAlloc(context, sizeof(STdfHashLookup), 16);
    if (!lookup)
        return nullptr;
    memset((void*)lookup, 0, sizeof(*lookup));
    lookup->m_Context = context;
    lookup->m_Algorithms[0] = {HashString("StringHash"), Hash32Of};
    lookup->m_Algorithms[1] = {u32(HashString64("StringHash")), Hash64Of};
    lookup->m_Algorithms[2] = {u32(HashString64("StringHash") >> 16), Hash48Of};
    return lookup;
}

void TdfHashLookupClearStringHashes(STdfHashLookup* lookup)
{
    for (u32 i = 0; i < lookup->m_Count; ++i)
        TdfContextFree(lookup->m_Context, (void*)lookup->m_Entries[i].m_Text);
    TdfContextFree(lookup->m_Context, lookup->m_Storage);
    lookup->m_Storage = nullptr;
    lookup->m_Buckets = nullptr;
    lookup->m_Entries = nullptr;
    lookup->m_Count = 0;
    lookup->m_Capacity = 0;
}

void TdfHashLookupDestroy(STdfHashLookup* lookup)
{
    if (!lookup)
        return;
    TdfHashLookupClearStringHashes(lookup);
    TdfContextFree(lookup->m_Context, lookup);
}

ETdfError TdfHashLookupAddString(STdfHashLookup* lookup, u64 hash, const char* text)
{
    if (const STdfHashLookupEntry* held = Find(lookup, hash))
    {
        if (strcmp(held->m_Text, text) == 0)
            return E_TDF_ERROR_OK;
        VD_LOG_ERROR(TDF_CHANNEL,
                     "Potential hash collision: The lookup table for hashes already contained hash %llu, the old "
                     "string is \"%s\" and the new string is \"%s\".\nIf the hash of the old string does not belong "
                     "to the same TDF file as the new, please use TdfHashLookupClearStringHashes() between the files.",
                     (unsigned long long)hash, held->m_Text, text);
        return E_TDF_ERROR_HASH_COLLISION;
    }
    if (lookup->m_Count >= lookup->m_Capacity && !Grow(lookup))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    const size_t len = strlen(text);
    char* copy = (char*)TdfContextAlloc(lookup->m_Context, len + 1, 8);
    if (!copy)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    memcpy(copy, text, len + 1);
    const u16 id = lookup->m_Count++;
    const u32 b = u32(hash % TDF_HASH_LOOKUP_BUCKETS);
    lookup->m_Entries[id] = STdfHashLookupEntry{hash, lookup->m_Buckets[b], copy};
    lookup->m_Buckets[b] = id;
    return E_TDF_ERROR_OK;
}

ETdfError TdfHashLookupAddStrings32(STdfHashLookup* lookup, const char* const* texts, const u32* hashes, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if (ETdfError err = TdfHashLookupAddString(lookup, hashes[i], texts[i]); err != E_TDF_ERROR_OK)
            return err;
    return E_TDF_ERROR_OK;
}

ETdfError TdfHashLookupAddStrings48(STdfHashLookup* lookup, const char* const* texts, const u16* hashes, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if (ETdfError err = TdfHashLookupAddString(lookup, TdfReadHash48(hashes + 3 * i), texts[i]);
            err != E_TDF_ERROR_OK)
            return err;
    return E_TDF_ERROR_OK;
}

ETdfError TdfHashLookupAddStrings64(STdfHashLookup* lookup, const char* const* texts, const u64* hashes, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        if (ETdfError err = TdfHashLookupAddString(lookup, hashes[i], texts[i]); err != E_TDF_ERROR_OK)
            return err;
    return E_TDF_ERROR_OK;
}

const char* TdfHashLookupFindString(const STdfHashLookup* lookup, u64 hash)
{
    const STdfHashLookupEntry* entry = Find(lookup, hash);
    return entry ? entry->m_Text : nullptr;
}

u16 TdfHashLookupGetNumStrings(const STdfHashLookup* lookup)
{
    return lookup->m_Count;
}

void TdfHashLookupGetStrings(const STdfHashLookup* lookup, const char** out_texts, u64* out_hashes)
{
    if (!lookup->m_Storage)
        return;
    u32 n = 0;
    for (u32 b = 0; b < TDF_HASH_LOOKUP_BUCKETS; ++b)
        for (u16 id = lookup->m_Buckets[b]; id != TDF_HASH_LOOKUP_END; id = lookup->m_Entries[id].m_Next, ++n)
        {
            out_texts[n] = lookup->m_Entries[id].m_Text;
            out_hashes[n] = lookup->m_Entries[id].m_Hash;
        }
}

ETdfError TdfHashLookupHashString(const STdfHashLookup* lookup, const STdfType* type, const char* text,
                                  u64* out_hash)
{
    if (!TdfContextFindType(lookup->m_Context, type->m_TypeHash))
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    const STdfHashAlgorithm* algorithm = ChooseAlgorithm(lookup, type);
    if (!algorithm)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    *out_hash = algorithm->m_Function(text);
    return E_TDF_ERROR_OK;
}

ETdfError TdfHashLookupWriteStringHash(STdfHashLookup* lookup, const STdfType* type, const char* text,
                                       void* destination)
{
    for (u32 steps = 0; type->m_TdfType != TDF_TYPE_STRING_HASH; ++steps)
    {
        if (type->m_SubTypeHash == 0)
            return E_TDF_ERROR_TYPE_MISMATCH;
        type = TdfContextFindType(lookup->m_Context, type->m_SubTypeHash);
        if (!type || steps >= 256)
            return E_TDF_ERROR_TYPE_NOT_FOUND;
    }
    if (!TdfContextFindType(lookup->m_Context, type->m_TypeHash))
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    const STdfHashAlgorithm* algorithm = ChooseAlgorithm(lookup, type);
    if (!algorithm)
        return E_TDF_ERROR_TYPE_NOT_FOUND;
    u64 hash = algorithm->m_Function(text);
    if (type->m_Size == 4)
        hash = u32(hash);
    ETdfError err = TdfHashLookupAddString(lookup, hash, text);
    if (err != E_TDF_ERROR_OK)
        return err;
    if (lookup->m_AddedCallback)
        lookup->m_AddedCallback(text, hash, lookup->m_AddedUserData);
    if (type->m_Size == 8)
        TdfStore64(destination, hash);
    else if (type->m_Size == 4)
        TdfStore32(destination, u32(hash));
    else
        TdfWriteHash48(destination, hash & 0xFFFFFFFFFFFFull);
    return E_TDF_ERROR_OK;
}

ETdfError TdfHashLookupWriteStringHash32(STdfHashLookup* lookup, const char* member_name, u32 struct_type_hash,
                                         const char* text, void* destination)
{
    return WriteStringHashSized(lookup, member_name, struct_type_hash, text, destination, 4);
}

ETdfError TdfHashLookupWriteStringHash48(STdfHashLookup* lookup, const char* member_name, u32 struct_type_hash,
                                         const char* text, void* destination)
{
    return WriteStringHashSized(lookup, member_name, struct_type_hash, text, destination, 6);
}

ETdfError TdfHashLookupWriteStringHash64(STdfHashLookup* lookup, const char* member_name, u32 struct_type_hash,
                                         const char* text, void* destination)
{
    return WriteStringHashSized(lookup, member_name, struct_type_hash, text, destination, 8);
}

void TdfHashLookupSetAddedCallback(STdfHashLookup* lookup, TdfHashLookupAddedCallback callback, void* user_data)
{
    lookup->m_AddedCallback = callback;
    lookup->m_AddedUserData = user_data;
}
