// Lookups, validation and copying of runtime property container blocks.
#include "engine/property/runtimecontainer.h"

#include "libs/corelibs/base/assert.h"

namespace
{
u32 AlignUp(u64 value, u32 alignment)
{
    return u32((value + alignment - 1) / alignment * alignment);
}

u32 BlockVersion(const u8* block)
{
    return RuntimeContainerReadU32(block + 4);
}

// Where a value of `type` keeps its data: byte count (from the data offset) and alignment. Types
// without out-of-line data give false. `available` bounds what may be read to find the size.
bool ValueDataLayout(const u8* data, u64 available, u32 type, u64* bytes, u32* alignment, bool* ok)
{
    *ok = true;
    *alignment = 4;
    switch (type)
    {
    case NVariant::T_VARIANT_STRING:
    {
        *alignment = 1;
        const void* zero = std::memchr(data, 0, available);
        *ok = zero != nullptr;
        *bytes = zero ? u64(static_cast<const u8*>(zero) - data) + 1 : 0;
        return true;
    }
    case NVariant::T_VARIANT_VEC2:
        *bytes = 8;
        return true;
    case NVariant::T_VARIANT_VEC3:
        *bytes = 12;
        return true;
    case NVariant::T_VARIANT_VEC4:
        *bytes = 16;
        return true;
    case NVariant::T_VARIANT_MAT4x4:
        *bytes = 64;
        return true;
    case NVariant::T_VARIANT_OBJECTID:
        *alignment = 2;
        *bytes = 8;
        return true;
    case NVariant::T_VARIANT_VEC_INTS:
    case NVariant::T_VARIANT_VEC_FLOATS:
    case NVariant::T_VARIANT_VEC_BYTES:
    case NVariant::T_VARIANT_VEC_EVENTS:
    {
        if (available < 4)
        {
            *ok = false;
            *bytes = 4;
            return true;
        }
        u64 element = type == NVariant::T_VARIANT_VEC_BYTES ? 1 : type == NVariant::T_VARIANT_VEC_EVENTS ? 8 : 4;
        *bytes = 4 + element * RuntimeContainerReadU32(data);
        return true;
    }
    default:
        return false;
    }
}
} // namespace

// Properties ------------------------------------------------------------------------------------------

bool SRuntimeContainerProperty::CheckType(u32 type) const
{
    return GetType() == type;
}

#define VD_RTPC_EXPECT(type_name)                                                                            \
    VD_ASSERT_TEXT(GetType() == type_name, "GetType() == " #type_name);                                      \
    if (!CheckType(type_name))

i32 SRuntimeContainerProperty::GetInt() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_INTEGER) return 0;
    return i32(GetValueField());
}

f32 SRuntimeContainerProperty::GetFloat() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_FLOAT) return 0.0f;
    u32 bits = GetValueField();
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

const char* SRuntimeContainerProperty::GetString() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_STRING) return nullptr;
    return reinterpret_cast<const char*>(m_Block + GetValueField());
}

const f32* SRuntimeContainerProperty::GetVec2() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_VEC2) return nullptr;
    return reinterpret_cast<const f32*>(m_Block + GetValueField());
}

const f32* SRuntimeContainerProperty::GetVec3() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_VEC3) return nullptr;
    return reinterpret_cast<const f32*>(m_Block + GetValueField());
}

const f32* SRuntimeContainerProperty::GetVec4() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_VEC4) return nullptr;
    return reinterpret_cast<const f32*>(m_Block + GetValueField());
}

bool SRuntimeContainerProperty::GetMatrix(CMatrix4f& matrix) const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_MAT4x4) return false;
    std::memcpy(matrix.m, m_Block + GetValueField(), 64);
    return true;
}

const f32* SRuntimeContainerProperty::GetMatrix() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_MAT4x4) return nullptr;
    return reinterpret_cast<const f32*>(m_Block + GetValueField());
}

const SObjectID* SRuntimeContainerProperty::GetObjectID() const
{
    using enum NVariant::EType;
    VD_RTPC_EXPECT(T_VARIANT_OBJECTID) return nullptr;
    return reinterpret_cast<const SObjectID*>(m_Block + GetValueField());
}

u32 SRuntimeContainerProperty::GetArray(u32 type, const u8** first) const
{
    *first = nullptr;
    if (!CheckType(type))
        return 0;
    const u8* data = m_Block + GetValueField();
    *first = data + 4;
    return RuntimeContainerReadU32(data);
}

u32 SRuntimeContainerProperty::GetInts(const i32** first) const
{
    using enum NVariant::EType;
    VD_ASSERT(GetType() == T_VARIANT_VEC_INTS);
    const u8* data;
    u32 count = GetArray(T_VARIANT_VEC_INTS, &data);
    *first = reinterpret_cast<const i32*>(data);
    return count;
}

u32 SRuntimeContainerProperty::GetFloats(const f32** first) const
{
    using enum NVariant::EType;
    VD_ASSERT(GetType() == T_VARIANT_VEC_FLOATS);
    const u8* data;
    u32 count = GetArray(T_VARIANT_VEC_FLOATS, &data);
    *first = reinterpret_cast<const f32*>(data);
    return count;
}

u32 SRuntimeContainerProperty::GetBytes(const u8** first) const
{
    using enum NVariant::EType;
    VD_ASSERT(GetType() == T_VARIANT_VEC_BYTES);
    return GetArray(T_VARIANT_VEC_BYTES, first);
}

u32 SRuntimeContainerProperty::GetEvents(const SVariantEventId** first) const
{
    using enum NVariant::EType;
    VD_ASSERT(GetType() == T_VARIANT_VEC_EVENTS);
    const u8* data;
    u32 count = GetArray(T_VARIANT_VEC_EVENTS, &data);
    *first = reinterpret_cast<const SVariantEventId*>(data);
    return count;
}

void SRuntimeContainerProperty::GetInts(std::vector<i32>& values) const
{
    const i32* first;
    u32 count = GetInts(&first);
    values.assign(first, first + count);
}

void SRuntimeContainerProperty::GetFloats(std::vector<f32>& values) const
{
    const f32* first;
    u32 count = GetFloats(&first);
    values.assign(first, first + count);
}

void SRuntimeContainerProperty::GetBytes(std::vector<u8>& values) const
{
    const u8* first;
    u32 count = GetBytes(&first);
    values.assign(first, first + count);
}

void SRuntimeContainerProperty::GetEvents(std::vector<SVariantEventId>& values) const
{
    const SVariantEventId* first;
    u32 count = GetEvents(&first);
    values.assign(first, first + count);
}

// Instances -------------------------------------------------------------------------------------------

SRuntimeContainerInstance SRuntimeContainerInstance::Root(const void* block)
{
    const u8* bytes = static_cast<const u8*>(block);
    return {bytes, bytes ? bytes + RUNTIME_CONTAINER_FILE_HEADER_SIZE : nullptr};
}

bool SRuntimeContainerInstance::IsHashed() const
{
    return m_Block && BlockVersion(m_Block) == RUNTIME_CONTAINER_HASHED;
}

u32 SRuntimeContainerInstance::GetChildTableOffset() const
{
    return AlignUp(u64(GetDataOffset()) + u64(GetPropertySlotCount()) * RUNTIME_CONTAINER_PROPERTY_SIZE, 4);
}

const u8* SRuntimeContainerInstance::GetChildTable() const
{
    if (!m_Header || GetChildCount() == 0)
        return nullptr;
    return m_Block + GetChildTableOffset();
}

u32 SRuntimeContainerInstance::GetPropertyCount() const
{
    if (!m_Header)
        return 0;
    if (!IsHashed())
        return GetPropertySlotCount();
    u64 offset = u64(GetChildTableOffset()) + u64(GetChildCount()) * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE;
    return RuntimeContainerReadU32(m_Block + offset);
}

SRuntimeContainerProperty SRuntimeContainerInstance::FindProperty(u32 name_hash) const
{
    const u32 count = GetPropertySlotCount();
    if (count == 0)
        return {m_Block, nullptr, 0};
    const u8* table = m_Block + GetDataOffset();

    if (BlockVersion(m_Block) == RUNTIME_CONTAINER_HASHED)
    {
        // Open addressing: start at (hash >> 16) mod M and probe at most four slots, wrapping at the count.
        u32 slot = 0;
        if (count >= 260)
            slot = (name_hash >> 16) % count;
        else if (count >= 4)
            slot = (name_hash >> 16) % (count & ~3u);
        for (u32 probe = 0; probe < 4; ++probe)
        {
            const u8* entry = table + slot * RUNTIME_CONTAINER_PROPERTY_SIZE;
            u32 hash = RuntimeContainerReadU32(entry);
            if (hash == name_hash)
                return {m_Block, entry, 1};
            if (hash == 0)
                break;
            if (++slot == count)
                slot = 0;
        }
        return {m_Block, nullptr, 0};
    }

    // Bisection without branches on the data: halve the range, keeping the half that holds the first
    // entry not below the hash.
    const u8* base = table;
    u32 n = count;
    while (n > 1)
    {
        u32 half = n / 2;
        const u8* probe = base + half * RUNTIME_CONTAINER_PROPERTY_SIZE;
        base = RuntimeContainerReadU32(probe) < name_hash ? probe : base;
        n -= half;
    }
    if (RuntimeContainerReadU32(base) < name_hash)
        base += RUNTIME_CONTAINER_PROPERTY_SIZE;
    if (base < table + count * RUNTIME_CONTAINER_PROPERTY_SIZE && RuntimeContainerReadU32(base) == name_hash)
        return {m_Block, base, 0};
    return {m_Block, nullptr, 0};
}

SRuntimeContainerInstance SRuntimeContainerInstance::GetChild(u32 index) const
{
    const u8* table = GetChildTable();
    if (!table || index >= GetChildCount())
        return {m_Block, nullptr};
    return {m_Block, table + index * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE};
}

SRuntimeContainerInstance SRuntimeContainerInstance::FindChild(u32 name_hash) const
{
    const u8* table = GetChildTable();
    u32 lo = 0;
    u32 hi = table ? GetChildCount() : 0;
    while (lo < hi)
    {
        u32 mid = lo + (hi - lo) / 2;
        if (RuntimeContainerReadU32(table + mid * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE) < name_hash)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (table && lo < GetChildCount())
    {
        const u8* header = table + lo * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE;
        if (RuntimeContainerReadU32(header) == name_hash)
            return {m_Block, header};
    }
    return {m_Block, nullptr};
}

bool SRuntimeContainerInstance::FindChildByIntProperty(u32 property_hash, i32 value,
                                                       SRuntimeContainerInstance* child) const
{
    for (u32 i = 0, count = GetChildCount(); i < count; ++i)
    {
        SRuntimeContainerInstance candidate = GetChild(i);
        SRuntimeContainerProperty property = candidate.FindProperty(property_hash);
        i32 found = property.GetType() == NVariant::T_VARIANT_INTEGER ? property.GetInt() : 0;
        if (found == value)
        {
            *child = candidate;
            return true;
        }
    }
    return false;
}

bool IsHashedLayout(const void* block)
{
    return BlockVersion(static_cast<const u8*>(block)) == RUNTIME_CONTAINER_HASHED;
}

bool IsRuntimeContainer(const void* block)
{
    return RuntimeContainerReadU32(static_cast<const u8*>(block)) == RUNTIME_CONTAINER_MAGIC;
}

const u8* FindPropertyInterpolated(const u8* first, const u8* end, u32 name_hash)
{
    while (first < end)
    {
        u32 first_hash = RuntimeContainerReadU32(first);
        u64 count = u64(end - first) / RUNTIME_CONTAINER_PROPERTY_SIZE;
        u32 last_hash = RuntimeContainerReadU32(first + (count - 1) * RUNTIME_CONTAINER_PROPERTY_SIZE);
        if (!(first_hash < name_hash) || first_hash == last_hash)
            break;
        u64 step = u64(name_hash - first_hash) * (count - 1) / u64(last_hash - first_hash);
        if (step >= count)
            return end;
        const u8* probe = first + step * RUNTIME_CONTAINER_PROPERTY_SIZE;
        u32 probe_hash = RuntimeContainerReadU32(probe);
        if (probe_hash == name_hash)
            return probe;
        if (probe_hash < name_hash)
            first = probe + RUNTIME_CONTAINER_PROPERTY_SIZE;
        else
            end = probe;
    }
    return first;
}

// Validation ------------------------------------------------------------------------------------------

const char* RuntimeContainerCheckName(i32 check)
{
    switch (check)
    {
#define VD_RUNTIME_CONTAINER_CHECK_NAME(name, value)                                                         \
    case value:                                                                                              \
        return #name;
        VD_RUNTIME_CONTAINER_CHECK_LIST(VD_RUNTIME_CONTAINER_CHECK_NAME)
#undef VD_RUNTIME_CONTAINER_CHECK_NAME
    }
    return "Unknown runtime container check";
}

namespace
{
struct SValidation
{
    const u8* m_Block;
    u64 m_Size;
    u32 m_Version;
    u64 m_InstancesLeft;
};

bool Inside(const SValidation& v, u64 offset, u64 bytes)
{
    return offset <= v.m_Size && bytes <= v.m_Size - offset;
}

ERuntimeContainerCheck ValidateInstance(SValidation& v, const u8* header, u32 depth)
{
    if (depth > RUNTIME_CONTAINER_MAX_DEPTH)
        return E_RUNTIME_CONTAINER_TOO_DEEP;
    // A real tree holds each instance header once, so more visits than headers fit means shared data.
    if (v.m_InstancesLeft == 0)
        return E_RUNTIME_CONTAINER_TOO_MANY_INSTANCES;
    --v.m_InstancesLeft;

    SRuntimeContainerInstance instance{v.m_Block, header};
    u64 data = instance.GetDataOffset();
    u64 slots = instance.GetPropertySlotCount();
    u64 children = instance.GetChildCount();
    if (!Inside(v, data, slots * RUNTIME_CONTAINER_PROPERTY_SIZE))
        return E_RUNTIME_CONTAINER_OUT_OF_BOUNDS;
    u64 child_table = AlignUp(data + slots * RUNTIME_CONTAINER_PROPERTY_SIZE, 4);
    u64 tables_end = child_table + children * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE;
    if (v.m_Version == RUNTIME_CONTAINER_HASHED)
        tables_end += 4;
    if (!Inside(v, 0, tables_end))
        return E_RUNTIME_CONTAINER_OUT_OF_BOUNDS;

    const u8* entry = v.m_Block + data;
    for (u64 i = 0; i < slots; ++i, entry += RUNTIME_CONTAINER_PROPERTY_SIZE)
    {
        u32 type = entry[8];
        if (type >= NVariant::T_VARIANT_COUNT)
            return E_RUNTIME_CONTAINER_BAD_TYPE;
        u64 offset = RuntimeContainerReadU32(entry + 4);
        if (offset > v.m_Size)
            offset = v.m_Size;
        u64 bytes = 0;
        u32 alignment = 1;
        bool ok = true;
        bool out_of_line = ValueDataLayout(v.m_Block + offset, v.m_Size - offset, type, &bytes, &alignment, &ok);
        if (!out_of_line)
            continue;
        if (RuntimeContainerReadU32(entry + 4) > v.m_Size)
            return E_RUNTIME_CONTAINER_OUT_OF_BOUNDS;
        if (type == NVariant::T_VARIANT_STRING && !ok)
            return E_RUNTIME_CONTAINER_UNTERMINATED_STRING;
        if (offset % alignment != 0)
            return E_RUNTIME_CONTAINER_MISALIGNED;
        if (!ok || !Inside(v, offset, bytes))
            return E_RUNTIME_CONTAINER_OUT_OF_BOUNDS;
    }

    for (u64 i = 0; i < children; ++i)
    {
        ERuntimeContainerCheck check =
            ValidateInstance(v, v.m_Block + child_table + i * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE, depth + 1);
        if (check != E_RUNTIME_CONTAINER_VALID)
            return check;
    }
    return E_RUNTIME_CONTAINER_VALID;
}
} // namespace

ERuntimeContainerCheck RuntimeContainerValidate(const void* block, u64 size)
{
    const u8* bytes = static_cast<const u8*>(block);
    if (!bytes || size < RUNTIME_CONTAINER_FILE_HEADER_SIZE + RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE)
        return E_RUNTIME_CONTAINER_TOO_SMALL;
    if (reinterpret_cast<uintptr_t>(bytes) % 4 != 0)
        return E_RUNTIME_CONTAINER_MISALIGNED;
    if (!IsRuntimeContainer(bytes))
        return E_RUNTIME_CONTAINER_BAD_MAGIC;
    u32 version = BlockVersion(bytes);
    if (version != RUNTIME_CONTAINER_SORTED && version != RUNTIME_CONTAINER_HASHED)
        return E_RUNTIME_CONTAINER_BAD_VERSION;
    SValidation v{bytes, size, version, size / RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE};
    return ValidateInstance(v, bytes + RUNTIME_CONTAINER_FILE_HEADER_SIZE, 0);
}

// Copy ------------------------------------------------------------------------------------------------

namespace
{
void Append(std::vector<u8>& target, const void* data, u64 bytes)
{
    const u8* p = static_cast<const u8*>(data);
    target.insert(target.end(), p, p + bytes);
}

void PadTo(std::vector<u8>& target, u32 alignment)
{
    target.resize(AlignUp(target.size(), alignment), 0);
}

void WriteU32At(std::vector<u8>& target, u64 position, u32 value)
{
    std::memcpy(target.data() + position, &value, 4);
}

void WriteInstanceData(std::vector<u8>& target, const SRuntimeContainerInstance& source, u64 header_position)
{
    const u32 slots = source.GetPropertySlotCount();
    const u32 children = source.GetChildCount();
    WriteU32At(target, header_position + 4, u32(target.size()));

    const u64 properties = target.size();
    Append(target, source.GetPropertyTable(), u64(slots) * RUNTIME_CONTAINER_PROPERTY_SIZE);
    PadTo(target, 4);
    const u64 child_table = target.size();
    if (children > 0)
        Append(target, source.GetChildTable(), u64(children) * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE);
    if (source.IsHashed())
    {
        u32 present = source.GetPropertyCount();
        Append(target, &present, 4);
    }

    const u8* entry = source.GetPropertyTable();
    for (u32 i = 0; i < slots; ++i, entry += RUNTIME_CONTAINER_PROPERTY_SIZE)
    {
        u32 type = entry[8];
        if (type >= NVariant::T_VARIANT_COUNT)
        {
            VD_ASSERT_MSG(false, "Add code to handle new variant types here.");
            continue;
        }
        const u8* data = source.m_Block + RuntimeContainerReadU32(entry + 4);
        u64 bytes = 0;
        u32 alignment = 1;
        bool ok = true;
        if (!ValueDataLayout(data, ~u64(0) >> 1, type, &bytes, &alignment, &ok))
            continue;
        PadTo(target, alignment);
        WriteU32At(target, properties + u64(i) * RUNTIME_CONTAINER_PROPERTY_SIZE + 4, u32(target.size()));
        Append(target, data, bytes);
    }

    for (u32 i = 0; i < children; ++i)
    {
        PadTo(target, 4);
        WriteInstanceData(target, source.GetChild(i), child_table + u64(i) * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE);
    }
}
} // namespace

bool WriteRuntimeContainer(std::vector<u8>& target, const SRuntimeContainerInstance& source)
{
    u32 header[2] = {RUNTIME_CONTAINER_MAGIC, source.IsHashed() ? RUNTIME_CONTAINER_HASHED : RUNTIME_CONTAINER_SORTED};
    Append(target, header, sizeof(header));
    const u64 root = target.size();
    u8 root_header[RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE] = {};
    if (source.m_Header)
        std::memcpy(root_header, source.m_Header, sizeof(root_header));
    Append(target, root_header, sizeof(root_header));
    if (source.m_Header)
        WriteInstanceData(target, source, root);
    else
        WriteU32At(target, root + 4, u32(target.size()));
    return true;
}
