// Built-in type libraries: the typed-data type library image made from a description held in code,
// so that a program's own record layouts need no data file to be read.
#pragma once

#include <vector>

#include "libs/tdf/tdf.h"

/// A struct member: its name, the name of its type (a type of the same description or a built-in
/// such as "uint32" or "String") and its byte offset.
struct STdfLibraryMember
{
    const char* m_Name;
    const char* m_TypeName;
    u32 m_Offset;
};

/// A struct (members given), an array (element type given) or, with a kind, another type such as a
/// string hash (its hash kind in m_SubTypeHash).
struct STdfLibraryType
{
    const char* m_Name;
    u32 m_Size;
    u32 m_Align;
    u32 m_TypeHash;
    /// For an array: the element type's name; null for a struct.
    const char* m_ElementTypeName;
    const STdfLibraryMember* m_Members;
    u32 m_MemberCount;
    /// 0: struct or array as above; otherwise the ETdfType written as it is.
    u32 m_Kind = 0;
    u32 m_SubTypeHash = 0;
};

/// Writes the type-library image (types only, platform byte order) of the described types. Type
/// names are resolved within the description first, then among the built-in types. False (and
/// an empty image) when a name is unknown.
bool TdfBuildTypeLibrary(const char* description, const STdfLibraryType* types, u32 count, std::vector<u8>* out_image);
