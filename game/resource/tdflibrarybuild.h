// Small TDF type libraries that the program carries, built from type descriptions at first use.
#pragma once

#include <vector>

#include "libs/corelibs/types.h"

/// One member of a structure.
struct STdfMemberDesc
{
    const char* m_Name;
    u32 m_TypeHash;
    u32 m_Align;
    u32 m_Offset;
};

/// One type: a structure with its members, an array (`m_SubTypeHash` the element, `m_MemberCount` the
/// data alignment) or an inline array (`m_ElementCount` elements of `m_SubTypeHash`).
struct STdfTypeDesc
{
    u32 m_Kind;
    u32 m_Size;
    u32 m_Align;
    u32 m_Hash;
    const char* m_Name;
    u32 m_SubTypeHash;
    u32 m_ElementCount;
    u32 m_MemberCount;
    std::vector<STdfMemberDesc> m_Members;
};

/// A version-4 type library image (platform byte order) holding the types, described by `description`.
std::vector<u8> TdfBuildTypeLibrary(const char* description, const std::vector<STdfTypeDesc>& types);
/// The hash a context gives one of its built-in types ("String", "float", ...); 0 when there is none.
u32 TdfBuiltinTypeHash(const char* name);
