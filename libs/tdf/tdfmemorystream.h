// The output device of the TDF writers: a cursor over a caller buffer with the bookkeeping an image
// needs (references, relocation-chain entries, string hashes, names), and a counting mode that measures.
#pragma once

#include "libs/tdf/tdf.h"

struct STdfHashLookup;

struct STdfPendingReference
{
    u32 m_Id;
    u32 m_Position;
    u32 m_Kind;
};

struct STdfStreamBlock
{
    u32 m_Alignment;
    u32 m_MaxUsed;
    u32 m_Position;
};

class CTdfMemoryStream
{
public:
    /// A stream at position 0 over buffer (capacity bytes); counting: nothing is stored, positions and
    /// tables behave as in writing (buffer may be null, capacity 0xFFFFFFFF).
    CTdfMemoryStream(void* buffer, u32 capacity, bool counting, bool byte_swap, SAllocator* allocator,
                     STdfHashLookup* hash_lookup);
    ~CTdfMemoryStream();
    CTdfMemoryStream(const CTdfMemoryStream&) = delete;
    CTdfMemoryStream& operator=(const CTdfMemoryStream&) = delete;

    u32 Tell() const { return *m_Position; }
    u32 TellRelative() const { return *m_Position - m_Base; }
    void Seek(u32 position);
    void SeekToEnd() { *m_Position = *m_MaxUsed; }
    void Skip(u32 n);
    /// Raises the highest position to position + n without moving.
    void Reserve(u32 n);
    /// Pads with zeros until (position - base) is a multiple of alignment; in an empty block raises the
    /// block's alignment instead.
    void Align(u32 alignment);
    /// Copies bytes; past the capacity logs the overrun, writes nothing and still advances.
    void Write(const void* source, u32 length);
    void WriteZeros(u32 n);
    /// count elements, each of size 2, 4 or 8 swapped in byte-swapped output.
    void WriteArray(const void* source, u32 element_size, u32 count);
    /// One number of 1, 2, 4, 6 or 8 bytes in the stream's byte order (6: three 16-bit words).
    void WriteValue(const void* source, u32 length);
    void WriteU32(u32 value);
    void WriteInteger(u64 value, u32 size);
    void WriteFloat(f32 value);
    void WriteDouble(f64 value);
    /// A string hash: 6 bytes are three 16-bit words, most significant first.
    void WriteHash(u64 value, u32 size);
    /// The text without its zero, then zeros up to size.
    void WriteFixedString(const char* text, u32 size);
    /// Writes the name's 8-byte name-table index, listing the name when new; false when lists cannot grow.
    bool WriteNameIndex(const char* name);
    /// Records key -> (position - base) rounded up to alignment (1 instead of 0); false for a duplicate
    /// key or when the table cannot grow.
    bool RegisterReference(u64 key, u32 alignment);
    /// The recorded offset; a missing key logs, asserts and gives 0.
    u32 FindReference(u64 key) const;
    u32 FindReferenceOr(u64 key, u32 fallback) const;
    bool HasReference(u64 key) const;
    void ClearReferences();
    /// Appends (position - base) to the chain entries (nothing in counting mode).
    bool AddChainEntry();
    /// Aligns to 8, lists {id, position, kind} and writes 8 zero bytes.
    bool AddRelocation(u32 id, u32 kind);
    bool AddStringHash(u64 value);
    bool AddStringHashes(u32 size, const void* source, u32 count);
    /// Counting mode only: opens a block laid out after everything else when the outermost block closes.
    bool PushBlock();
    void PopBlock();

    bool IsCounting() const { return m_Counting; }
    bool IsByteSwapped() const { return m_ByteSwap; }
    u32 GetBase() const { return m_Base; }
    void SetBase(u32 base) { m_Base = base; }
    u32 GetCapacity() const { return m_Capacity; }
    u32 GetMaxUsed() const { return m_RealMaxUsed; }
    u32 GetHeaderFlags() const { return m_HeaderFlags; }
    void SetHeaderFlags(u32 flags) { m_HeaderFlags = flags; }
    u8* GetBuffer() const { return m_Buffer; }
    bool Overran() const { return m_Overran; }

    TTdfArray<u32>& ChainEntries() { return m_ChainEntries; }
    TTdfArray<u64>& StringHashes() { return m_StringHashes; }
    TTdfArray<const char*>& Names() { return m_Names; }
    TTdfArray<u64>& NameHashes() { return m_NameHashes; }
    TTdfArray<STdfPendingReference>& PendingReferences() { return m_Pending; }
    STdfHashLookup* GetHashLookup() const { return m_HashLookup; }
    TTdfArray<u32>* m_TypeHashes = nullptr;

private:
    struct SReference
    {
        u64 m_Key;
        u32 m_Next;
        u32 m_Value;
    };
    bool GrowReferences();
    void Advance(u32 n);

    // Reference table: buckets and entries in one block.
    u32* m_RefBuckets = nullptr;
    SReference* m_RefEntries = nullptr;
    u32 m_RefCount = 0;
    u32 m_RefCapacity = 0;
    void* m_RefBlock = nullptr;

    TTdfArray<STdfPendingReference> m_Pending;
    u8* m_Buffer;
    u32 m_Capacity;
    u32* m_Position;
    u32* m_MaxUsed;
    i32 m_CurrentBlock = -1;
    u32 m_OwnPosition = 0;
    u32 m_RealMaxUsed = 0;
    TTdfArray<u32> m_ChainEntries;
    u32 m_HeaderFlags = 1;
    bool m_Counting;
    bool m_ByteSwap;
    bool m_Overran = false;
    u32 m_Base = 0;
    SAllocator* m_Allocator;
    TTdfArray<u32> m_BlockStack;
    TTdfArray<STdfStreamBlock> m_Blocks;
    TTdfArray<u64> m_StringHashes;
    STdfHashLookup* m_HashLookup;
    TTdfArray<u64> m_NameHashes;
    TTdfArray<const char*> m_Names;
};
