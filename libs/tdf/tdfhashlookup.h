// The string-hash lookup: texts of the hashes that string-hash members store, bound to one TDF context,
// under the three hash algorithms a string-hash type can name.
#pragma once

#include "libs/tdf/tdf.h"

typedef u64 (*TdfStringHashFunction)(const char* text);
typedef void (*TdfHashLookupAddedCallback)(const char* text, u64 hash, void* user_data);

struct STdfHashAlgorithm
{
    u32 m_Key;
    TdfStringHashFunction m_Function;
};

struct STdfHashLookupEntry
{
    u64 m_Hash;
    u16 m_Next;
    const char* m_Text;
};

constexpr u32 TDF_HASH_LOOKUP_BUCKETS = 256;
constexpr u16 TDF_HASH_LOOKUP_END = 0xFFFF;

struct STdfHashLookup
{
    STdfContext* m_Context;
    u16* m_Buckets;                 // 256 chain heads, inside m_Storage
    STdfHashLookupEntry* m_Entries; // inside m_Storage
    u16 m_Count;
    u16 m_Capacity;
    void* m_Storage;
    STdfHashAlgorithm m_Algorithms[3];
    TdfHashLookupAddedCallback m_AddedCallback;
    void* m_AddedUserData;
};

/// A lookup for the context (no storage yet); null when the allocation fails.
STdfHashLookup* TdfHashLookupCreate(STdfContext* context);
/// Frees every text, the storage and the lookup; null is ignored.
void TdfHashLookupDestroy(STdfHashLookup* lookup);
/// Frees every text and the storage; the lookup stays usable.
void TdfHashLookupClearStringHashes(STdfHashLookup* lookup);
/// Adds hash -> copy of text. OK (also for the same text again), HASH_COLLISION for another text under a
/// held hash (first text kept), OUT_OF_MEMORY.
ETdfError TdfHashLookupAddString(STdfHashLookup* lookup, u64 hash, const char* text);
/// Adds the pairs in order, stopping at the first failure (its code).
ETdfError TdfHashLookupAddStrings32(STdfHashLookup* lookup, const char* const* texts, const u32* hashes, u32 count);
/// As AddStrings32 with 48-bit hashes as three 16-bit words each, most significant first.
ETdfError TdfHashLookupAddStrings48(STdfHashLookup* lookup, const char* const* texts, const u16* hashes, u32 count);
ETdfError TdfHashLookupAddStrings64(STdfHashLookup* lookup, const char* const* texts, const u64* hashes, u32 count);
/// The name some callers use for adding 32-bit string hashes.
inline ETdfError TdfHashLookupAdd(STdfHashLookup* lookup, const char* const* texts, const u32* hashes, u32 count)
{
    return TdfHashLookupAddStrings32(lookup, texts, hashes, count);
}
/// The text of a hash, or null.
const char* TdfHashLookupFindString(const STdfHashLookup* lookup, u64 hash);
u16 TdfHashLookupGetNumStrings(const STdfHashLookup* lookup);
/// Every text and hash in table order into caller arrays of TdfHashLookupGetNumStrings entries.
void TdfHashLookupGetStrings(const STdfHashLookup* lookup, const char** out_texts, u64* out_hashes);
/// The hash of a text under a string-hash type's algorithm, recording nothing; TYPE_NOT_FOUND when the
/// type is not registered or names no algorithm.
ETdfError TdfHashLookupHashString(const STdfHashLookup* lookup, const STdfType* type, const char* text,
                                  u64* out_hash);
/// Writes the hash of text into a string-hash member named member_name of a struct (4, 6 or 8 bytes).
ETdfError TdfHashLookupWriteStringHash32(STdfHashLookup* lookup, const char* member_name, u32 struct_type_hash,
                                         const char* text, void* destination);
ETdfError TdfHashLookupWriteStringHash48(STdfHashLookup* lookup, const char* member_name, u32 struct_type_hash,
                                         const char* text, void* destination);
ETdfError TdfHashLookupWriteStringHash64(STdfHashLookup* lookup, const char* member_name, u32 struct_type_hash,
                                         const char* text, void* destination);
/// Writes the hash of text for a type in hand (a string-hash type, or one leading to it by sub-types).
ETdfError TdfHashLookupWriteStringHash(STdfHashLookup* lookup, const STdfType* type, const char* text,
                                       void* destination);
void TdfHashLookupSetAddedCallback(STdfHashLookup* lookup, TdfHashLookupAddedCallback callback, void* user_data);

/// Reads a 6-byte string hash (three 16-bit words, most significant first).
u64 TdfReadHash48(const void* source);
/// Writes a 48-bit value as three 16-bit words, most significant first.
void TdfWriteHash48(void* destination, u64 value);
