// Building the program's own TDF type library images.
#include "game/resource/tdflibrarybuild.h"

#include <cstring>
#include <string>

#include "libs/tdf/tdf.h"

namespace
{
constexpr u32 LIBRARY_VERSION = 4;
constexpr u32 HEADER_SIZE = 64;
constexpr u16 FLAG_ANALYSED = 0x8000;

struct SImage
{
    std::vector<u8> m_Bytes;
    template <class T>
    void Put(T value)
    {
        const u8* p = reinterpret_cast<const u8*>(&value);
        m_Bytes.insert(m_Bytes.end(), p, p + sizeof(T));
    }
    void Pad(u32 alignment)
    {
        while (m_Bytes.size() % alignment)
            m_Bytes.push_back(0);
    }
};

u32 NameIndex(std::vector<std::string>* names, const char* name)
{
    for (u32 i = 0; i < names->size(); ++i)
        if ((*names)[i] == name)
            return i;
    names->push_back(name);
    return u32(names->size() - 1);
}
} // namespace

std::vector<u8> TdfBuildTypeLibrary(const char* description, const std::vector<STdfTypeDesc>& types)
{
    SImage image;
    image.m_Bytes.resize(HEADER_SIZE, 0);
    const char* text = description ? description : "";
    image.m_Bytes.insert(image.m_Bytes.end(), text, text + std::strlen(text) + 1);
    image.Pad(16);
    std::vector<std::string> names;
    const u32 type_offset = u32(image.m_Bytes.size());
    for (const STdfTypeDesc& type : types)
    {
        image.Put<u32>(type.m_Kind);
        image.Put<u32>(type.m_Size);
        image.Put<u32>(type.m_Align);
        image.Put<u32>(type.m_Hash);
        image.Put<u64>(NameIndex(&names, type.m_Name));
        image.Put<u16>(FLAG_ANALYSED);
        image.Put<u16>(0); // scalar type: the libraries hold no scalars of their own
        image.Put<u32>(type.m_SubTypeHash);
        image.Put<u32>(type.m_ElementCount);
        image.Put<u32>(type.m_Kind == TDF_TYPE_STRUCT ? u32(type.m_Members.size()) : type.m_MemberCount);
        for (const STdfMemberDesc& member : type.m_Members)
        {
            image.Put<u64>(NameIndex(&names, member.m_Name));
            image.Put<u32>(member.m_TypeHash);
            image.Put<u32>(member.m_Align);
            image.Put<u32>(member.m_Offset); // bit offset 0 in the top byte
            image.Put<u32>(0);
            image.Put<u64>(0);
        }
    }
    image.Pad(8);
    const u32 instance_offset = u32(image.m_Bytes.size());
    const u32 name_offset = u32(image.m_Bytes.size());
    for (const std::string& name : names)
        image.Put<u8>(u8(name.size()));
    for (const std::string& name : names)
    {
        image.m_Bytes.insert(image.m_Bytes.end(), name.begin(), name.end());
        image.Put<u8>(0);
    }
    const u32 fields[14] = {TDF_HEADER_MAGIC, LIBRARY_VERSION, 0, instance_offset, u32(types.size()), type_offset,
                            0, 0, u32(names.size()), name_offset, u32(image.m_Bytes.size()), 0, 0, 0};
    std::memcpy(image.m_Bytes.data(), fields, sizeof(fields));
    return image.m_Bytes;
}

u32 TdfBuiltinTypeHash(const char* name)
{
    STdfContext* context = TdfContextCreateDefault();
    const STdfType* type = context ? TdfContextLookupTypeByName(context, name) : nullptr;
    const u32 hash = type ? type->m_TypeHash : 0;
    if (context)
        TdfContextDestroy(context);
    return hash;
}
