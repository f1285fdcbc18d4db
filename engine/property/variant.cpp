// Type names and the per-type copy and destroy tables of NVariant.
#include "engine/property/variant.h"

namespace
{
typedef void (*FVariantCopy)(void** target, void* const* source);
typedef void (*FVariantDestroy)(void* pointer);

template <class T>
void CopyHeap(void** target, void* const* source)
{
    *target = new T(*static_cast<const T*>(*source));
}

template <class T>
void DestroyHeap(void* pointer)
{
    delete static_cast<T*>(pointer);
}

void DestroyNothing(void*)
{
}

typedef std::vector<i32> TInts;
typedef std::vector<f32> TFloats;
typedef std::vector<u8> TBytes;
typedef std::vector<SVariantEventId> TEvents;

// Copy of the heap types, by type number; the inline types are copied as payload bytes.
const FVariantCopy s_CopyTable[NVariant::T_VARIANT_COUNT] = {
    nullptr,           nullptr,         nullptr,          &CopyHeap<std::string>, nullptr,
    &CopyHeap<CVector3f>, &CopyHeap<CVector4f>, nullptr, &CopyHeap<CMatrix4f>, &CopyHeap<TInts>,
    &CopyHeap<TFloats>,  &CopyHeap<TBytes>,     nullptr, nullptr,              &CopyHeap<TEvents>,
};

// Destroy by type number - 1; the retired types 7 and 12 have no entry.
const FVariantDestroy s_DestroyTable[NVariant::T_VARIANT_COUNT - 1] = {
    &DestroyNothing,          &DestroyNothing,          &DestroyHeap<std::string>, &DestroyNothing,
    &DestroyHeap<CVector3f>,  &DestroyHeap<CVector4f>,  nullptr,                   &DestroyHeap<CMatrix4f>,
    &DestroyHeap<TInts>,      &DestroyHeap<TFloats>,    &DestroyHeap<TBytes>,      nullptr,
    &DestroyNothing,          &DestroyHeap<TEvents>,
};

const char* const s_TypeNames[NVariant::T_VARIANT_COUNT] = {
#define VD_VARIANT_TYPE_NAME(name, value) #name,
    VD_VARIANT_TYPE_LIST(VD_VARIANT_TYPE_NAME)
#undef VD_VARIANT_TYPE_NAME
};
} // namespace

const char* NVariant::GetTypeName(u32 type)
{
    return type < T_VARIANT_COUNT ? s_TypeNames[type] : "T_VARIANT_UNKNOWN";
}

bool NVariant::IsHeapType(u32 type)
{
    return type < T_VARIANT_COUNT && s_CopyTable[type] != nullptr;
}

void NVariant::Destroy(u32 type, UPayload& payload)
{
    if (type >= 1 && type < T_VARIANT_COUNT && s_DestroyTable[type - 1])
        s_DestroyTable[type - 1](payload.m_Pointer);
    payload.m_Raw = 0;
}

void NVariant::Copy(u32 type, UPayload& target, const UPayload& source)
{
    if (IsHeapType(type))
        s_CopyTable[type](&target.m_Pointer, &source.m_Pointer);
    else
        target = source;
}

NVariant::NVariant(const NVariant& other) : m_Type(other.m_Type)
{
    m_Payload.m_Raw = 0;
    if (m_Type == T_VARIANT__DO_NOT_USE_1 || m_Type == T_VARIANT__DO_NOT_USE_2 || m_Type >= T_VARIANT_COUNT)
        m_Type = T_VARIANT_UNASSIGNED;
    else
        Copy(m_Type, m_Payload, other.m_Payload);
}

NVariant& NVariant::operator=(const NVariant& other)
{
    if (this == &other)
        return *this;
    switch (other.m_Type)
    {
    case T_VARIANT_INTEGER:
        Set(other.Get<i32>());
        break;
    case T_VARIANT_FLOAT:
        Set(other.Get<f32>());
        break;
    case T_VARIANT_STRING:
        Set(other.Get<std::string>());
        break;
    case T_VARIANT_VEC2:
        Set(other.Get<CVector2f>());
        break;
    case T_VARIANT_VEC3:
        Set(other.Get<CVector3f>());
        break;
    case T_VARIANT_VEC4:
        Set(other.Get<CVector4f>());
        break;
    case T_VARIANT_MAT4x4:
        Set(other.Get<CMatrix4f>());
        break;
    case T_VARIANT_VEC_INTS:
        Set(other.Get<TInts>());
        break;
    case T_VARIANT_VEC_FLOATS:
        Set(other.Get<TFloats>());
        break;
    case T_VARIANT_VEC_BYTES:
        Set(other.Get<TBytes>());
        break;
    case T_VARIANT_OBJECTID:
        Set(other.Get<SObjectID>());
        break;
    case T_VARIANT_VEC_EVENTS:
        Set(other.Get<TEvents>());
        break;
    default:
        Clear();
        break;
    }
    return *this;
}

NVariant& NVariant::operator=(NVariant&& other) noexcept
{
    if (this == &other)
        return *this;
    UPayload old = m_Payload;
    u32 old_type = m_Type;
    m_Payload = other.m_Payload;
    m_Type = other.m_Type;
    other.m_Payload.m_Raw = 0;
    other.m_Type = T_VARIANT_UNASSIGNED;
    Destroy(old_type, old);
    return *this;
}

void NVariant::Clear()
{
    Replace(T_VARIANT_UNASSIGNED, UPayload{});
}

void NVariant::SetRetiredType(u32 type)
{
    Clear();
    if (type == T_VARIANT__DO_NOT_USE_1 || type == T_VARIANT__DO_NOT_USE_2)
        m_Type = type;
}
