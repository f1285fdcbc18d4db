// Test helper: type-library images built field by field, and a log capture.
#include "libs/tdf/tests/tdftestlibrary.h"

#include <cstring>

#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdfinternal.h"

namespace
{
struct SImage
{
    std::vector<u8> m_Bytes;
    bool m_Swap;
    void U8(u8 v) { m_Bytes.push_back(v); }
    void U16(u16 v)
    {
        if (m_Swap)
            v = TdfSwap16(v);
        m_Bytes.insert(m_Bytes.end(), (u8*)&v, (u8*)&v + 2);
    }
    void U32(u32 v)
    {
        if (m_Swap)
            v = TdfSwap32(v);
        m_Bytes.insert(m_Bytes.end(), (u8*)&v, (u8*)&v + 4);
    }
    void U64(u64 v)
    {
        if (m_Swap)
            v = TdfSwap64(v);
        m_Bytes.insert(m_Bytes.end(), (u8*)&v, (u8*)&v + 8);
    }
    void Text(const std::string& s, u32 width)
    {
        std::vector<u8> field(width, 0);
        memcpy(field.data(), s.data(), s.size() < width ? s.size() : width - 1);
        m_Bytes.insert(m_Bytes.end(), field.begin(), field.end());
    }
    void Pad(u32 alignment)
    {
        while (m_Bytes.size() % alignment)
            m_Bytes.push_back(0);
    }
    void Patch32(size_t at, u32 v)
    {
        if (m_Swap)
            v = TdfSwap32(v);
        memcpy(&m_Bytes[at], &v, 4);
    }
};

u32 NameIndex(std::vector<std::string>* names, const std::string& name)
{
    for (u32 i = 0; i < names->size(); ++i)
        if ((*names)[i] == name)
            return i;
    names->push_back(name);
    return u32(names->size() - 1);
}
} // namespace

std::vector<u8> BuildTestLibrary(const STestLibrary& library)
{
    SImage img{{}, library.m_Swap};
    const bool v4 = library.m_Version >= 4;
    const u32 header_size = v4 ? 64 : (library.m_Version == 3 ? 32 : 24);
    img.m_Bytes.resize(header_size, 0);
    if (v4)
    {
        img.m_Bytes.insert(img.m_Bytes.end(), library.m_Description.begin(), library.m_Description.end());
        img.U8(0);
    }
    img.Pad(16);
    std::vector<std::string> names;
    const u32 type_offset = u32(img.m_Bytes.size());
    for (const STestType& t : library.m_Types)
    {
        u32 member_count = t.m_MemberCount;
        if (t.m_Kind == TDF_TYPE_STRUCT)
            member_count = u32(t.m_Members.size());
        if (t.m_Kind == TDF_TYPE_ENUM)
            member_count = u32(t.m_Enumerators.size());
        img.U32(t.m_Kind);
        img.U32(t.m_Size);
        img.U32(t.m_Align);
        img.U32(t.m_Hash);
        if (v4)
        {
            img.U64(NameIndex(&names, t.m_Name));
            img.U16(t.m_Flags);
            img.U16(t.m_ScalarType);
        }
        else
        {
            img.Text(t.m_Name, 64);
            img.U16(t.m_ScalarType);
            img.U16(0);
        }
        img.U32(t.m_SubTypeHash);
        img.U32(t.m_ElementCount);
        img.U32(member_count);
        for (const STestMember& m : t.m_Members)
        {
            if (v4)
                img.U64(NameIndex(&names, m.m_Name));
            else
                img.Text(m.m_Name, 32);
            img.U32(m.m_TypeHash);
            img.U32(m.m_Align);
            img.U32(library.m_Swap ? (m.m_Offset << 8) | m.m_BitOffset : (m.m_BitOffset << 24) | m.m_Offset);
            img.U32(m.m_Flags);
            img.U64(m.m_DefaultValue);
        }
        for (const STestEnumerator& e : t.m_Enumerators)
        {
            if (v4)
                img.U64(NameIndex(&names, e.m_Name));
            else
                img.Text(e.m_Name, 96);
            img.U32(e.m_Value);
        }
    }
    // Instances: payloads first, then the table.
    std::vector<std::pair<u32, u32>> bounds;
    const bool chained = (library.m_HeaderFlags & TDF_HEADER_FLAG_RELOCATION_CHAIN) != 0;
    for (const STestInstance& inst : library.m_Instances)
    {
        img.Pad(16);
        bounds.push_back({u32(img.m_Bytes.size()), u32(inst.m_Payload.size())});
        img.m_Bytes.insert(img.m_Bytes.end(), inst.m_Payload.begin(), inst.m_Payload.end());
        if (chained)
            img.U32(0);
    }
    img.Pad(8);
    const u32 instance_offset = u32(img.m_Bytes.size());
    for (size_t i = 0; i < library.m_Instances.size(); ++i)
    {
        const STestInstance& inst = library.m_Instances[i];
        img.U32(HashString(inst.m_Name.c_str()));
        img.U32(inst.m_TypeHash);
        img.U32(bounds[i].first);
        img.U32(bounds[i].second);
        if (v4)
            img.U64(NameIndex(&names, inst.m_Name));
        else
            img.Text(inst.m_Name, 32);
    }
    const u32 name_offset = u32(img.m_Bytes.size());
    if (v4)
    {
        for (const std::string& n : names)
            img.U8(u8(n.size()));
        for (const std::string& n : names)
        {
            img.m_Bytes.insert(img.m_Bytes.end(), n.begin(), n.end());
            img.U8(0);
        }
    }
    u32 meta_offset = 0;
    if (!library.m_Meta.empty())
    {
        img.Pad(4);
        meta_offset = u32(img.m_Bytes.size());
        img.m_Bytes.insert(img.m_Bytes.end(), library.m_Meta.begin(), library.m_Meta.end());
    }
    const u32 total = u32(img.m_Bytes.size());
    const u32 fields[14] = {TDF_HEADER_MAGIC,
                            library.m_Version,
                            u32(library.m_Instances.size()),
                            instance_offset,
                            u32(library.m_Types.size()),
                            library.m_Types.empty() ? 0 : type_offset,
                            0,
                            0,
                            v4 ? u32(names.size()) : 0,
                            v4 ? name_offset : 0,
                            total,
                            meta_offset,
                            library.m_HeaderFlags,
                            0};
    for (u32 i = 0; i < header_size / 4 && i < 14; ++i)
        img.Patch32(4 * i, fields[i]);
    return img.m_Bytes;
}

u32 BuiltinHash(const char* name)
{
    STdfContext* ctx = TdfContextCreateDefault();
    const STdfType* t = TdfContextLookupTypeByName(ctx, name);
    const u32 hash = t ? t->m_TypeHash : 0;
    TdfContextDestroy(ctx);
    return hash;
}

CLogCapture::CLogCapture()
{
    if (!LogInitialized())
        LogInit(SLogInitParams());
    LogSetCallback(Callback, this);
}

CLogCapture::~CLogCapture()
{
    LogSetCallback(nullptr, nullptr);
}

bool CLogCapture::Contains(const char* text) const
{
    for (const std::string& line : m_Lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void CLogCapture::Callback(i32, const char*, const char*, const char* message, bool, u32, i32, u64, void* data)
{
    ((CLogCapture*)data)->m_Lines.push_back(message);
}

STestLibrary AllKindsLibrary()
{
    using namespace NTestTypes;
    const u32 i8h = BuiltinHash("int8"), u8h = BuiltinHash("uint8"), u16h = BuiltinHash("uint16"),
              i16h = BuiltinHash("int16"), u32h = BuiltinHash("uint32"), i32h = BuiltinHash("int32"),
              u64h = BuiltinHash("uint64"), i64h = BuiltinHash("int64"), f32h = BuiltinHash("float"),
              f64h = BuiltinHash("double"), str = BuiltinHash("String");
    STestLibrary lib;
    lib.m_Description = "all kinds";
    lib.m_Types = {
        {TDF_TYPE_STRUCT, 12, 4, VEC, "Vec", 0x8003, 0, 0, 0, 0,
         {{"x", f32h, 4, 0}, {"y", f32h, 4, 4}, {"z", f32h, 4, 8}}, {}},
        {TDF_TYPE_STRUCT, 16, 8, NODE, "Node", 0x8000, 0, 0, 0, 0, {{"value", i32h, 4, 0}, {"next", NODE_PTR, 8, 8}}, {}},
        {TDF_TYPE_POINTER, 8, 8, NODE_PTR, "NodePtr", 0x8000, 0, NODE, 0, 0, {}, {}},
        {TDF_TYPE_ENUM, 4, 4, COLOUR, "Colour", 0x8003, 0, 0, 0, 0, {}, {{"Red", 1}, {"Green", 2}}},
        {TDF_TYPE_BITFIELD, 1, 1, BITS_A, "BitsA", 0x8001, TDF_SCALARTYPE_SIGNED, 0, 3, 0, {}, {}},
        {TDF_TYPE_BITFIELD, 1, 1, BITS_B, "BitsB", 0x8001, TDF_SCALARTYPE_UNSIGNED, 0, 5, 0, {}, {}},
        {TDF_TYPE_BITFIELD, 2, 2, BITS_C, "BitsC", 0x8001, TDF_SCALARTYPE_UNSIGNED, 0, 10, 0, {}, {}},
        {TDF_TYPE_BITFIELD, 2, 2, BITS_D, "BitsD", 0x8001, TDF_SCALARTYPE_UNSIGNED, 0, 6, 0, {}, {}},
        {TDF_TYPE_STRING_HASH, 4, 4, HASH32, "StringHash32", 0x8001, 1, HashString("StringHash"), 0, 0, {}, {}},
        {TDF_TYPE_STRING_HASH, 6, 2, HASH48, "StringHash48", 0x8001, 1, u32(HashString64("StringHash") >> 16), 0, 0, {},
         {}},
        {TDF_TYPE_STRING_HASH, 8, 8, HASH64, "StringHash64", 0x8001, 1, u32(HashString64("StringHash")), 0, 0, {}, {}},
        {TDF_TYPE_ARRAY, 16, 8, VEC_ARRAY, "VecArray", 0x8000, 0, VEC, 0, 0, {}, {}},
        {TDF_TYPE_ARRAY, 16, 8, STRING_ARRAY, "StringArray", 0x8000, 0, str, 0, 0, {}, {}},
        {TDF_TYPE_INLINE_ARRAY, 24, 4, VEC_INLINE2, "Vec[2]", 0x8003, 0, VEC, 2, 0, {}, {}},
        {TDF_TYPE_INLINE_ARRAY, 16, 8, STRING_INLINE2, "String[2]", 0x8000, 0, str, 2, 0, {}, {}},
        {TDF_TYPE_ARRAY, 16, 8, INT_ARRAY, "IntArray", 0x8000, 0, i32h, 0, 0, {}, {}},
        {TDF_TYPE_STRUCT, 8, 8, SELF, "Self", 0x8000, 0, 0, 0, 0, {{"self", SELF_PTR, 8, 0}}, {}},
        {TDF_TYPE_POINTER, 8, 8, SELF_PTR, "SelfPtr", 0x8000, 0, SELF, 0, 0, {}, {}},
        {TDF_TYPE_POINTER, 8, 8, VEC_PTR, "VecPtr", 0x8000, 0, VEC, 0, 0, {}, {}},
        {TDF_TYPE_STRUCT, 16, 8, PAIR, "Pair", 0x8000, 0, 0, 0, 0, {{"a", VEC_PTR, 8, 0}, {"b", VEC_PTR, 8, 8}}, {}},
        {TDF_TYPE_ARRAY, 16, 8, ROOT_ARRAY, "RootArray", 0x8000, 0, i32h, 0, 0, {}, {}},
        {TDF_TYPE_STRUCT, 216, 8, ALL, "All", 0x8000, 0, 0, 0, 0,
         {{"u8v", u8h, 1, 0},
          {"i8v", i8h, 1, 1},
          {"u16v", u16h, 2, 2},
          {"i16v", i16h, 2, 4},
          {"u32v", u32h, 4, 8},
          {"i32v", i32h, 4, 12},
          {"u64v", u64h, 8, 16},
          {"i64v", i64h, 8, 24},
          {"f32v", f32h, 4, 32},
          {"f64v", f64h, 8, 40},
          {"colour", COLOUR, 4, 48},
          {"a", BITS_A, 1, 52, 0},
          {"b", BITS_B, 1, 52, 3},
          {"c", BITS_C, 2, 54, 0},
          {"d", BITS_D, 2, 54, 10},
          {"hash32", HASH32, 4, 56},
          {"hash48", HASH48, 2, 60},
          {"hash64", HASH64, 8, 72},
          {"str", str, 8, 80},
          {"node", NODE_PTR, 8, 88},
          {"vecs", VEC_ARRAY, 8, 96},
          {"names", STRING_ARRAY, 8, 112},
          {"inl", VEC_INLINE2, 4, 128},
          {"inlstr", STRING_INLINE2, 8, 152},
          {"deferred", TDF_VOID_TYPE_HASH, 8, 168},
          {"nested", NODE, 8, 184},
          {"ints", INT_ARRAY, 8, 200}},
         {}},
    };
    return lib;
}
