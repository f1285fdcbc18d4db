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
