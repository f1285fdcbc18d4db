// The 64-bit object id that names a game object: four 16-bit words, most significant first (a 48-bit
// hashed name above a 16-bit instance value).
#pragma once

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/types.h"

struct SObjectID
{
    u16 m_Words[4] = {0, 0, 0, 0};

    /// The empty (invalid) id 0.
    SObjectID() = default;
    /// Splits a 64-bit value into the four words, most significant first.
    explicit SObjectID(u64 value) { SetValue(value); }
    /// A 48-bit hashed name in words 0..2 and the instance value (user data) in word 3.
    SObjectID(const SHash48& name, u16 user_data)
    {
        m_Words[0] = name.m_Words[0];
        m_Words[1] = name.m_Words[1];
        m_Words[2] = name.m_Words[2];
        m_Words[3] = user_data;
    }

    /// w0 * 2^48 + w1 * 2^32 + w2 * 2^16 + w3.
    u64 GetValue() const
    {
        return (u64(m_Words[0]) << 48) | (u64(m_Words[1]) << 32) | (u64(m_Words[2]) << 16) | u64(m_Words[3]);
    }
    void SetValue(u64 value)
    {
        m_Words[0] = u16(value >> 48);
        m_Words[1] = u16(value >> 32);
        m_Words[2] = u16(value >> 16);
        m_Words[3] = u16(value);
    }
    /// The value with the instance word (w3) taken as 0.
    u64 GetNamePart() const { return GetValue() & ~u64(0xFFFF); }
    /// The 48-bit hashed name (words 0..2).
    SHash48 GetHash48() const { return SHash48(GetValue() >> 16); }
    /// The instance value (word 3).
    u16 GetUserData() const { return m_Words[3]; }
    void SetUserData(u16 user_data) { m_Words[3] = user_data; }
    /// False for an id whose name words are all 0: such an id names no object.
    bool IsValid() const { return (m_Words[0] | m_Words[1] | m_Words[2]) != 0; }

    static SObjectID FromValue(u64 value) { return SObjectID(value); }
    /// Fills `id` from a 48-bit name and an instance value and returns it.
    static SObjectID& Make(SObjectID& id, const SHash48& name, u16 user_data)
    {
        id = SObjectID(name, user_data);
        return id;
    }

    /// Writes the id as 16 hexadecimal digits, or "(empty)" for 0; returns `text`. `size` >= 17.
    const char* ToString(char* text, size_t size) const;

    bool operator==(const SObjectID& other) const { return GetValue() == other.GetValue(); }
    bool operator!=(const SObjectID& other) const { return GetValue() != other.GetValue(); }
    /// Orders ids by their four words in turn (the same as by value).
    bool operator<(const SObjectID& other) const { return GetValue() < other.GetValue(); }
};
static_assert(sizeof(SObjectID) == 8, "an object id is stored in data as four 16-bit words");

/// Text of an id that lives as long as the full expression: `ObjectIDText (id).m_Text`.
struct SObjectIDText
{
    char m_Text[24];
    explicit SObjectIDText(const SObjectID& id) { id.ToString(m_Text, sizeof(m_Text)); }
};
