// The type-library image writer for libraries described in code.
#include "components/base/tdflibrarybuilder.h"

#include <cstring>
#include <string>

#include "libs/corelibs/base/log.h"

namespace
{
constexpr u32 HEADER_SIZE = 64;

struct SImage
{
    std::vector<u8>* m_Bytes;
    template <typename T>
    void Put(T value)
    {
        const u8* p = reinterpret_cast<const u8*>(&value);
        m_Bytes->insert(m_Bytes->end(), p, p + sizeof(T));
    }
    void Pad(u32 alignment)
    {
        while (m_Bytes->size() % alignment)
            m_Bytes->push_back(0);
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

/// Hash and alignment of a named type: one of the description's, else a built-in one.
bool Resolve(const STdfContext* builtins, const STdfLibraryType* types, u32 count, const char* name, u32* out_hash,
             u32* out_align)
{
    for (u32 i = 0; i < count; ++i)
        if (std::strcmp(types[i].m_Name, name) == 0)
        {
            *out_hash = types[i].m_TypeHash;
            *out_align = types[i].m_Align;
            return true;
        }
    const STdfType* builtin = TdfContextLookupTypeByName(builtins, name);
    if (!builtin)
    {
        VD_LOG_ERROR("TDF", "Unknown type \"%s\" in a built-in type library", name);
        return false;
    }
    *out_hash = builtin->m_TypeHash;
    *out_align = builtin->m_Align;
    return true;
}
} // namespace

bool TdfBuildTypeLibrary(const char* description, const STdfLibraryType* types, u32 count, std::vector<u8>* out_image)
{
    out_image->clear();
    STdfContext* builtins = TdfContextCreateDefault();
    if (!builtins)
        return false;
    SImage image{out_image};
    out_image->resize(HEADER_SIZE, 0);
    out_image->insert(out_image->end(), description, description + std::strlen(description) + 1);
    image.Pad(16);
    std::vector<std::string> names;
    const u32 type_offset = u32(out_image->size());
    bool ok = true;
    for (u32 i = 0; i < count && ok; ++i)
    {
        const STdfLibraryType& type = types[i];
        const bool array = type.m_ElementTypeName != nullptr;
        u32 element_hash = 0;
        u32 element_align = 0;
        if (array)
            ok = Resolve(builtins, types, count, type.m_ElementTypeName, &element_hash, &element_align);
        const bool other = type.m_Kind != 0;
        if (other)
            element_hash = type.m_SubTypeHash;
        image.Put<u32>(other ? type.m_Kind : array ? TDF_TYPE_ARRAY : TDF_TYPE_STRUCT);
        image.Put<u32>(type.m_Size);
        image.Put<u32>(type.m_Align);
        image.Put<u32>(type.m_TypeHash);
        image.Put<u64>(NameIndex(&names, type.m_Name));
        image.Put<u16>(0);
        image.Put<u16>(other ? TDF_SCALARTYPE_UNSIGNED : 0);
        image.Put<u32>(element_hash);
        image.Put<u32>(0);
        const bool has_members = !array && !other;
        image.Put<u32>(has_members ? type.m_MemberCount : 0);
        for (u32 m = 0; has_members && m < type.m_MemberCount && ok; ++m)
        {
            const STdfLibraryMember& member = type.m_Members[m];
            u32 hash = 0;
            u32 align = 0;
            ok = Resolve(builtins, types, count, member.m_TypeName, &hash, &align);
            image.Put<u64>(NameIndex(&names, member.m_Name));
            image.Put<u32>(hash);
            image.Put<u32>(align);
            image.Put<u32>(member.m_Offset);
            image.Put<u32>(0);
            image.Put<u64>(0);
        }
    }
    TdfContextDestroy(builtins);
    if (!ok)
    {
        out_image->clear();
        return false;
    }
    image.Pad(8);
    const u32 instance_offset = u32(out_image->size());
    const u32 name_offset = instance_offset;
    for (const std::string& name : names)
        out_image->push_back(u8(name.size()));
    for (const std::string& name : names)
        out_image->insert(out_image->end(), name.c_str(), name.c_str() + name.size() + 1);
    const u32 fields[14] = {TDF_HEADER_MAGIC, 4, 0, instance_offset, count, type_offset, 0, 0,
                            u32(names.size()), name_offset, u32(out_image->size()), 0, 0, 0};
    std::memcpy(out_image->data(), fields, sizeof(fields));
    return true;
}
