// The engine's run-time type ids: CRtti, the root of every class that can tell its own class, and the
// one CRttiTypeId record per class made from the hash of the class's signature text.
#pragma once

#include "libs/corelibs/base/types.h"

/// One record per class: the hash takes part in comparisons, the name is for display only.
struct CRttiTypeId
{
    u32 m_Hash;
    const char* m_Name;

    bool operator==(const CRttiTypeId& other) const { return m_Hash == other.m_Hash; }
    bool operator!=(const CRttiTypeId& other) const { return m_Hash != other.m_Hash; }
};

/// The keyword written before the class name in a type's signature text: "class" unless the type
/// is declared with VD_RTTI_STRUCT_KEYWORD (T) at namespace scope.
template <class T>
struct SRttiTypeKeyword
{
    static constexpr const char* value = "class";
};

#define VD_RTTI_STRUCT_KEYWORD(Type)                                                                         \
    template <>                                                                                              \
    struct SRttiTypeKeyword<Type>                                                                            \
    {                                                                                                        \
        static constexpr const char* value = "struct";                                                       \
    }

/// The record for a class whose signature uses `keyword` and `name`: the hash is HashString of
/// "const class CRttiTypeId &__cdecl Rtti_GetTypeId<keyword name>(const char *)".
CRttiTypeId RttiMakeTypeId(const char* keyword, const char* name);

/// T's type id. The first call fills the record from `name` (the class name as declared, qualified
/// where it lives in a namespace); later calls return the same record and ignore their argument.
/// Thread-safe: concurrent first callers wait until one of them has filled it.
template <class T>
const CRttiTypeId& Rtti_GetTypeId(const char* name)
{
    static const CRttiTypeId s_TypeId = RttiMakeTypeId(SRttiTypeKeyword<T>::value, name);
    return s_TypeId;
}

/// Root of the engine's type system: a class reports its own id and whether it is a kind of a class.
class CRtti
{
public:
    CRtti() {}
    virtual ~CRtti() {}

    /// The id of the object's class (the nearest class that declares one).
    virtual const CRttiTypeId& GetTypeId() const = 0;
    /// True when `id` is the id of the object's class or of one of its CRtti-derived bases.
    virtual bool IsKindOf(const CRttiTypeId& id) const;

    /// CRtti's own id.
    static const CRttiTypeId& StaticTypeId() { return Rtti_GetTypeId<CRtti>("CRtti"); }
};

/// Declares a class's own id in its body: GetTypeId returns it, IsKindOf compares it and then asks
/// the CRtti-derived base.
#define VD_RTTI_DECLARE(Class, Base)                                                                         \
public:                                                                                                      \
    static const CRttiTypeId& StaticTypeId() { return Rtti_GetTypeId<Class>(#Class); }                      \
    const CRttiTypeId& GetTypeId() const override { return StaticTypeId(); }                                 \
    bool IsKindOf(const CRttiTypeId& id) const override                                                      \
    {                                                                                                        \
        return id.m_Hash == StaticTypeId().m_Hash || Base::IsKindOf(id);                                     \
    }
