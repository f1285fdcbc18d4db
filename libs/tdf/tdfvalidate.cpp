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

/// True when a value of the type may start at that payload offset: payloads are read into blocks aligned
/// to 16 bytes, so a value whose offset keeps its type's alignment (up to 16) is aligned in memory too.
inline bool AlignedFor(const STdfType* type, u32 offset)
{
    const u32 align = type->m_Align < 16 ? type->m_Align : 16;
    return align <= 1 || offset % align == 0;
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
    m_Packed.m_Allocator = context->m_Allocator;
    m_Plans.m_Allocator = context->m_Allocator;
    m_Steps.m_Allocator = context->m_Allocator;
}

CTdfValidator::~CTdfValidator()
{
    AllocatorFree(m_Context->m_Allocator, m_Bits);
    AllocatorFree(m_Context->m_Allocator, m_Memo);
    m_Work.Free();
    m_Packed.Free();
    m_Plans.Free();
    m_Steps.Free();
}

ETdfError CTdfValidator::Fail(ETdfError error, [[maybe_unused]] const char* what, [[maybe_unused]] u32 offset)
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

ETdfError CTdfValidator::Charge(u64 values, u64 visits_each, u32 offset)
{
    // Type libraries bound the values inside one value to 16 per byte of it, and values of the payload do
    // not overlap without end (repeats are walked once): a check makes at most that many calls per payload
    // byte. Anything more is refused before the walk starts, whatever type records came with the file.
    const u64 budget = 16 * u64(m_Size) + 1024;
    if (visits_each != 0 && values > (budget - m_Visits) / visits_each)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "values that overlap many times over", offset);
    m_Visits += values * visits_each;
    return E_TDF_ERROR_OK;
}

ETdfError CTdfValidator::Push(u32 target, const STdfType* type, u32 count)
{
    if (!MemoInsert(target, type->m_TypeHash, count))
        return m_OutOfMemory ? E_TDF_ERROR_OUT_OF_MEMORY : E_TDF_ERROR_OK;
    // Each value walked takes at least a byte of its own unless values are shared, and shared ones are
    // walked once: more values than payload bytes is data made to multiply the walk (arrays of one block
    // under many counts), refused before any of it is walked.
    m_Walked += count;
    if (m_Walked > m_Size)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "more values to check than the payload has bytes", target);
    if (!m_Work.Append(SWork{target, count, type}))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    return E_TDF_ERROR_OK;
}

inline __attribute__((always_inline)) ETdfError CTdfValidator::Slot(u32 offset, const SStep& step)
{
    if (__builtin_expect(offset % 8 != 0, 0))
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "misaligned reference", offset);
    const u8* p = m_Payload + offset;
    const u32 o = TdfLoad32(p);
    const u32 kind = step.m_RefKind;
    const u64 unit = offset / 8;
    u32 third = 0;
    if (kind == TDF_TYPE_ARRAY || kind == TDF_TYPE_DEFERRED_POINTER)
    {
        third = TdfLoad32(p + 8);
        SetBit(m_Protected, unit + 1); // the count or type hash must survive relocation
    }
    if (o == 0)
    {
        if (TdfLoad32(p + 4) != 0)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "null reference with a non-zero upper half", offset);
        if (kind == TDF_TYPE_ARRAY && third != 0)
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "array without data has elements", offset);
        return E_TDF_ERROR_OK;
    }
    if (!m_Chained && TestBit(m_PackedBits, unit))
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "reference overlaps an inline array", offset);
    SetBit(m_Overwritten, unit);
    const u32 target = o == 1 ? 0 : o;
    if (__builtin_expect(target >= m_Size, 0))
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "reference beyond the payload", offset);
    switch (kind)
    {
    case TDF_TYPE_STRING:
        if (target > m_MaxStringTarget)
            m_MaxStringTarget = target;
        m_HasString = true;
        return E_TDF_ERROR_OK;
    case TDF_TYPE_POINTER:
        if (!TdfRangeInside(target, step.m_TargetSize, m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "pointed value beyond the payload", offset);
        if (!AlignedFor(step.m_Target, target))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "misaligned pointed value", offset);
        return step.m_TargetSimple || step.m_TargetSize == 0 ? E_TDF_ERROR_OK : Push(target, step.m_Target, 1);
    case TDF_TYPE_DEFERRED_POINTER:
    {
        const STdfType* sub = TdfContextFindType(m_Context, third);
        if (!sub)
        {
            VD_LOG_WARNING(TDF_CHANNEL, "Unable to find type 0x%X(%d) for pointer to deferred type", third, third);
            return E_TDF_ERROR_TYPE_NOT_FOUND;
        }
        if (!TdfRangeInside(target, sub->m_Size, m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "pointed value beyond the payload", offset);
        if (!AlignedFor(sub, target))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "misaligned pointed value", offset);
        return (sub->m_Flags & TDF_TYPE_FLAG_SIMPLE) || sub->m_Size == 0 ? E_TDF_ERROR_OK : Push(target, sub, 1);
    }
    default: // array
        if (third == 0)
            return E_TDF_ERROR_OK;
        // Elements of a zero-size type hold no reference and take no bytes: only their count is checked.
        if (!TdfElementCountBacked(step.m_TargetSize, third))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "array of more zero-size elements than allowed", offset);
        if (step.m_TargetSize == 0)
            return E_TDF_ERROR_OK;
        if (!TdfRangeInside(target, u64(third) * step.m_TargetSize, m_Size))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "array elements beyond the payload", offset);
        if (!AlignedFor(step.m_Target, target))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "misaligned array elements", offset);
        return step.m_TargetSimple ? E_TDF_ERROR_OK : Push(target, step.m_Target, third);
    }
}

namespace
{
enum : u32
{
    STEP_REFERENCE,
    STEP_NESTED,
    STEP_PACKED,
};
} // namespace

ETdfError CTdfValidator::AddStep(const SStep& step)
{
    return m_Steps.Append(step) ? E_TDF_ERROR_OK : E_TDF_ERROR_OUT_OF_MEMORY;
}

ETdfError CTdfValidator::PlanFor(const STdfType* type, u32 depth, u32* out_plan)
{
    if (m_LastPlan < m_Plans.GetSize() && m_Plans[m_LastPlan].m_Type == type &&
        m_Plans[m_LastPlan].m_Count != 0xFFFFFFFF)
    {
        *out_plan = m_LastPlan;
        return E_TDF_ERROR_OK;
    }
    for (u32 i = 0; i < m_Plans.GetSize(); ++i)
        if (m_Plans[i].m_Type == type)
        {
            *out_plan = m_LastPlan = i;
            return m_Plans[i].m_Count == 0xFFFFFFFF ? Fail(E_TDF_ERROR_OUT_OF_RANGE, "type that contains itself", 0)
                                                    : E_TDF_ERROR_OK;
        }
    if (depth >= MAX_VALUE_DEPTH)
        return Fail(E_TDF_ERROR_OUT_OF_RANGE, "types nested too deeply", 0);
    // Steps of nested values are made first, so that this plan's steps stay contiguous.
    TTdfArray<SStep> steps;
    steps.m_Allocator = m_Context->m_Allocator;
    const u32 index = u32(m_Plans.GetSize());
    if (!m_Plans.Append(SPlan{type, 0, 0xFFFFFFFF, 0}))
        return E_TDF_ERROR_OUT_OF_MEMORY;
    ETdfError err = E_TDF_ERROR_OK;
    auto reference_step = [&](u32 offset, const STdfType* t) {
        const STdfType* target = nullptr;
        if (t->m_TdfType == TDF_TYPE_POINTER || t->m_TdfType == TDF_TYPE_ARRAY)
        {
            target = TdfContextFindType(m_Context, t->m_SubTypeHash);
            if (!target)
                return Fail(E_TDF_ERROR_TYPE_NOT_FOUND, "reference to an unknown type", offset);
        }
        SStep step{STEP_REFERENCE, offset, t, target, 0, 0, 0, 0, false, t->m_TdfType};
        if (target)
        {
            step.m_TargetSize = t->m_TdfType == TDF_TYPE_ARRAY ? TdfTypeGetStride(target) : target->m_Size;
            step.m_TargetSimple = (target->m_Flags & TDF_TYPE_FLAG_SIMPLE) != 0;
        }
        return steps.Append(step) ? E_TDF_ERROR_OK : E_TDF_ERROR_OUT_OF_MEMORY;
    };
    auto value_step = [&](u32 offset, const STdfType* t, u32 count, u32 stride) {
        // A zero-size value holds no reference whatever its type says.
        if ((t->m_Flags & TDF_TYPE_FLAG_SIMPLE) || t->m_Size == 0)
            return E_TDF_ERROR_OK;
        if (IsReferenceKind(t->m_TdfType))
        {
            for (u32 i = 0; i < count; ++i)
                if (ETdfError e = reference_step(offset + i * stride, t); e != E_TDF_ERROR_OK)
                    return e;
            return E_TDF_ERROR_OK;
        }
        if (t->m_TdfType != TDF_TYPE_STRUCT && t->m_TdfType != TDF_TYPE_INLINE_ARRAY)
            return E_TDF_ERROR_OK;
        u32 nested = 0;
        if (ETdfError e = PlanFor(t, depth + 1, &nested); e != E_TDF_ERROR_OK)
            return e;
        return steps.Append(SStep{STEP_NESTED, offset, t, nullptr, nested, count, stride, 0, false, 0})
                   ? E_TDF_ERROR_OK
                   : E_TDF_ERROR_OUT_OF_MEMORY;
    };
    switch (type->m_TdfType)
    {
    case TDF_TYPE_STRUCT:
    {
        const STdfMember* members = TdfTypeGetMembers(type);
        for (u32 k = 0; k < type->m_MemberCount && err == E_TDF_ERROR_OK; ++k)
        {
            if (members[k].m_BitOffset != 0)
                continue;
            const STdfType* mt = TdfContextFindType(m_Context, members[k].m_TypeHash);
            err = mt ? value_step(members[k].m_Offset, mt, 1, 0)
                     : Fail(E_TDF_ERROR_TYPE_NOT_FOUND, "member of an unknown type", members[k].m_Offset);
        }
        break;
    }
    case TDF_TYPE_INLINE_ARRAY:
    {
        const STdfType* et = TdfContextFindType(m_Context, type->m_SubTypeHash);
        if (!et)
            err = Fail(E_TDF_ERROR_TYPE_NOT_FOUND, "inline array of an unknown type", 0);
        else if ((et->m_TdfType == TDF_TYPE_POINTER || et->m_TdfType == TDF_TYPE_STRING) && m_PackedInlineArrays)
            err = steps.Append(SStep{STEP_PACKED, 0, et, nullptr, 0, type->m_ElementCount, 8, 0, false, 0})
                      ? E_TDF_ERROR_OK
                      : E_TDF_ERROR_OUT_OF_MEMORY;
        else
            err = value_step(0, et, type->m_ElementCount, TdfTypeGetElementStride(et));
        break;
    }
    default:
        if (IsReferenceKind(type->m_TdfType))
            err = reference_step(0, type);
        break;
    }
    if (err == E_TDF_ERROR_OK)
    {
        const u32 first = u32(m_Steps.GetSize());
        for (const SStep& step : steps)
            if ((err = AddStep(step)) != E_TDF_ERROR_OK)
                break;
        // Saturates far below u64 overflow: any count above the budget is refused alike.
        constexpr u64 MANY = u64(1) << 40;
        u64 visits = 1;
        for (const SStep& step : steps)
        {
            const u64 nested = step.m_Kind == STEP_NESTED ? m_Plans[step.m_Plan].m_Visits : 1;
            const u64 each = nested ? nested : 1;
            const u64 count = step.m_Kind == STEP_REFERENCE ? 1 : step.m_Count;
            visits += count < MANY / each ? count * each : MANY;
            visits = visits < MANY ? visits : MANY;
        }
        m_Plans[index].m_First = first;
        m_Plans[index].m_Count = u32(steps.GetSize());
        m_Plans[index].m_Visits = visits;
    }
    steps.Free();
    *out_plan = m_LastPlan = index;
    return err;
}

ETdfError CTdfValidator::RunPlan(u32 offset, u32 plan_index)
{
    const SPlan plan = m_Plans[plan_index];
    for (u32 s = 0; s < plan.m_Count; ++s)
    {
        const SStep& step = m_Steps.m_Begin[plan.m_First + s];
        ETdfError err = E_TDF_ERROR_OK;
        switch (step.m_Kind)
        {
        case STEP_REFERENCE:
            err = Slot(offset + step.m_Offset, step);
            break;
        case STEP_NESTED:
            for (u32 i = 0; i < step.m_Count && err == E_TDF_ERROR_OK; ++i)
                err = RunPlan(offset + step.m_Offset + i * step.m_Stride, step.m_Plan);
            break;
        default:
            err = PackedArray(offset + step.m_Offset, step.m_Type, step.m_Count);
            break;
        }
        if (err != E_TDF_ERROR_OK)
            return err;
    }
    return E_TDF_ERROR_OK;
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
        if (!AlignedFor(sub, target))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "misaligned pointed value", offset + 4 * i);
        if (!(sub->m_Flags & TDF_TYPE_FLAG_SIMPLE) && sub->m_Size != 0)
        {
            ETdfError err = Push(target, sub, 1);
            if (err != E_TDF_ERROR_OK)
                return err;
        }
    }
    return E_TDF_ERROR_OK;
}

bool TdfRootFitsPayload(const STdfType* root_type, u32 payload_size, bool root_may_be_short)
{
    // A root may end before its type's reserved zero word (an array or deferred pointer of 12 bytes).
    const bool short_root_ok = root_may_be_short &&
                               (root_type->m_TdfType == TDF_TYPE_ARRAY ||
                                root_type->m_TdfType == TDF_TYPE_DEFERRED_POINTER) &&
                               payload_size >= 12;
    return payload_size >= root_type->m_Size || short_root_ok;
}

ETdfError CTdfValidator::Run(const u8* payload, u32 payload_size, bool chained, u32 chain_head,
                             const STdfType* root_type, bool packed_inline_arrays, bool root_may_be_short)
{
    m_Payload = payload;
    m_Size = payload_size;
    m_Chained = chained;
    m_PackedInlineArrays = packed_inline_arrays;
    m_Packed.Clear();
    m_Overwritten = m_Protected = m_PackedBits = nullptr;
    m_Words = 0;
    m_Work.Clear();
    m_Plans.Clear();
    m_Steps.Clear();
    m_LastPlan = 0xFFFFFFFF;

    if (!TdfRootFitsPayload(root_type, payload_size, root_may_be_short))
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
    // Packed inline arrays of references exist only in files without a chain.
    const u64 maps = chained ? 2 : 3;
    m_Bits = (u64*)AllocatorAlloc(m_Context->m_Allocator, m_Words * maps * sizeof(u64), 16);
    if (!m_Bits)
        return E_TDF_ERROR_OUT_OF_MEMORY;
    memset(m_Bits, 0, m_Words * maps * sizeof(u64));
    m_Overwritten = m_Bits;
    m_Protected = m_Bits + m_Words;
    m_PackedBits = chained ? nullptr : m_Bits + 2 * m_Words;
    m_HasString = false;
    m_MaxStringTarget = 0;
    m_ChainHead = chain_head;
    m_Walked = 0;
    m_Visits = 0;

    ETdfError err = E_TDF_ERROR_OK;
    u32 plan = 0;
    if (err == E_TDF_ERROR_OK)
        err = PlanFor(root_type, 0, &plan);
    if (err == E_TDF_ERROR_OK)
        err = Charge(1, m_Plans[plan].m_Visits, 0);
    if (err == E_TDF_ERROR_OK)
        err = RunPlan(0, plan);
    while (err == E_TDF_ERROR_OK && m_Work.GetSize() > 0)
    {
        SWork work = m_Work[m_Work.GetSize() - 1];
        m_Work.PopBack();
        const u32 stride = TdfTypeGetElementStride(work.m_Type);
        err = PlanFor(work.m_Type, 0, &plan);
        if (err == E_TDF_ERROR_OK)
            err = Charge(work.m_Count, m_Plans[plan].m_Visits, work.m_Target);
        if (err != E_TDF_ERROR_OK)
            break;
        const SPlan& p = m_Plans[plan];
        const SStep* steps = m_Steps.m_Begin + p.m_First;
        bool flat = true;
        for (u32 k = 0; k < p.m_Count; ++k)
            flat = flat && steps[k].m_Kind == STEP_REFERENCE;
        if (flat)
        {
            // Elements made of references only (the common array of small records): no nested calls.
            const u64 end = u64(work.m_Target) + u64(work.m_Count) * stride;
            for (u32 i = 0; i < work.m_Count && err == E_TDF_ERROR_OK; ++i)
            {
                const u64 element = u64(work.m_Target) + u64(i) * stride;
                if (element + 1024 < end)
                    __builtin_prefetch(m_Payload + element + 1024);
                for (u32 k = 0; k < p.m_Count && err == E_TDF_ERROR_OK; ++k)
                    err = Slot(u32(element) + steps[k].m_Offset, steps[k]);
            }
            continue;
        }
        for (u32 i = 0; i < work.m_Count && err == E_TDF_ERROR_OK; ++i)
            err = RunPlan(work.m_Target + i * stride, plan);
    }
    if (err != E_TDF_ERROR_OK)
        return err;

    for (u64 w = 0; w < m_Words; ++w)
    {
        if (m_Protected[w] & (m_Overwritten[w] | (m_PackedBits ? m_PackedBits[w] : 0)))
            return Fail(E_TDF_ERROR_OUT_OF_RANGE, "a reference overlaps an array header", u32(w * 64 * 8));
    }
    // With a chain, the head must name the first reference; the links are checked while relocating.
    const u64 first = chained ? FirstSlot() : 0;
    if (chained && (first == ~u64(0) ? chain_head != 0 : u64(chain_head) != first + 4))
        return Fail(E_TDF_ERROR_OUT_OF_RANGE,
                    "relocation chain does not start at the first reference (data already read in place?)",
                    chain_head);
    if (m_HasString)
    {
        // Some zero byte at or after the last string start must survive relocation.
        u64 i = payload_size;
        bool found = false;
        while (i-- > m_MaxStringTarget)
        {
            if (payload[i] == 0 && !TestBit(m_Overwritten, i / 8) && !(m_PackedBits && TestBit(m_PackedBits, i / 8)))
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

u64 CTdfValidator::FirstSlot() const
{
    for (u64 w = 0; w < m_Words; ++w)
        if (m_Overwritten[w])
            return (w * 64 + u64(__builtin_ctzll(m_Overwritten[w]))) * 8;
    return ~u64(0);
}

namespace
{
/// Calls visit(slot) for every reached reference in ascending order until it returns false.
template <typename F>
bool ForEachSlot(const u64* bits, u64 words, F&& visit)
{
    for (u64 w = 0; w < words; ++w)
        for (u64 b = bits[w]; b; b &= b - 1)
            if (!visit((w * 64 + u64(__builtin_ctzll(b))) * 8))
                return false;
    return true;
}

inline void WritePointer(u8* destination, u64 slot)
{
    const u32 o = TdfLoad32(destination + slot);
    TdfStore64(destination + slot, u64(uintptr_t(destination + (o == 1 ? 0 : o))));
}
} // namespace

ETdfError CTdfValidator::Relocate(u8* destination) const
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
    if (!m_Overwritten)
        return E_TDF_ERROR_OK;
    if (!m_Chained)
    {
        ForEachSlot(m_Overwritten, m_Words, [&](u64 slot) {
            WritePointer(destination, slot);
            return true;
        });
        return E_TDF_ERROR_OK;
    }
    // Each link must name the next reached reference (the last link 0): the chain then lists exactly the
    // references the check reached. A slot is relocated only after its link has been read and checked.
    u64 previous = ~u64(0), failed_at = ~u64(0);
    const bool whole = ForEachSlot(m_Overwritten, m_Words, [&](u64 slot) {
        if (previous != ~u64(0))
        {
            if (TdfLoad32(destination + previous + 4) != slot - previous)
            {
                failed_at = previous;
                return false;
            }
            WritePointer(destination, previous);
        }
        previous = slot;
        return true;
    });
    if (whole && previous != ~u64(0))
    {
        if (TdfLoad32(destination + previous + 4) == 0)
        {
            WritePointer(destination, previous);
            return E_TDF_ERROR_OK;
        }
        failed_at = previous;
    }
    if (failed_at == ~u64(0))
        return E_TDF_ERROR_OK;
    // Put back what was relocated: each offset from its pointer, each link from the slot order.
    u64 earlier = ~u64(0);
    ForEachSlot(m_Overwritten, m_Words, [&](u64 slot) {
        if (earlier != ~u64(0))
        {
            const u64 pointer = TdfLoad64(destination + earlier);
            const u64 offset = pointer - u64(uintptr_t(destination));
            TdfStore32(destination + earlier, offset == 0 ? 1 : u32(offset));
            TdfStore32(destination + earlier + 4, u32(slot - earlier));
        }
        if (slot == failed_at)
            return false;
        earlier = slot;
        return true;
    });
    return Fail(E_TDF_ERROR_OUT_OF_RANGE, "relocation chain does not list exactly the references", u32(failed_at));
}

bool CTdfValidator::ChainListsReferences() const
{
    if (!m_Chained || !m_Overwritten)
        return true;
    u64 previous = ~u64(0);
    const bool ordered = ForEachSlot(m_Overwritten, m_Words, [&](u64 slot) {
        if (previous != ~u64(0) && TdfLoad32(m_Payload + previous + 4) != slot - previous)
            return false;
        previous = slot;
        return true;
    });
    return ordered && (previous == ~u64(0) || TdfLoad32(m_Payload + previous + 4) == 0);
}

ETdfError TdfValidatePayload(const STdfContext* context, const u8* payload, u32 payload_size, bool chained,
                             u32 chain_head, const STdfType* root_type)
{
    CTdfValidator validator(context);
    ETdfError err = validator.Run(payload, payload_size, chained, chain_head, root_type, !chained, true);
    if (err == E_TDF_ERROR_OK && !validator.ChainListsReferences())
        err = E_TDF_ERROR_OUT_OF_RANGE;
    return err;
}
