// Type-id records of the engine's run-time type system.
#include "engine/property/rtti.h"

#include <string>

#include "libs/corelibs/base/hash.h"

CRttiTypeId RttiMakeTypeId(const char* keyword, const char* name)
{
    std::string text = "const class CRttiTypeId &__cdecl Rtti_GetTypeId<";
    text += keyword;
    text += ' ';
    text += name;
    text += ">(const char *)";
    return CRttiTypeId{HashString(text.c_str()), name};
}

bool CRtti::IsKindOf(const CRttiTypeId& id) const
{
    return id.m_Hash == StaticTypeId().m_Hash;
}
