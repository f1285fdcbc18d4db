// Stands in for the save system until saving exists: typed local data slots registered by key that
// hold their default record; loading finds no file and keeps the default, and nothing is written.
#pragma once

#include <string>

#include "libs/corelibs/base/types.h"

namespace NSaveLoad
{
/// Result of a load: 0 success; 15006 the file cannot be opened.
enum ELocalDataResult : u32
{
    E_LOCAL_DATA_OK = 0,
    E_LOCAL_DATA_CANNOT_OPEN = 15006,
};

/// Base of every save slot: a key (hashed), a data version and a store kind, registered with the
/// process-wide list for its life.
class CLocalDataStore
{
public:
    CLocalDataStore(const char* key, u32 version, u32 kind);
    /// Leaves the list.
    virtual ~CLocalDataStore();
    CLocalDataStore(const CLocalDataStore&) = delete;
    CLocalDataStore& operator=(const CLocalDataStore&) = delete;

    /// There is no saved data: resets to the default record and answers E_LOCAL_DATA_CANNOT_OPEN.
    ELocalDataResult Load();
    /// Replaces the record by a default one.
    virtual void CreateDefaultData() = 0;
    /// The current record.
    virtual void* GetDataPointer() = 0;

    const std::string& GetKey() const { return m_Key; }
    u32 GetKeyHash() const { return m_KeyHash; }
    u32 GetVersion() const { return m_Version; }
    u32 GetKind() const { return m_Kind; }
    void SetChanged(bool changed) { m_Changed = changed; }
    bool IsChanged() const { return m_Changed; }

    /// The registered store whose key hashes to `key_hash`, or null.
    static CLocalDataStore* Find(u32 key_hash);
    /// Number of registered stores.
    static u32 GetCount();

private:
    std::string m_Key;
    u32 m_KeyHash;
    u32 m_Version;
    u32 m_Kind;
    bool m_Changed = false;
    CLocalDataStore* m_Next = nullptr;
};

/// A slot owning one record of type T, default-constructed until loaded.
template <class T>
class CLocalDataObject : public CLocalDataStore
{
public:
    CLocalDataObject(const char* key, u32 version, u32 kind) : CLocalDataStore(key, version, kind) {}

    void CreateDefaultData() override { m_Data = T(); }
    void* GetDataPointer() override { return &m_Data; }
    T& GetData() { return m_Data; }
    const T& GetData() const { return m_Data; }

private:
    T m_Data{};
};
} // namespace NSaveLoad
