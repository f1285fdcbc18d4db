// A packed array of small unsigned entries kept in 32-bit words (an entry of width w takes a slot of
// 2^(w - 1) bits and is addressed by its slot's bit position), written to and read from a stream.
#pragma once

#include "libs/corelibs/base/types.h"

class CStream;

class CBitArray
{
public:
    /// No entries, one-bit slots, mask 1.
    CBitArray();
    /// No entries; values of `width` bits (1 to 6), each in a slot of 2^(width - 1) bits.
    explicit CBitArray(u32 width);
    /// `count` entries of `width` bits, all words cleared.
    CBitArray(u32 count, u32 width);
    /// `width` bits per entry, then Deserialize(stream).
    CBitArray(CStream& stream, u32 width);
    CBitArray(const CBitArray& other);
    CBitArray& operator=(const CBitArray& other);
    ~CBitArray();

    /// The entry at a bit position (entry index << EntryWidth); 0 for a position outside (asserted).
    u32 Get(i32 position) const;
    /// Stores a value at a bit position; refused (asserted) outside the entries or wider than the mask.
    void Set(i32 position, u32 value);
    /// New entry count; the words are reallocated and cleared unless the count is unchanged.
    void Resize(u32 count);
    /// Every word all ones (true) or all zeros (false).
    void Fill(bool value);
    /// The entry count (4 bytes), then the words when there are entries.
    void Serialize(CStream& stream) const;
    /// Replaces count and words from the stream; the width is not stored and must match the writer's.
    /// Returns false (array left empty) when the count does not fit the stream's remaining bytes.
    bool Deserialize(CStream& stream);

    u32 NumOfEntries = 0;
    u32 EntryWidth = 0;
    u32 EntryMask = 1;

    u32 GetWordCount() const { return m_WordCount; }
    const u32* GetWords() const { return m_Words; }

private:
    static u32 WordCountFor(u32 count, u32 entry_width);
    void Allocate();
    void Free();

    u32 m_WordCount = 0;
    u32* m_Words = nullptr;
};
