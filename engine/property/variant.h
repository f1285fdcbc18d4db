// NVariant: the one value type of property data, a tagged union of fifteen numbered types. The type
// numbers are stored in files and never change.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/property/objectid.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/types.h"

/// An event id as property data stores it: the hashed event name and its name space.
struct SVariantEventId
{
    u32 m_NameHash;
    u32 m_NameSpace;

    bool operator==(const SVariantEventId& other) const
    {
        return m_NameHash == other.m_NameHash && m_NameSpace == other.m_NameSpace;
    }
};
static_assert(sizeof(SVariantEventId) == 8, "event ids are stored as 8 bytes");

#define VD_VARIANT_TYPE_LIST(X)                                                                              \
    X(T_VARIANT_UNASSIGNED, 0)                                                                               \
    X(T_VARIANT_INTEGER, 1)                                                                                  \
    X(T_VARIANT_FLOAT, 2)                                                                                    \
    X(T_VARIANT_STRING, 3)                                                                                   \
    X(T_VARIANT_VEC2, 4)                                                                                     \
    X(T_VARIANT_VEC3, 5)                                                                                     \
    X(T_VARIANT_VEC4, 6)                                                                                     \
    X(T_VARIANT__DO_NOT_USE_1, 7)                                                                            \
    X(T_VARIANT_MAT4x4, 8)                                                                                   \
    X(T_VARIANT_VEC_INTS, 9)                                                                                 \
    X(T_VARIANT_VEC_FLOATS, 10)                                                                              \
    X(T_VARIANT_VEC_BYTES, 11)                                                                               \
    X(T_VARIANT__DO_NOT_USE_2, 12)                                                                           \
    X(T_VARIANT_OBJECTID, 13)                                                                                \
    X(T_VARIANT_VEC_EVENTS, 14)

/// A tagged value: an 8-byte payload and the type number. Integers, floats, 2-vectors and object ids
/// live in the payload; every other value is a heap object the variant owns.
class NVariant
{
public:
    enum EType : u32
    {
#define VD_VARIANT_TYPE_ENUM(name, value) name = value,
        VD_VARIANT_TYPE_LIST(VD_VARIANT_TYPE_ENUM)
#undef VD_VARIANT_TYPE_ENUM
        T_VARIANT_COUNT = 15
    };

    /// The type number of a value type, at compile time.
    template <class T>
    struct SEnumForType;

    /// The enumeration name of a type number ("T_VARIANT_STRING" for 3); "T_VARIANT_UNKNOWN" past 14.
    static const char* GetTypeName(u32 type);
    /// True for the types whose value is a heap object (3, 5, 6, 8, 9, 10, 11, 14).
    static bool IsHeapType(u32 type);

    NVariant() { m_Payload.m_Raw = 0; }
    NVariant(const NVariant& other);
    NVariant(NVariant&& other) noexcept : m_Payload(other.m_Payload), m_Type(other.m_Type)
    {
        other.m_Payload.m_Raw = 0;
        other.m_Type = T_VARIANT_UNASSIGNED;
    }
    ~NVariant() { Destroy(m_Type, m_Payload); }

    /// Performs the typed write of the source's type; a source of type 0, 7 or 12 leaves this unassigned.
    NVariant& operator=(const NVariant& other);
    /// Takes the source's payload and type, leaves the source unassigned, then frees the old payload.
    NVariant& operator=(NVariant&& other) noexcept;

    u32 GetType() const { return m_Type; }
    bool IsAssigned() const { return m_Type != T_VARIANT_UNASSIGNED; }
    /// Frees the value and leaves the variant unassigned.
    void Clear();
    /// Frees the value and marks the variant with a retired type number (7 or 12, anything else leaves
    /// it unassigned); such a variant holds no value. Only data from old writers carries these numbers.
    void SetRetiredType(u32 type);

    /// The value of type T: a copy for integers, floats, 2-vectors and object ids, a reference to the
    /// owned object otherwise. A wrong type reports "GetType() == NVariant::SEnumForType<T>::value"
    /// and yields a default value instead of reading the payload.
    template <class T>
    decltype(auto) Get() const
    {
        constexpr u32 type = NVariant::SEnumForType<T>::value;
        VD_ASSERT(GetType() == NVariant::SEnumForType<T>::value);
        if constexpr (type == T_VARIANT_INTEGER)
            return m_Type == type ? m_Payload.m_Int : 0;
        else if constexpr (type == T_VARIANT_FLOAT)
            return m_Type == type ? m_Payload.m_Float : 0.0f;
        else if constexpr (type == T_VARIANT_VEC2)
            return m_Type == type ? CVector2f(m_Payload.m_Vec2[0], m_Payload.m_Vec2[1]) : CVector2f();
        else if constexpr (type == T_VARIANT_OBJECTID)
        {
            SObjectID id;
            if (m_Type == type)
                std::memcpy(id.m_Words, m_Payload.m_Words, sizeof(id.m_Words));
            return id;
        }
        else
            return static_cast<const T&>(m_Type == type ? *static_cast<const T*>(m_Payload.m_Pointer) : DefaultOf<T>());
    }

    /// Writes a value of type T: in place when the variant holds T already, otherwise a new payload
    /// replaces the old one, which is freed.
    template <class T>
    void Set(T&& value)
    {
        using TValue = std::decay_t<T>;
        constexpr u32 type = NVariant::SEnumForType<TValue>::value;
        if constexpr (type == T_VARIANT_INTEGER || type == T_VARIANT_FLOAT || type == T_VARIANT_VEC2 ||
                      type == T_VARIANT_OBJECTID)
        {
            UPayload payload;
            payload.m_Raw = 0;
            if constexpr (type == T_VARIANT_INTEGER)
                payload.m_Int = value;
            else if constexpr (type == T_VARIANT_FLOAT)
                payload.m_Float = value;
            else if constexpr (type == T_VARIANT_VEC2)
            {
                payload.m_Vec2[0] = value.x;
                payload.m_Vec2[1] = value.y;
            }
            else
                std::memcpy(payload.m_Words, value.m_Words, sizeof(payload.m_Words));
            Replace(type, payload);
        }
        else if (m_Type == type)
        {
            *static_cast<TValue*>(m_Payload.m_Pointer) = std::forward<T>(value);
        }
        else
        {
            UPayload payload;
            payload.m_Pointer = new TValue(std::forward<T>(value));
            Replace(type, payload);
        }
    }
    /// A text value.
    void Set(const char* text) { Set(std::string(text ? text : "")); }

private:
    union UPayload
    {
        i32 m_Int;
        f32 m_Float;
        f32 m_Vec2[2];
        u16 m_Words[4];
        void* m_Pointer;
        u64 m_Raw;
    };
    static_assert(sizeof(UPayload) == 8, "the payload is 8 bytes");

    template <class T>
    static const T& DefaultOf()
    {
        static const T s_Default{};
        return s_Default;
    }
    /// Installs a new payload and type, then frees the old payload.
    void Replace(u32 type, const UPayload& payload)
    {
        UPayload old = m_Payload;
        u32 old_type = m_Type;
        m_Payload = payload;
        m_Type = type;
        Destroy(old_type, old);
    }
    static void Destroy(u32 type, UPayload& payload);
    static void Copy(u32 type, UPayload& target, const UPayload& source);

    UPayload m_Payload;
    u32 m_Type = T_VARIANT_UNASSIGNED;
};

template <>
struct NVariant::SEnumForType<i32>
{
    static constexpr u32 value = NVariant::T_VARIANT_INTEGER;
};
template <>
struct NVariant::SEnumForType<f32>
{
    static constexpr u32 value = NVariant::T_VARIANT_FLOAT;
};
template <>
struct NVariant::SEnumForType<std::string>
{
    static constexpr u32 value = NVariant::T_VARIANT_STRING;
};
template <>
struct NVariant::SEnumForType<CVector2f>
{
    static constexpr u32 value = NVariant::T_VARIANT_VEC2;
};
template <>
struct NVariant::SEnumForType<CVector3f>
{
    static constexpr u32 value = NVariant::T_VARIANT_VEC3;
};
template <>
struct NVariant::SEnumForType<CVector4f>
{
    static constexpr u32 value = NVariant::T_VARIANT_VEC4;
};
template <>
struct NVariant::SEnumForType<CMatrix4f>
{
    static constexpr u32 value = NVariant::T_VARIANT_MAT4x4;
};
template <>
struct NVariant::SEnumForType<std::vector<i32>>
{
    static constexpr u32 value = NVariant::T_VARIANT_VEC_INTS;
};
template <>
struct NVariant::SEnumForType<std::vector<f32>>
{
    static constexpr u32 value = NVariant::T_VARIANT_VEC_FLOATS;
};
template <>
struct NVariant::SEnumForType<std::vector<u8>>
{
    static constexpr u32 value = NVariant::T_VARIANT_VEC_BYTES;
};
template <>
struct NVariant::SEnumForType<SObjectID>
{
    static constexpr u32 value = NVariant::T_VARIANT_OBJECTID;
};
template <>
struct NVariant::SEnumForType<std::vector<SVariantEventId>>
{
    static constexpr u32 value = NVariant::T_VARIANT_VEC_EVENTS;
};
