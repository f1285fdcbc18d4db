// Test helper: type-library images built field by field, and a log capture.
#include "libs/tdf/tests/tdftestlibrary.h"

#include <cstring>

#include "libs/corelibs/log.h"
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
                            0,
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
