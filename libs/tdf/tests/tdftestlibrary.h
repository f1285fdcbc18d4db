// Test helper: builds TDF type libraries (versions 2, 3 and 4, either byte order) from type descriptions.
#pragma once

#include <string>
#include <vector>

#include "libs/tdf/tdf.h"

struct STestMember
{
    std::string m_Name;
    u32 m_TypeHash;
    u32 m_Align;
    u32 m_Offset;
    u32 m_BitOffset = 0;
    u32 m_Flags = 0;
    u64 m_DefaultValue = 0;
};

struct STestEnumerator
{
    std::string m_Name;
    u32 m_Value;
};

struct STestType
{
    u32 m_Kind;
    u32 m_Size;
    u32 m_Align;
    u32 m_Hash;
    std::string m_Name;
    u16 m_Flags = 0;
    u16 m_ScalarType = 0;
    u32 m_SubTypeHash = 0;
    u32 m_ElementCount = 0;
    u32 m_MemberCount = 0; // data alignment of pointers and arrays; members and enumerators set their own
    std::vector<STestMember> m_Members;
    std::vector<STestEnumerator> m_Enumerators;
};

struct STestInstance
{
    std::string m_Name;
    u32 m_TypeHash;
    std::vector<u8> m_Payload; // stored as given; a chain head of 0 follows when the file has chains
};

struct STestLibrary
{
    u32 m_Version = 4;
    bool m_Swap = false;
    std::string m_Description = "test library";
    u32 m_HeaderFlags = 0;
    std::vector<STestType> m_Types;
    std::vector<STestInstance> m_Instances;
    std::vector<u8> m_Meta; // a metadata block placed after the name table when not empty
};

/// The image of a type library.
std::vector<u8> BuildTestLibrary(const STestLibrary& library);

/// Hash of the built-in type with that name ("int32", "String", ...).
u32 BuiltinHash(const char* name);

/// Captures log lines while alive (text of every line at or above the given severity).
class CLogCapture
{
public:
    CLogCapture();
    ~CLogCapture();
    bool Contains(const char* text) const;
    const std::vector<std::string>& Lines() const { return m_Lines; }

private:
    static void Callback(i32 severity, const char* channel, const char* file, const char* message, bool enabled,
                         u32 line, i32 indent, u64 time_ms, void* data);
    std::vector<std::string> m_Lines;
};

// A library with every kind of member, and the C layouts its types describe.
#include "libs/tdf/tdftype.h"

namespace NTestTypes
{
constexpr u32 VEC = 0xA0000001, NODE = 0xA0000002, NODE_PTR = 0xA0000003, ALL = 0xA0000004, COLOUR = 0xA0000005,
              BITS_A = 0xA0000006, BITS_B = 0xA0000007, BITS_C = 0xA0000008, BITS_D = 0xA0000009,
              HASH32 = 0xA000000A, HASH48 = 0xA000000B, HASH64 = 0xA000000C, VEC_ARRAY = 0xA000000D,
              STRING_ARRAY = 0xA000000E, VEC_INLINE2 = 0xA000000F, STRING_INLINE2 = 0xA0000010,
              INT_ARRAY = 0xA0000011, SELF = 0xA0000012, SELF_PTR = 0xA0000013, PAIR = 0xA0000014,
              VEC_PTR = 0xA0000015, ROOT_ARRAY = 0xA0000016;
}

struct SVec
{
    f32 x, y, z;
};

struct SNode
{
    i32 value;
    SNode* next;
};

struct SSelf
{
    SSelf* self;
};

/// Two pointers that may share one target.
struct SPair
{
    SVec* a;
    SVec* b;
};

struct SAll
{
    u8 u8v;
    i8 i8v;
    u16 u16v;
    i16 i16v;
    u32 u32v;
    i32 i32v;
    u64 u64v;
    i64 i64v;
    f32 f32v;
    f64 f64v;
    u32 colour;
    u8 bits;   // a: 3 bits signed, b: 5 bits unsigned
    u16 bits2; // c: 10 bits, d: 6 bits
    u32 hash32;
    u16 hash48[3];
    u64 hash64;
    const char* str;
    SNode* node;
    STdfArrayRecord vecs;
    STdfArrayRecord names;
    SVec inl[2];
    const char* inlstr[2];
    STdfDeferredPointer deferred;
    SNode nested;
    STdfArrayRecord ints;
};

STestLibrary AllKindsLibrary();

static_assert(offsetof(SAll, bits2) == 54 && offsetof(SAll, hash48) == 60 && offsetof(SAll, hash64) == 72 &&
                  offsetof(SAll, inl) == 128 && offsetof(SAll, deferred) == 168 && offsetof(SAll, ints) == 200 &&
                  sizeof(SAll) == 216,
              "layout of the test struct");
