// Id-strings: small integers standing for texts interned in one process-wide symbol table per tag.
// The table lives exactly as long as at least one id-string exists.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

namespace ulv
{
class CSymbolTableBase
{
public:
    virtual ~CSymbolTableBase() {}
    virtual u32 GetId() const = 0;
};

/// Texts in blocks of 1000 (never moved), an open-addressed index from text to id, a reference count
/// and a lock against new texts. Id 0 is the empty text.
class CSymbolTableCore : public CSymbolTableBase
{
public:
    static constexpr u32 BLOCK_SIZE = 1000;
    static constexpr u32 INITIAL_INDEX_CAPACITY = 1000;

    explicit CSymbolTableCore(u32 id);
    ~CSymbolTableCore() override;
    u32 GetId() const override { return m_Id; }

    /// The id of the text, adding it when new. Adding to a locked table logs "CSymbolTable::string_to_id()
    /// - Symboltable has been locked." on channel "Id_string" and stops the program.
    u32 string_to_id(const char* text) { return string_to_id(text, std::char_traits<char>::length(text)); }
    u32 string_to_id(const char* text, size_t length);
    /// The text of an id; the empty text for ids not handed out.
    const std::string& id_to_string(u32 id) const;

    u32 GetCount() const { return m_Count; }
    u32 GetIndexCapacity() const { return u32(m_Index.size()); }
    void SetLocked(bool locked) { m_Locked = locked; }
    bool IsLocked() const { return m_Locked; }

    void AddReference() { m_References.fetch_add(1); }
    /// True when that was the last reference.
    bool ReleaseReference() { return m_References.fetch_sub(1) == 1; }

private:
    i32 FindSlot(const char* text, size_t length, i32 hash) const;
    void InsertIndex(u32 id, i32 hash);
    void Rebuild(u32 capacity);

    std::vector<std::string*> m_Blocks;
    u32 m_Count = 0;
    std::vector<i32> m_Index;
    u32 m_IndexUsed = 0;
    std::atomic<i32> m_References{0};
    bool m_Locked = false;
    u32 m_Id;
};

/// The table of one tag kind.
template <class Tag>
class CSymbolTable : public CSymbolTableCore
{
public:
    using CSymbolTableCore::CSymbolTableCore;
    /// The process-wide table of this tag, or null while no id-string exists.
    static CSymbolTableCore*& Instance()
    {
        static CSymbolTableCore* s_Instance = nullptr;
        return s_Instance;
    }
};

/// Takes a reference on the table `*instance` (creating and registering it under `id` when needed).
CSymbolTableCore* SymbolTableAcquire(CSymbolTableCore** instance, u32 id, CSymbolTableCore* (*create)(u32));
/// Drops a reference; the last one destroys the table and clears `*instance`.
void SymbolTableRelease(CSymbolTableCore** instance);

/// An interned text: holds one reference on its table while it lives.
template <class Tag, u32 Id>
class idstring
{
public:
    idstring() : m_Id(0) { Acquire(); }
    /// Null gives id 0.
    idstring(const char* text)
    {
        CSymbolTableCore* table = Acquire();
        m_Id = text ? table->string_to_id(text) : 0;
    }
    idstring(const char* text, size_t length) { m_Id = Acquire()->string_to_id(text, length); }
    idstring(const std::string& text) : idstring(text.data(), text.size()) {}
    idstring(const idstring& other) : m_Id(other.m_Id) { Acquire(); }
    idstring& operator=(const idstring& other)
    {
        m_Id = other.m_Id;
        return *this;
    }
    ~idstring() { SymbolTableRelease(Table()); }

    u32 GetId() const { return m_Id; }
    const std::string& str() const { return (*Table())->id_to_string(m_Id); }
    const char* c_str() const { return str().c_str(); }
    bool operator==(const idstring& other) const { return m_Id == other.m_Id; }
    bool operator!=(const idstring& other) const { return m_Id != other.m_Id; }

    /// The table of this kind (valid while an id-string exists).
    static CSymbolTableCore* GetTable() { return *Table(); }

private:
    static CSymbolTableCore** Table() { return &CSymbolTable<Tag>::Instance(); }
    static CSymbolTableCore* Create(u32 id) { return new CSymbolTable<Tag>(id); }
    static CSymbolTableCore* Acquire() { return SymbolTableAcquire(Table(), Id, &Create); }

    u32 m_Id;
};
} // namespace ulv

/// The tag of the property containers' id-strings.
struct PropertyContainerIdStringTag
{
};
