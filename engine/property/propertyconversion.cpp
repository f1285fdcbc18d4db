// Property containers to runtime blocks and back.
#include "engine/property/propertyconversion.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "libs/corelibs/base/log.h"

namespace
{
void Pad(std::vector<u8>& out, u32 alignment)
{
    out.resize((out.size() + alignment - 1) / alignment * alignment, 0);
}

void PutAt(std::vector<u8>& out, size_t at, const void* data, size_t bytes)
{
    std::memcpy(out.data() + at, data, bytes);
}

void Append(std::vector<u8>& out, const void* data, size_t bytes)
{
    const u8* p = static_cast<const u8*>(data);
    out.insert(out.end(), p, p + bytes);
}

template <class T>
void AppendVector(std::vector<u8>& out, const std::vector<T>& values)
{
    u32 count = u32(values.size());
    Append(out, &count, 4);
    if (!values.empty())
        Append(out, values.data(), values.size() * sizeof(T));
}

// Appends the value's data (if any) and gives the value field of its entry.
bool ValueField(std::vector<u8>& out, const NVariant& value, [[maybe_unused]] const char* debug_name, u32* field)
{
    *field = 0;
    switch (value.GetType())
    {
    case NVariant::T_VARIANT_UNASSIGNED:
        return true;
    case NVariant::T_VARIANT_INTEGER:
        *field = u32(value.Get<i32>());
        return true;
    case NVariant::T_VARIANT_FLOAT:
    {
        f32 f = value.Get<f32>();
        std::memcpy(field, &f, 4);
        return true;
    }
    case NVariant::T_VARIANT_STRING:
    {
        const std::string& text = value.Get<std::string>();
        *field = u32(out.size());
        Append(out, text.c_str(), text.size() + 1);
        return true;
    }
    case NVariant::T_VARIANT_VEC2:
    {
        Pad(out, 4);
        *field = u32(out.size());
        CVector2f v = value.Get<CVector2f>();
        f32 floats[2] = {v.x, v.y};
        Append(out, floats, sizeof(floats));
        return true;
    }
    case NVariant::T_VARIANT_VEC3:
    {
        Pad(out, 4);
        *field = u32(out.size());
        const CVector3f& v = value.Get<CVector3f>();
        f32 floats[3] = {v.x, v.y, v.z};
        Append(out, floats, sizeof(floats));
        return true;
    }
    case NVariant::T_VARIANT_VEC4:
    {
        Pad(out, 4);
        *field = u32(out.size());
        const CVector4f& v = value.Get<CVector4f>();
        f32 floats[4] = {v.x, v.y, v.z, v.w};
        Append(out, floats, sizeof(floats));
        return true;
    }
    case NVariant::T_VARIANT_MAT4x4:
        Pad(out, 4);
        *field = u32(out.size());
        Append(out, value.Get<CMatrix4f>().m, 64);
        return true;
    case NVariant::T_VARIANT_VEC_INTS:
        Pad(out, 4);
        *field = u32(out.size());
        AppendVector(out, value.Get<std::vector<i32>>());
        return true;
    case NVariant::T_VARIANT_VEC_FLOATS:
        Pad(out, 4);
        *field = u32(out.size());
        AppendVector(out, value.Get<std::vector<f32>>());
        return true;
    case NVariant::T_VARIANT_VEC_BYTES:
        Pad(out, 4);
        *field = u32(out.size());
        AppendVector(out, value.Get<std::vector<u8>>());
        return true;
    case NVariant::T_VARIANT_OBJECTID:
        Pad(out, 2);
        *field = u32(out.size());
        Append(out, value.Get<SObjectID>().m_Words, 8);
        return true;
    case NVariant::T_VARIANT_VEC_EVENTS:
        Pad(out, 4);
        *field = u32(out.size());
        AppendVector(out, value.Get<std::vector<SVariantEventId>>());
        return true;
    case NVariant::T_VARIANT__DO_NOT_USE_1:
    case NVariant::T_VARIANT__DO_NOT_USE_2:
        VD_LOG_ERROR("ULVCORE", "Error: PropertyContainer %s contains variant of type %s. Unable to convert\n",
                     debug_name, NVariant::GetTypeName(value.GetType()));
        return false;
    default:
        VD_LOG_ERROR("ULVCORE", "Error: PropertyContainer %s contains variant of unknown type. Unable to convert\n",
                     debug_name);
        return false;
    }
}

template <class TContainer>
bool CountsFit(const TContainer& container, [[maybe_unused]] const char* debug_name)
{
    if (container.GetValueCount() <= RUNTIME_CONTAINER_MAX_ENTRIES &&
        container.GetChildCount() <= RUNTIME_CONTAINER_MAX_ENTRIES)
        return true;
    VD_LOG_ERROR("ULVCORE",
                 "Error: PropertyContainer %s holds %u values and %u children, more than %u. Unable to convert\n",
                 debug_name, container.GetValueCount(), container.GetChildCount(), RUNTIME_CONTAINER_MAX_ENTRIES);
    return false;
}

template <class TContainer>
void WriteHeader(std::vector<u8>& out, size_t at, u32 name_hash, const TContainer& container)
{
    u32 words[2] = {name_hash, u32(out.size())};
    u16 counts[2] = {u16(container.GetValueCount()), u16(container.GetChildCount())};
    PutAt(out, at, words, 8);
    PutAt(out, at + 8, counts, 4);
}

// Sorts `count` records of `size` bytes at `at` by their leading u32, unsigned.
template <size_t SIZE>
void SortRecords(std::vector<u8>& out, size_t at, u32 count)
{
    std::vector<std::array<u8, SIZE>> records(count);
    if (count > 0)
        std::memcpy(records.data(), out.data() + at, count * SIZE);
    std::sort(records.begin(), records.end(), [](const std::array<u8, SIZE>& a, const std::array<u8, SIZE>& b) {
        return RuntimeContainerReadU32(a.data()) < RuntimeContainerReadU32(b.data());
    });
    if (count > 0)
        std::memcpy(out.data() + at, records.data(), count * SIZE);
}

template <class TContainer>
bool WriteInstanceData(std::vector<u8>& out, const TContainer& container, const char* debug_name)
{
    const size_t properties = out.size();
    out.resize(properties + container.GetValueCount() * RUNTIME_CONTAINER_PROPERTY_SIZE, 0);
    Pad(out, 4);
    const size_t children = out.size();
    out.resize(children + container.GetChildCount() * RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE, 0);

    size_t slot = properties;
    for (const auto& entry : container.GetValues())
    {
        u32 field = 0;
        if (!ValueField(out, entry.m_Value, debug_name, &field))
            return false;
        u32 words[2] = {TContainer::GetNameHash(entry.m_Key), field};
        PutAt(out, slot, words, 8);
        out[slot + 8] = u8(entry.m_Value.GetType());
        slot += RUNTIME_CONTAINER_PROPERTY_SIZE;
    }
    if constexpr (SPropertyKeyTraits<std::decay_t<decltype(container.GetValues()[0].m_Key)>>::IS_TEXT)
        SortRecords<RUNTIME_CONTAINER_PROPERTY_SIZE>(out, properties, container.GetValueCount());

    size_t header = children;
    for (const auto& entry : container.GetChildren())
    {
        if (!CountsFit(entry.m_Child, debug_name))
            return false;
        Pad(out, 4);
        WriteHeader(out, header, TContainer::GetNameHash(entry.m_Key), entry.m_Child);
        if (!WriteInstanceData(out, entry.m_Child, debug_name))
            return false;
        header += RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE;
    }
    if constexpr (SPropertyKeyTraits<std::decay_t<decltype(container.GetValues()[0].m_Key)>>::IS_TEXT)
        SortRecords<RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE>(out, children, container.GetChildCount());
    return true;
}

template <class TContainer>
bool ConvertTo(std::vector<u8>& out, u32 root_hash, const TContainer& source, const char* debug_name)
{
    u32 file_header[2] = {RUNTIME_CONTAINER_MAGIC, RUNTIME_CONTAINER_SORTED};
    Append(out, file_header, sizeof(file_header));
    if (!CountsFit(source, debug_name))
        return false;
    const size_t root = out.size();
    out.resize(root + RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE, 0);
    WriteHeader(out, root, root_hash, source);
    return WriteInstanceData(out, source, debug_name);
}

NVariant VariantOf(const SRuntimeContainerProperty& property)
{
    NVariant value;
    switch (property.GetType())
    {
    case NVariant::T_VARIANT_INTEGER:
        value.Set(property.GetInt());
        break;
    case NVariant::T_VARIANT_FLOAT:
        value.Set(property.GetFloat());
        break;
    case NVariant::T_VARIANT_STRING:
        value.Set(property.GetString());
        break;
    case NVariant::T_VARIANT_VEC2:
    {
        const f32* f = property.GetVec2();
        value.Set(CVector2f(f[0], f[1]));
        break;
    }
    case NVariant::T_VARIANT_VEC3:
    {
        const f32* f = property.GetVec3();
        value.Set(CVector3f(f[0], f[1], f[2]));
        break;
    }
    case NVariant::T_VARIANT_VEC4:
    {
        const f32* f = property.GetVec4();
        value.Set(CVector4f(f[0], f[1], f[2], f[3]));
        break;
    }
    case NVariant::T_VARIANT_MAT4x4:
    {
        CMatrix4f matrix;
        property.GetMatrix(matrix);
        value.Set(matrix);
        break;
    }
    case NVariant::T_VARIANT_VEC_INTS:
    {
        std::vector<i32> values;
        property.GetInts(values);
        value.Set(std::move(values));
        break;
    }
    case NVariant::T_VARIANT_VEC_FLOATS:
    {
        std::vector<f32> values;
        property.GetFloats(values);
        value.Set(std::move(values));
        break;
    }
    case NVariant::T_VARIANT_VEC_BYTES:
    {
        std::vector<u8> values;
        property.GetBytes(values);
        value.Set(std::move(values));
        break;
    }
    case NVariant::T_VARIANT_OBJECTID:
    {
        SObjectID id;
        std::memcpy(id.m_Words, property.GetObjectID(), 8);
        value.Set(id);
        break;
    }
    case NVariant::T_VARIANT_VEC_EVENTS:
    {
        std::vector<SVariantEventId> values;
        property.GetEvents(values);
        value.Set(std::move(values));
        break;
    }
    default:
        break;
    }
    return value;
}
} // namespace

bool ConvertToRuntimeContainer(std::vector<u8>& target, u32 root_name, const THashedPropertyContainer& source,
                               const char* debug_name)
{
    return ConvertTo(target, root_name, source, debug_name);
}

bool ConvertToRuntimeContainer(std::vector<u8>& target, const TPropertyIdString& root_name,
                               const TIdStringPropertyContainer& source, const char* debug_name)
{
    return ConvertTo(target, HashString(root_name.c_str()), source, debug_name);
}

bool ConvertFromRuntimeContainer(THashedPropertyContainer& target, const SRuntimeContainerInstance& source)
{
    source.ForEachProperty([&target](const SRuntimeContainerProperty& property) {
        target.GetOrInsertValue(property.GetNameHash()) = VariantOf(property);
    });
    for (u32 i = 0, count = source.GetChildCount(); i < count; ++i)
    {
        SRuntimeContainerInstance child = source.GetChild(i);
        THashedPropertyContainer converted;
        ConvertFromRuntimeContainer(converted, child);
        target.SetChild(child.GetNameHash(), std::move(converted));
    }
    return true;
}
