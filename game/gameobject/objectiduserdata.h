// Object ids made from names, and the process-wide pool of 16-bit user-data values that keeps the ids
// of objects made from one name distinct (handed out, reference-counted, recycled).
#pragma once

#include "engine/property/objectid.h"
#include "libs/corelibs/base/types.h"

/// The id whose top 48 bits are SHash48 (name) and whose user data is 0. `name` must not be null.
SObjectID CreateObjectIDFromName(const char* name);
/// The same, written into `id`; returns `id`.
SObjectID& CreateObjectIDFromName(SObjectID& id, const char* name);

/// A fresh user-data value with one reference already added: a released value (last released first),
/// else the next value never handed out. 0 is never handed out; when every value 1..65535 is in use it
/// logs an error and returns 0 (no user data). Any thread.
u16 AllocateObjectIdUserData();
/// Adds a reference to a value; nothing for 0. Any thread.
void AddObjectIdUserDataRef(u16 user_data);
/// Drops a reference; the last one puts the value back for reuse. Nothing for 0; releasing a value
/// without references asserts "g_UserDataUseCount[user_data] > 0" and changes nothing. Any thread.
void ReleaseObjectIdUserData(u16 user_data);
/// The number of references a value holds (0 for 0 and for unused values).
i32 GetObjectIdUserDataUseCount(u16 user_data);
/// Forgets every value and reference (process shutdown and tests); no id may still hold one.
void ResetObjectIdUserData();

/// Holds one reference on a user-data value for its lifetime.
class CObjectIdUserDataRef
{
public:
    CObjectIdUserDataRef() = default;
    explicit CObjectIdUserDataRef(u16 user_data) : m_UserData(user_data) { AddObjectIdUserDataRef(user_data); }
    CObjectIdUserDataRef(const CObjectIdUserDataRef& other) : CObjectIdUserDataRef(other.m_UserData) {}
    CObjectIdUserDataRef& operator=(const CObjectIdUserDataRef& other)
    {
        AddObjectIdUserDataRef(other.m_UserData);
        ReleaseObjectIdUserData(m_UserData);
        m_UserData = other.m_UserData;
        return *this;
    }
    ~CObjectIdUserDataRef() { ReleaseObjectIdUserData(m_UserData); }

    u16 Get() const { return m_UserData; }

private:
    u16 m_UserData = 0;
};
