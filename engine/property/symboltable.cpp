// The id-string symbol table: interning, the text index and the table's lifetime.
#include "engine/property/symboltable.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace ulv
{
namespace
{
// Every live table by its id.
std::map<u32, CSymbolTableBase*>* s_SymbolTables = nullptr;

i32 TextHash(const char* text, size_t length)
{
    u32 h = 0;
    for (size_t i = 0; i < length; ++i)
        h = h * 65599u + u32(i32(static_cast<signed char>(text[i])));
    i32 signed_hash = i32(h);
    return i32(u32(signed_hash) + u32(signed_hash >> 5));
}

u32 StartSlot(i32 hash, u32 capacity)
{
    u32 magnitude = hash < 0 ? 0u - u32(hash) : u32(hash);
    return magnitude % capacity;
}

const std::string s_EmptyText;
} // namespace

CSymbolTableCore::CSymbolTableCore(u32 id) : m_Id(id)
{
    m_Index.assign(INITIAL_INDEX_CAPACITY, -1);
    string_to_id("", 0);
}

CSymbolTableCore::~CSymbolTableCore()
{
    for (std::string* block : m_Blocks)
        delete[] block;
}

i32 CSymbolTableCore::FindSlot(const char* text, size_t length, i32 hash) const
{
    u32 capacity = u32(m_Index.size());
    u32 slot = StartSlot(hash, capacity);
    for (;;)
    {
        i32 id = m_Index[slot];
        if (id < 0)
            return -1 - i32(slot);
        const std::string& stored = id_to_string(u32(id));
        if (stored.size() == length && std::memcmp(stored.data(), text, length) == 0)
            return id;
        if (++slot == capacity)
            slot = 0;
    }
}

void CSymbolTableCore::Rebuild(u32 capacity)
{
    std::vector<i32> old = std::move(m_Index);
    m_Index.assign(capacity, -1);
    m_IndexUsed = 0;
    for (i32 id : old)
    {
        if (id < 0)
            continue;
        const std::string& text = id_to_string(u32(id));
        InsertIndex(u32(id), TextHash(text.data(), text.size()));
    }
}

void CSymbolTableCore::InsertIndex(u32 id, i32 hash)
{
    u32 capacity = u32(m_Index.size());
    if (capacity / 2 < m_IndexUsed + 1)
    {
        Rebuild(11 + u32(1.3f * f32(capacity)));
        capacity = u32(m_Index.size());
    }
    u32 slot = StartSlot(hash, capacity);
    while (m_Index[slot] >= 0)
        if (++slot == capacity)
            slot = 0;
    m_Index[slot] = i32(id);
    ++m_IndexUsed;
}

u32 CSymbolTableCore::string_to_id(const char* text, size_t length)
{
    i32 hash = TextHash(text, length);
    i32 found = FindSlot(text, length, hash);
    if (found >= 0)
        return u32(found);
    if (m_Locked)
    {
        LogPrint(E_LOG_ERROR, "Id_string", __FILE__, __LINE__, "CSymbolTable::string_to_id() - Symboltable has been locked.");
        std::abort();
    }
    u32 id = m_Count;
    if (id == BLOCK_SIZE * m_Blocks.size())
        m_Blocks.push_back(new std::string[BLOCK_SIZE]);
    m_Blocks[id / BLOCK_SIZE][id % BLOCK_SIZE].assign(text, length);
    InsertIndex(id, hash);
    ++m_Count;
    return id;
}

const std::string& CSymbolTableCore::id_to_string(u32 id) const
{
    VD_ASSERT(id < m_Count);
    if (id >= m_Count)
        return s_EmptyText;
    return m_Blocks[id / BLOCK_SIZE][id % BLOCK_SIZE];
}

CSymbolTableCore* SymbolTableAcquire(CSymbolTableCore** instance, u32 id, CSymbolTableCore* (*create)(u32))
{
    if (!*instance)
    {
        if (!s_SymbolTables)
            s_SymbolTables = new std::map<u32, CSymbolTableBase*>();
        auto found = s_SymbolTables->find(id);
        if (found != s_SymbolTables->end())
        {
            *instance = static_cast<CSymbolTableCore*>(found->second);
        }
        else
        {
            *instance = create(id);
            (*s_SymbolTables)[(*instance)->GetId()] = *instance;
        }
    }
    (*instance)->AddReference();
    return *instance;
}

void SymbolTableRelease(CSymbolTableCore** instance)
{
    CSymbolTableCore* table = *instance;
    if (!table || !table->ReleaseReference())
        return;
    std::map<u32, CSymbolTableBase*>* tc = s_SymbolTables;
    VD_ASSERT(tc != 0x0);
    if (tc)
    {
        tc->erase(table->GetId());
        if (tc->empty())
        {
            delete tc;
            s_SymbolTables = nullptr;
        }
    }
    delete table;
    *instance = nullptr;
}
} // namespace ulv
