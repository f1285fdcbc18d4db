// The check that runs before any relocation: walks a payload by its root type and proves that every
// reference, string, array and pointed value lies inside the payload, and that relocating it writes only
// reference slots. Files come from disk, archives and servers, so nothing here trusts the data.
#include <cstring>

#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfvalidate.h"

namespace
{
constexpr u32 MAX_VALUE_DEPTH = 256;

inline bool TestBit(const u64* bits, u64 unit)
{
    return (bits[unit >> 6] >> (unit & 63)) & 1;
}
inline void SetBit(u64* bits, u64 unit)
{
    bits[unit >> 6] |= u64(1) << (unit & 63);
}

inline bool IsReferenceKind(u32 kind)
{
    return kind == TDF_TYPE_POINTER || kind == TDF_TYPE_STRING || kind == TDF_TYPE_ARRAY ||
           kind == TDF_TYPE_DEFERRED_POINTER;
}
} // namespace

CTdfValidator::CTdfValidator(const STdfContext* context) : m_Context(context)
{
    m_Work.m_Allocator = context->m_Allocator;
    m_Slots.m_Allocator = context->m_Allocator;
    m_Packed.m_Allocator = context->m_Allocator;
}

CTdfValidator::~CTdfValidator()
{
    AllocatorFree(m_Context->m_Allocator, m_Bits);
    AllocatorFree(m_Context->m_Allocator, m_Memo);
    m_Work.Free();
    m_Slots.Free();
    m_Packed.Free();
}

ETdfError CTdfValidator::Fail(ETdfError error, const char* what, u32 offset)
{
    VD_LOG_ERROR(TDF_CHANNEL, "Invalid TDF payload: %s at payload offset %u", what, offset);
    return error;
}

bool CTdfValidator::MemoInsert(u32 target, u32 type_hash, u32 count)
{
    if ((m_MemoCount + 1) * 2 > m_MemoCapacity)
    {
        u32 capacity = m_MemoCapacity ? m_MemoCapacity * 2 : 256;
        SMemoEntry* entries = (SMemoEntry*)AllocatorAlloc(m_Context->m_Allocator, u64(capacity) * sizeof(SMemoEntry), 16);
        if (!entries)
        {
            m_OutOfMemory = true;
            return false;
        }
        memset((void*)entries, 0, u64(capacity) * sizeof(SMemoEntry));
        for (u32 i = 0; i < m_MemoCapacity; ++i)
            if (m_Memo[i].m_Used)
            {
                u32 h = MemoHash(m_Memo[i].m_Target, m_Memo[i].m_TypeHash, m_Memo[i].m_Count) & (capacity - 1);
                while (entries[h].m_Used)
                    h = (h + 1) & (capacity - 1);
                entries[h] = m_Memo[i];
            }
        AllocatorFree(m_Context->m_Allocator, m_Memo);
        m_Memo = entries;
        m_MemoCapacity = capacity;
    }
    u32 h = MemoHash(target, type_hash, count) & (m_MemoCapacity - 1);
    while (m_Memo[h].m_Used)
    {
        const SMemoEntry& e = m_Memo[h];
        if (e.m_Target == target && e.m_TypeHash == type_hash && e.m_Count == count)
            return false;
        h = (h + 1) & (m_MemoCapacity - 1);
    }
    m_Memo[h] = SMemoEntry{target, type_hash, count, 1};
    ++m_MemoCount;
    return true;
}

u32 CTdfValidator::MemoHash(u32 target, u32 type_hash, u32 count)
{
    u64 k = (u64(target) << 32 | type_hash) ^ (u64(count) * 0x9E3779B97F4A7C15ull);
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    return u32(k);
}

ETdfError CTdfValidator::Push(u32 target, const STdfType* type, u32 count)
{
    if (!MemoInsert(target, type->m_TypeHash, count))
        return m_OutOfMemory ? E_TDF_ERROR_OUT_OF_MEMORY : E_TDF_ERROR_OK;
    if (!m_Work.Append(SWork{target, count, type}))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    return E_TDF_ERROR_OK;
}

ETdfError CTdfValidator::Slot(u32 offset, const STdfType* type)
{
    if (offset % 8 != 0)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "misaligned reference", offset);
    const u8* p = m_Payload + offset;
    const u32 o = TdfLoad32(p);
    const u32 link = TdfLoad32(p + 4);
    const u32 kind = type->m_TdfType;
    const u64 unit = offset / 8;
    u32 third = 0;
    if (kind == TDF_TYPE_ARRAY || kind == TDF_TYPE_DEFERRED_POINTER)
    {
        third = TdfLoad32(p + 8);
        // The count or type hash must survive relocation.
        if (m_Chained && TestBit(m_Overwritten, unit + 1))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "relocation chain runs through an array header", offset);
        if (!m_Chained)
            SetBit(m_Protected, unit + 1);
    }
    if (o == 0)
    {
        if (link != 0)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "null reference with a non-zero upper half", offset);
        if (kind == TDF_TYPE_ARRAY && third != 0)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "array without data has elements", offset);
        return E_TDF_ERROR_OK;
    }
    if (m_Chained)
    {
        if (!TestBit(m_Overwritten, unit))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "reference missing from the relocation chain (data already read in place?)",
                        offset);
    }
    else if (!TestBit(m_Overwritten, unit))
    {
        if (TestBit(m_PackedBits, unit))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "reference overlaps an inline array", offset);
        SetBit(m_Overwritten, unit);
        if (!m_Slots.Append(offset))
            return E_TDF_ERROR_OUT_OF_MEMORY;
    }
    const u32 target = o == 1 ? 0 : o;
    if (target >= m_Size)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "reference beyond the payload", offset);
    switch (kind)
    {
    case TDF_TYPE_STRING:
        m_HasString = true;
        if (target > m_MaxStringTarget)
            m_MaxStringTarget = target;
        return E_TDF_ERROR_OK;
    case TDF_TYPE_POINTER:
    case TDF_TYPE_DEFERRED_POINTER:
    {
        const u32 target_hash = kind == TDF_TYPE_POINTER ? type->m_SubTypeHash : third;
        const STdfType* sub = TdfContextFindType(m_Context, target_hash);
        if (!sub)
        {
            VD_LOG_WARNING(TDF_CHANNEL, "Unable to find type 0x%X(%d) for pointer to deferred type", target_hash,
                           target_hash);
            return E_TDF_ERROR_TYPE_NOT_FOUND;
        }
        if (!TdfRangeInside(target, sub->m_Size, m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "pointed value beyond the payload", offset);
        if (sub->m_Flags & TDF_TYPE_FLAG_SIMPLE)
            return E_TDF_ERROR_OK;
        return Push(target, sub, 1);
    }
    default: // array
    {
        if (third == 0)
            return E_TDF_ERROR_OK;
        const STdfType* sub = TdfContextFindType(m_Context, type->m_SubTypeHash);
        if (!sub)
            return Fail(E_TDF_ERROR_TYPE_NOT_FOUND, "array of an unknown type", offset);
        if (!TdfRangeInside(target, u64(third) * TdfTypeGetStride(sub), m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "array elements beyond the payload", offset);
        if (sub->m_Flags & TDF_TYPE_FLAG_SIMPLE)
            return E_TDF_ERROR_OK;
        return Push(target, sub, third);
    }
    }
}

ETdfError CTdfValidator::Value(u32 offset, const STdfType* type, u32 depth)
{
    if (type->m_Flags & TDF_TYPE_FLAG_SIMPLE)
        return E_TDF_ERROR_OK;
    if (depth >= MAX_VALUE_DEPTH)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "types nested too deeply", offset);
    switch (type->m_TdfType)
    {
    case TDF_TYPE_STRUCT:
    {
        const STdfMember* members = TdfTypeGetMembers(type);
        for (u32 k = 0; k < type->m_MemberCount; ++k)
        {
            if (members[k].m_BitOffset != 0)
                continue;
            const STdfType* mt = TdfContextFindType(m_Context, members[k].m_TypeHash);
            if (!mt)
                return Fail(E_TDF_ERROR_TYPE_NOT_FOUND, "member of an unknown type", offset);
            ETdfError err = Value(offset + members[k].m_Offset, mt, depth + 1);
            if (err != E_TDF_ERROR_OK)
                return err;
        }
        return E_TDF_ERROR_OK;
    }
    case TDF_TYPE_INLINE_ARRAY:
    {
        const STdfType* et = TdfContextFindType(m_Context, type->m_SubTypeHash);
        if (!et)
            return Fail(E_TDF_ERROR_TYPE_NOT_FOUND, "inline array of an unknown type", offset);
        const u32 n = type->m_ElementCount;
        if ((et->m_TdfType == TDF_TYPE_POINTER || et->m_TdfType == TDF_TYPE_STRING) && m_PackedInlineArrays)
            return PackedArray(offset, et, n);
        const u32 stride = IsReferenceKind(et->m_TdfType) ? et->m_Size : TdfTypeGetStride(et);
        for (u32 i = 0; i < n; ++i)
        {
            ETdfError err = Value(offset + i * stride, et, depth + 1);
            if (err != E_TDF_ERROR_OK)
                return err;
        }
        return E_TDF_ERROR_OK;
    }
    case TDF_TYPE_POINTER:
    case TDF_TYPE_STRING:
    case TDF_TYPE_ARRAY:
    case TDF_TYPE_DEFERRED_POINTER:
        return Slot(offset, type);
    default:
        return E_TDF_ERROR_OK;
    }
}

ETdfError CTdfValidator::PackedArray(u32 offset, const STdfType* element_type, u32 count)
{
    if (offset % 8 != 0)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "misaligned inline array of references", offset);
    for (u32 i = 0; i < count; ++i)
    {
        const u64 unit = offset / 8 + i;
        if (TestBit(m_Overwritten, unit) || TestBit(m_PackedBits, unit))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "inline array of references overlaps another reference", offset);
        SetBit(m_PackedBits, unit);
    }
    if (!m_Packed.Append(SPacked{offset, count, element_type}))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    for (u32 i = 0; i < count; ++i)
    {
        const u32 o = TdfLoad32(m_Payload + offset + 4 * i);
        if (o == 0)
            continue;
        const u32 target = o == 1 ? 0 : o;
        if (target >= m_Size)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "reference beyond the payload", offset + 4 * i);
        if (element_type->m_TdfType == TDF_TYPE_STRING)
        {
            m_HasString = true;
            if (target > m_MaxStringTarget)
                m_MaxStringTarget = target;
            continue;
        }
        const STdfType* sub = TdfContextFindType(m_Context, element_type->m_SubTypeHash);
        if (!sub)
            return Fail(E_TDF_ERROR_TYPE_NOT_FOUND, "pointer to an unknown type", offset);
        if (!TdfRangeInside(target, sub->m_Size, m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "pointed value beyond the payload", offset + 4 * i);
        if (!(sub->m_Flags & TDF_TYPE_FLAG_SIMPLE))
        {
            ETdfError err = Push(target, sub, 1);
            if (err != E_TDF_ERROR_OK)
                return err;
        }
    }
    return E_TDF_ERROR_OK;
}

ETdfError CTdfValidator::ReadChain(u32 chain_head)
{
    u64 position = 0;
    u32 p = chain_head;
    bool first = true;
    while (p != 0)
    {
        if (first ? p < 4 : p < 8)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "relocation chain does not advance", u32(position));
        position += p;
        const u64 slot = position - 4;
        if (slot % 8 != 0 || !TdfRangeInside(slot, 8, m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "relocation chain leaves the payload", u32(slot));
        const u32 o = TdfLoad32(m_Payload + slot);
        if (o == 0 || (o != 1 && o >= m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "chained reference beyond the payload", u32(slot));
        SetBit(m_Overwritten, slot / 8);
        p = TdfLoad32(m_Payload + position);
        first = false;
    }
    return E_TDF_ERROR_OK;
}

ETdfError CTdfValidator::Run(const u8* payload, u32 payload_size, bool chained, u32 chain_head,
                             const STdfType* root_type, bool packed_inline_arrays, bool root_may_be_short)
{
    m_Payload = payload;
    m_Size = payload_size;
    m_Chained = chained;
    m_PackedInlineArrays = packed_inline_arrays;
    m_Slots.Clear();
    m_Packed.Clear();
    m_Work.Clear();

    // A root may end before its type's reserved zero word (an array or deferred pointer of 12 bytes).
    const bool short_root_ok = root_may_be_short &&
                               (root_type->m_TdfType == TDF_TYPE_ARRAY ||
                                root_type->m_TdfType == TDF_TYPE_DEFERRED_POINTER) &&
                               payload_size >= 12;
    if (payload_size < root_type->m_Size && !short_root_ok)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "payload shorter than its root type", payload_size);
    if (root_type->m_Flags & TDF_TYPE_FLAG_SIMPLE)
    {
        // A value without references has nothing to chain; relocation would follow whatever chain there is.
        if (chained && chain_head != 0)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "relocation chain in a value without references", chain_head);
        return E_TDF_ERROR_OK;
    }

    const u64 units = u64(payload_size) / 8 + 3;
    m_Words = (units + 63) / 64;
    AllocatorFree(m_Context->m_Allocator, m_Bits);
    m_Bits = (u64*)AllocatorAlloc(m_Context->m_Allocator, m_Words * 3 * sizeof(u64), 16);
    if (!m_Bits)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    memset(m_Bits, 0, m_Words * 3 * sizeof(u64));
    m_Overwritten = m_Bits;
    m_Protected = m_Bits + m_Words;
    m_PackedBits = m_Bits + 2 * m_Words;
    m_HasString = false;
    m_MaxStringTarget = 0;

    ETdfError err = E_TDF_ERROR_OK;
    if (chained)
        err = ReadChain(chain_head);
    if (err == E_TDF_ERROR_OK)
        err = Value(0, root_type, 0);
    while (err == E_TDF_ERROR_OK && m_Work.GetSize() > 0)
    {
        SWork work = m_Work[m_Work.GetSize() - 1];
        m_Work.PopBack();
        const u32 stride = IsReferenceKind(work.m_Type->m_TdfType) ? work.m_Type->m_Size : TdfTypeGetStride(work.m_Type);
        for (u32 i = 0; i < work.m_Count && err == E_TDF_ERROR_OK; ++i)
            err = Value(work.m_Target + i * stride, work.m_Type, 0);
    }
    if (err != E_TDF_ERROR_OK)
        return err;

    if (!chained)
        for (u64 w = 0; w < m_Words; ++w)
            if (m_Protected[w] & (m_Overwritten[w] | m_PackedBits[w]))
                return Fail(E_TDF_ERROR_OUT_OF_RANGE, "a reference overlaps an array header", u32(w * 64 * 8));
    if (m_HasString)
    {
        // Some zero byte at or after the last string start must survive relocation.
        u64 i = payload_size;
        bool found = false;
        while (i-- > m_MaxStringTarget)
        {
            if (payload[i] == 0 && !TestBit(m_Overwritten, i / 8) && !TestBit(m_PackedBits, i / 8))
            {
                found = true;
                break;
            }
        }
        if (!found)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "string not terminated inside the payload", m_MaxStringTarget);
    }
    return E_TDF_ERROR_OK;
}

void CTdfValidator::RelocateListed(u8* destination) const
{
    for (const SPacked& packed : m_Packed)
    {
        u8* base = destination + packed.m_Offset;
        for (u32 i = packed.m_Count; i-- > 0;)
        {
            const u32 o = TdfLoad32(base + 4 * i);
            u64 value = o == 0 ? 0 : u64(uintptr_t(destination + (o == 1 ? 0 : o)));
            TdfStore64(base + 8 * i, value);
        }
    }
    for (u32 offset : m_Slots)
    {
        const u32 o = TdfLoad32(destination + offset);
        TdfStore64(destination + offset, u64(uintptr_t(destination + (o == 1 ? 0 : o))));
    }
}

ETdfError TdfValidatePayload(const STdfContext* context, const u8* payload, u32 payload_size, bool chained,
                             u32 chain_head, const STdfType* root_type)
{
    CTdfValidator validator(context);
    return validator.Run(payload, payload_size, chained, chain_head, root_type, !chained, true);
}
