// Per-thread scope stacks, the scope path text, and the small developer helpers.
#include "engine/ulvcore/scopemanager.h"

#include <cstring>
#include <memory>
#include <new>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
struct SScopeManagerRelease
{
    void operator()(CScopeManager* manager) const
    {
        manager->~CScopeManager();
        AllocatorFree(AllocatorGetDefault(), manager);
    }
};

thread_local std::unique_ptr<CScopeManager, SScopeManagerRelease> t_ScopeManager;

/// Appends `text` to the terminated string in out, never past capacity - 1 characters.
void AppendBounded(char* out, u32 capacity, const char* text)
{
    const size_t used = std::strlen(out);
    if (used + 1 >= capacity)
        return;
    const size_t room = capacity - 1 - used;
    size_t length = std::strlen(text);
    if (length > room)
        length = room;
    std::memcpy(out + used, text, length);
    out[used + length] = '\0';
}
} // namespace

CScopeManager* GetScopeManager()
{
    if (!t_ScopeManager)
    {
        void* storage = AllocatorAlloc(AllocatorGetDefault(), sizeof(CScopeManager), alignof(CScopeManager));
        if (storage == nullptr)
        {
            LogPrint(E_LOG_ERROR, "ULVCORE", __FILE__, __LINE__, "Out of memory when allocating scope manager");
            VD_ASSERT(false);
            return nullptr;
        }
        t_ScopeManager.reset(new (storage) CScopeManager());
    }
    return t_ScopeManager.get();
}

void CScopeManager::PushScope(const CScopeEntry& entry, bool lock)
{
    VD_ASSERT(m_nActiveScopes >= 0 && m_nActiveScopes < (MAX_SCOPE_DEPTH-1));
    if (!(m_nActiveScopes >= 0 && m_nActiveScopes < MAX_SCOPE_DEPTH - 1))
    {
        // Counted so that the matching pop leaves the open scopes as they are.
        ++m_nIgnoredPushes;
        return;
    }
    const i32 i = m_nActiveScopes;
    m_pCurrentName = entry._pFunction;
    if (entry.m_pValue != nullptr && m_LockedIndex < 0)
        m_pCurrentValue = entry.m_pValue;
    if (lock && m_LockedIndex < 0)
        m_LockedIndex = i;
    m_Names[i] = m_pCurrentName;
    m_Values[i] = m_pCurrentValue;
    m_nActiveScopes = i + 1;
}

void CScopeManager::PopScope()
{
    if (m_nIgnoredPushes > 0)
    {
        --m_nIgnoredPushes;
        return;
    }
    if (m_nActiveScopes <= 0)
        return;
    const i32 n = --m_nActiveScopes;
    m_pCurrentName = n - 1 >= 0 ? m_Names[n - 1] : nullptr;
    m_pCurrentValue = n - 1 >= 0 ? m_Values[n - 1] : nullptr;
    if (m_LockedIndex >= n)
        m_LockedIndex = -1;
}

const char* const* CScopeManager::GetInnermostScopes(i32& count) const
{
    if (count > m_nActiveScopes)
        count = m_nActiveScopes;
    if (count < 0)
        count = 0;
    return &m_Names[m_nActiveScopes - count];
}

void CScopeManager::AppendLevel(char* out, u32 capacity, i32 index, i32 depth_budget, i64 remaining) const
{
    const char* name = m_Names[index] != nullptr ? m_Names[index] : "";
    remaining -= i64(std::strlen(name));
    if (remaining < 3)
        return;
    if (depth_budget > 1 && index > 0)
        AppendLevel(out, capacity, index - 1, depth_budget - 1, remaining);
    if (out[0] != '\0')
        AppendBounded(out, capacity, "->");
    AppendBounded(out, capacity, name);
}

void CScopeManager::GetScopePath(char* out, u32 capacity) const
{
    if (out == nullptr || capacity == 0)
        return;
    out[0] = '\0';
    if (m_nActiveScopes > 0)
        AppendLevel(out, capacity, m_nActiveScopes - 1, 3, i64(capacity));
}

CScopeEntry::CScopeEntry(const char* function, const void* value, bool lock) : _pFunction(function), m_pValue(value)
{
    VD_ASSERT(_pFunction);
    if (CScopeManager* manager = GetScopeManager())
        manager->PushScope(*this, lock);
}

CScopeEntry::~CScopeEntry()
{
    if (CScopeManager* manager = GetScopeManager())
        manager->PopScope();
}

// Developer helpers ------------------------------------------------------------------------------------

u32 GetPlatformId()
{
    return 16;
}

const char* GetPlatformName(u32 id)
{
    switch (id)
    {
    case 16:
        return "win64";
    case 32:
        return "durango";
    case 64:
        return "orbis";
    default:
        return "unknown";
    }
}

const char* GetCurrentPlatformName()
{
    // The Linux build names its own data folders ("archives_linux64"); the id table above keeps the
    // names other builds' data uses.
    return "linux64";
}

namespace
{
struct SByteUnit
{
    u64 m_Threshold;
    f32 m_Divisor;
    const char* m_pUnit;
};
const SByteUnit BYTE_UNITS[] = {
    {0, 1.0f, "b"},
    {900, 1024.0f, "kb"},
    {921600, 1048576.0f, "mb"},
    {943718400, 1073741824.0f, "gb"},
    {0, 0.0f, nullptr},
};
} // namespace

f32 ScaleByteCount(u64 count, const char** unit)
{
    const SByteUnit* chosen = &BYTE_UNITS[0];
    for (const SByteUnit* row = BYTE_UNITS; row->m_pUnit != nullptr && count >= row->m_Threshold; ++row)
        chosen = row;
    if (unit != nullptr)
        *unit = chosen->m_pUnit;
    return f32(count) / chosen->m_Divisor;
}

char* DuplicateString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text) + 1;
    char* copy = new char[length];
    std::memcpy(copy, text, length);
    return copy;
}
