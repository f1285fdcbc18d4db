// The per-thread stack of named code scopes (CScopeManager, CScopeEntry) that diagnostics render as a short
// path of names; plus the platform name, byte-count scaling and text duplication used by developer tools.
#pragma once

#include "libs/corelibs/base/types.h"

constexpr i32 MAX_SCOPE_DEPTH = 256;

class CScopeEntry;

/// One thread's open scopes, outermost first; at most MAX_SCOPE_DEPTH - 1 at once.
class CScopeManager
{
public:
    /// Opens a scope; beyond the depth limit the push is reported and counted, and its pop is swallowed.
    void PushScope(const CScopeEntry& entry, bool lock);
    /// Closes the innermost scope (or swallows the pop of an ignored push).
    void PopScope();

    /// count <- min(count, open scopes); the address of the first of the innermost `count` names.
    const char* const* GetInnermostScopes(i32& count) const;
    /// Up to the three innermost names, outer first, joined by "->"; names that do not fit are left out
    /// from the outside in. Always terminated within `capacity` (nothing written when capacity is 0).
    void GetScopePath(char* out, u32 capacity) const;

    i32 GetActiveScopeCount() const { return m_nActiveScopes; }
    const char* GetCurrentName() const { return m_pCurrentName; }
    const void* GetCurrentValue() const { return m_pCurrentValue; }
    i32 GetLockedIndex() const { return m_LockedIndex; }
    /// Pushes ignored because the stack was full and whose pops are still to come.
    i32 GetIgnoredPushCount() const { return m_nIgnoredPushes; }

private:
    void AppendLevel(char* out, u32 capacity, i32 index, i32 depth_budget, i64 remaining) const;

    const char* m_Names[MAX_SCOPE_DEPTH] = {};
    const void* m_Values[MAX_SCOPE_DEPTH] = {};
    i32 m_nActiveScopes = 0;
    const char* m_pCurrentName = nullptr;
    const void* m_pCurrentValue = nullptr;
    i32 m_LockedIndex = -1;
    i32 m_nIgnoredPushes = 0;
};

/// The calling thread's manager, created on first use and freed when the thread ends; null (after the log
/// line "Out of memory when allocating scope manager") when no storage can be had.
CScopeManager* GetScopeManager();

/// A scope for its lifetime: pushed on the calling thread's manager at construction, popped at destruction.
class CScopeEntry
{
public:
    /// Reports a null function name ("_pFunction") and pushes anyway. With `lock`, the context value stays
    /// fixed for every scope opened inside this one.
    CScopeEntry(const char* _pFunction, const void* value, bool lock = false);
    ~CScopeEntry();
    CScopeEntry(const CScopeEntry&) = delete;
    CScopeEntry& operator=(const CScopeEntry&) = delete;

    const char* _pFunction;
    const void* m_pValue;
};

/// 16: the platform id the program's data is built for.
u32 GetPlatformId();
/// 16 "win64", 32 "durango", 64 "orbis", anything else "unknown".
const char* GetPlatformName(u32 id);
/// The name this build gives its platform-specific data: "linux64".
const char* GetCurrentPlatformName();

/// The count in the largest unit whose threshold it reaches ("b", "kb" from 900, "mb", "gb"); *unit receives
/// the unit text when unit is not null.
f32 ScaleByteCount(u64 count, const char** unit);

/// A copy of `text` from array new (free with delete[]); null for null.
char* DuplicateString(const char* text);
