// The object blackboard: a typed key/value store of a character, an animal group or the AI system,
// with fixed key records and a fixed data area, guarded by its own recursive lock.
#pragma once

#include <vector>

#include "engine/math/vector.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/types.h"

class CObjectBlackboard
{
public:
    /// Value type codes kept with each key.
    enum EType : u8
    {
        E_TYPE_NONE = 0,
        E_TYPE_FLOAT = 1,
        E_TYPE_VECTOR3 = 2,
        E_TYPE_INT = 3,
        E_TYPE_UINT = 4,
        E_TYPE_8BYTE = 5,
        E_TYPE_BOOL = 6,
        E_TYPE_16BYTE = 7,
    };
    static constexpr u8 NET_MSG_NOF = 5;
    static constexpr u8 NET_MSG_REMOVE = 3;
    static constexpr u8 NET_MSG_GARBAGE = 4;

    /// Called for network-visible writes (message types 1..4) and removals.
    typedef void (*NetMsgCallback)(u32 key, const void* values, u8 type, u32 count, u32 value_size, u8 lifetime,
                                   u8 net_msg_type, void* user);

    /// A blackboard with room for `key_capacity` keys and `data_size` bytes of values over 4 bytes.
    CObjectBlackboard(u32 key_capacity, u32 data_size);
    ~CObjectBlackboard();
    CObjectBlackboard(const CObjectBlackboard&) = delete;
    CObjectBlackboard& operator=(const CObjectBlackboard&) = delete;

    void SetNetMsgCallback(NetMsgCallback callback, void* user);

    template <typename T>
    bool SetValue(u32 key, const T& value, u8 lifetime = 0, u8 net_msg_type = 0)
    {
        return SetValues<T>(key, &value, 1, lifetime, net_msg_type);
    }
    template <typename T>
    bool SetValues(u32 key, const T* values, u32 count, u8 lifetime = 0, u8 net_msg_type = 0)
    {
        return SetRaw(key, values, count, sizeof(T), TypeCode<T>(), lifetime, net_msg_type);
    }
    /// Copies `count` values out; false (out untouched) for keys 0 and 0xDEADBEEF, missing keys, or
    /// another type or count.
    template <typename T>
    bool GetValues(u32 key, T* out, u32 count) const
    {
        return GetRaw(key, out, count, sizeof(T), TypeCode<T>());
    }
    template <typename T>
    bool GetValue(u32 key, T* out) const
    {
        return GetValues<T>(key, out, 1);
    }

    /// Stores raw values of a type code; the typed forms call it.
    bool SetRaw(u32 key, const void* values, u32 count, u32 value_size, u8 type, u8 lifetime, u8 net_msg_type);
    bool GetRaw(u32 key, void* out, u32 count, u32 value_size, u8 type) const;
    bool HasValue(u32 key) const;
    /// Removes a key and its values (message type 3 to the callback); false when absent.
    bool RemoveValue(u32 key);
    /// Removes every key of a lifetime class (message type 4 for each) and compacts the storage.
    void GarbageCollect(u8 lifetime);
    /// Debug text: one line per key from `first_line` on, under a title.
    void Dump(const char* title, u32 first_line, std::vector<char>* text) const;

    u32 GetKeyCount() const;
    u32 GetDataUsed() const;

    template <typename T>
    static constexpr u8 TypeCode()
    {
        if constexpr (std::is_same_v<T, float>)
            return E_TYPE_FLOAT;
        else if constexpr (std::is_same_v<T, CVector3f>)
            return E_TYPE_VECTOR3;
        else if constexpr (std::is_same_v<T, int>)
            return E_TYPE_INT;
        else if constexpr (std::is_same_v<T, unsigned int>)
            return E_TYPE_UINT;
        else if constexpr (std::is_same_v<T, bool>)
            return E_TYPE_BOOL;
        else if constexpr (sizeof(T) == 8)
            return E_TYPE_8BYTE;
        else if constexpr (sizeof(T) == 16)
            return E_TYPE_16BYTE;
        else
            return E_TYPE_NONE;
    }

private:
    struct SKey
    {
        u32 m_Key;
        u8 m_Type;
        u8 m_Flags; ///< low 4 bits lifetime class, high 4 bits network message type
        u16 m_Count;
        u32 m_Size;   ///< bytes of all values
        u32 m_Data;   ///< the values themselves when m_Size <= 4, else the offset in the data area
    };

    SKey* Find(u32 key) const;
    void RemoveAt(u32 index);

    mutable SThreadMutex m_Lock;
    SKey* m_Keys;
    u32 m_KeyCapacity;
    u32 m_KeyCount = 0;
    u8* m_DataArea;
    u32 m_DataSize;
    u32 m_DataUsed = 0;
    NetMsgCallback m_NetMsgCallback = nullptr;
    void* m_NetMsgUser = nullptr;
};
