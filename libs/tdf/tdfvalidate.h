// The payload check that precedes relocation, and the relocation of the references it listed.
#pragma once

#include "libs/tdf/tdf.h"

/// Walks one payload by its root type. With a chain, the chain's slots are the only bytes relocation
/// writes and every reached reference must be among them; without one, the reached references are listed
/// for RelocateListed.
class CTdfValidator
{
public:
    explicit CTdfValidator(const STdfContext* context);
    ~CTdfValidator();
    CTdfValidator(const CTdfValidator&) = delete;
    CTdfValidator& operator=(const CTdfValidator&) = delete;

    /// Checks the payload (nothing is written). packed_inline_arrays: inline arrays of references hold
    /// packed u32 offsets (files without a chain); root_may_be_short allows a 12-byte array root.
    ETdfError Run(const u8* payload, u32 payload_size, bool chained, u32 chain_head, const STdfType* root_type,
                  bool packed_inline_arrays, bool root_may_be_short);
    /// Relocates the listed references of a checked payload copied to destination (files without a chain).
    void RelocateListed(u8* destination) const;

private:
    struct SWork
    {
        u32 m_Target;
        u32 m_Count;
        const STdfType* m_Type;
    };
    struct SPacked
    {
        u32 m_Offset;
        u32 m_Count;
        const STdfType* m_ElementType;
    };
    struct SMemoEntry
    {
        u32 m_Target;
        u32 m_TypeHash;
        u32 m_Count;
        u32 m_Used;
    };

    ETdfError Value(u32 offset, const STdfType* type, u32 depth);
    ETdfError Slot(u32 offset, const STdfType* type);
    ETdfError PackedArray(u32 offset, const STdfType* element_type, u32 count);
    ETdfError ReadChain(u32 chain_head);
    ETdfError Push(u32 target, const STdfType* type, u32 count);
    bool MemoInsert(u32 target, u32 type_hash, u32 count);
    static u32 MemoHash(u32 target, u32 type_hash, u32 count);
    static ETdfError Fail(ETdfError error, const char* what, u32 offset);

    const STdfContext* m_Context;
    const u8* m_Payload = nullptr;
    u32 m_Size = 0;
    bool m_Chained = false;
    bool m_PackedInlineArrays = false;
    bool m_HasString = false;
    bool m_OutOfMemory = false;
    u32 m_MaxStringTarget = 0;
    u64* m_Bits = nullptr;
    u64 m_Words = 0;
    u64* m_Overwritten = nullptr; // 8-byte units relocation writes (chain slots, or listed references)
    u64* m_Protected = nullptr;   // second halves of arrays and deferred pointers
    u64* m_PackedBits = nullptr;  // units of packed inline arrays of references
    SMemoEntry* m_Memo = nullptr;
    u32 m_MemoCount = 0;
    u32 m_MemoCapacity = 0;
    TTdfArray<SWork> m_Work;
    TTdfArray<u32> m_Slots;
    TTdfArray<SPacked> m_Packed;
};
