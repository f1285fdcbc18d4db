// The payload check that precedes relocation, and the relocation of the references it listed.
#pragma once

#include "libs/tdf/tdf.h"

/// True when a root payload of `payload_size` bytes holds its type: the type's whole size, or, where short
/// roots are allowed, an array or deferred pointer of at least 12 bytes whose reserved word is left out.
bool TdfRootFitsPayload(const STdfType* root_type, u32 payload_size, bool root_may_be_short);

/// Walks one payload by its root type and records every reference it reaches. With a chain, the chain must
/// list exactly those references; relocation then writes only them.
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
    /// Relocates every reference of a checked payload copied to destination. With a chain, each link must
    /// name the next reference the check reached; when one does not, every slot written is put back as it
    /// was and OUT_OF_RANGE is returned, so a refused payload is left unchanged.
    ETdfError Relocate(u8* destination) const;
    /// Read-only form of the link check Relocate makes: true when the chain lists exactly the references.
    bool ChainListsReferences() const;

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
    /// What a value of a type needs checked, flattened once per type: reference slots, nested values that
    /// hold references, packed arrays of references.
    struct SStep
    {
        u32 m_Kind;
        u32 m_Offset;
        const STdfType* m_Type;
        const STdfType* m_Target; // pointed or element type of a pointer or array step
        u32 m_Plan;
        u32 m_Count;
        u32 m_Stride;
        u32 m_TargetSize; // pointed size, or element stride of an array
        bool m_TargetSimple;
        u32 m_RefKind; // kind of a reference step
    };
    struct SPlan
    {
        const STdfType* m_Type;
        u32 m_First;
        u32 m_Count;
        u64 m_Visits; // calls a check of one value makes, nested values included (saturating)
    };
    struct SMemoEntry
    {
        u32 m_Target;
        u32 m_TypeHash;
        u32 m_Count;
        u32 m_Used;
    };

    ETdfError PlanFor(const STdfType* type, u32 depth, u32* out_plan);
    ETdfError AddStep(const SStep& step);
    ETdfError RunPlan(u32 offset, u32 plan);
    ETdfError Slot(u32 offset, const SStep& step);
    ETdfError PackedArray(u32 offset, const STdfType* element_type, u32 count);
    ETdfError Push(u32 target, const STdfType* type, u32 count);
    ETdfError Charge(u64 values, u64 visits_each, u32 offset);
    bool MemoInsert(u32 target, u32 type_hash, u32 count);
    static u32 MemoHash(u32 target, u32 type_hash, u32 count);
    __attribute__((cold, noinline)) static ETdfError Fail(ETdfError error, const char* what, u32 offset);
    u64 FirstSlot() const;

    const STdfContext* m_Context;
    const u8* m_Payload = nullptr;
    u32 m_Size = 0;
    bool m_Chained = false;
    bool m_PackedInlineArrays = false;
    bool m_HasString = false;
    bool m_OutOfMemory = false;
    u32 m_MaxStringTarget = 0;
    u64 m_Walked = 0; // values queued for a walk of their own
    u64 m_Visits = 0; // calls the check has been charged for
    u64* m_Bits = nullptr;
    u64 m_Words = 0;
    u64* m_Overwritten = nullptr; // 8-byte units relocation writes: the references reached
    u64* m_Protected = nullptr;   // second halves of arrays and deferred pointers
    u64* m_PackedBits = nullptr;  // units of packed inline arrays of references
    u32 m_ChainHead = 0;
    SMemoEntry* m_Memo = nullptr;
    u32 m_MemoCount = 0;
    u32 m_MemoCapacity = 0;
    TTdfArray<SWork> m_Work;
    TTdfArray<SPlan> m_Plans;
    TTdfArray<SStep> m_Steps;
    u32 m_LastPlan = 0xFFFFFFFF;
    TTdfArray<SPacked> m_Packed;
};
