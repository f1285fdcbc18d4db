// The fragment table (64 buckets of 16 slots by name hash) and fragment bundles: shared libraries in
// the program's folder that hand over a table through their GetFragmentTable export.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/file/process.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/cpufragment/cpufragment_local.h"

namespace
{
/// Longest routine name a bundle table may hold, and most records it may have: a table past either
/// is taken as unterminated and the bundle is refused.
constexpr u32 CPU_FRAGMENT_BUNDLE_MAX_NAME = 255;
constexpr u32 CPU_FRAGMENT_BUNDLE_MAX_ENTRIES = 4096;
constexpr u32 CPU_FRAGMENT_BUNDLE_PATH_SIZE = 1024;

typedef void (*GetFragmentTableFunction)(const SCpuFragmentTableEntry** out_table);

u32 RegisterOne(SCpuFragmentSystem* system, CpuFragmentFunction function, const char* name, u8 owner)
{
    const u32 hash = HashString(name);
    SCpuFragmentSlot* bucket = system->m_Table[hash & (CPU_FRAGMENT_BUCKET_COUNT - 1)];
    for (u32 i = 0; i < CPU_FRAGMENT_BUCKET_SLOTS; ++i)
    {
        SCpuFragmentSlot* slot = &bucket[i];
        if (slot->m_Function == nullptr || slot->m_Hash == hash)
        {
            slot->m_Hash = hash;
            slot->m_Owner = owner;
            slot->m_Function = function;
            if (system->m_RegisterHook)
                system->m_RegisterHook(hash, name, system->m_RegisterHookData);
            return E_CPU_FRAGMENT_RESULT_OK;
        }
    }
    return E_CPU_FRAGMENT_RESULT_NO_SPACE;
}

u32 RegisterTable(SCpuFragmentSystem* system, const SCpuFragmentTableEntry* table, u8 owner)
{
    for (const SCpuFragmentTableEntry* entry = table; entry->m_Function; ++entry)
    {
        VD_ASSERT(entry->m_Name != 0);
        if (!entry->m_Name)
            return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
        const u32 result = RegisterOne(system, entry->m_Function, entry->m_Name, owner);
        if (result != E_CPU_FRAGMENT_RESULT_OK)
            return result;
    }
    return E_CPU_FRAGMENT_RESULT_OK;
}

/// True when a table from a library is terminated within bounds and every record has a bounded name.
bool BundleTableIsWellFormed(const SCpuFragmentTableEntry* table)
{
    if (!table)
        return false;
    for (u32 i = 0; i < CPU_FRAGMENT_BUNDLE_MAX_ENTRIES; ++i)
    {
        if (!table[i].m_Function)
            return true;
        if (!table[i].m_Name || !memchr(table[i].m_Name, 0, CPU_FRAGMENT_BUNDLE_MAX_NAME + 1))
            return false;
    }
    return false;
}

/// A stem is a plain file name: no folder part, nothing that climbs out of the program's folder.
bool BundleStemIsPlain(const char* stem)
{
    return stem && stem[0] && !strchr(stem, '/') && !strchr(stem, '\\') && strcmp(stem, ".") != 0 &&
           strcmp(stem, "..") != 0;
}

bool RequireGlobalSystem()
{
    VD_ASSERT(CpuFragmentIsInit(CpuFragmentGetSystem()) &&
              "Can't register cpu-fragments if the global CpuFragmentSystem is not initialized.");
    return CpuFragmentIsInit(CpuFragmentGetSystem());
}
} // namespace

CpuFragmentFunction CpuFragmentTableFind(const SCpuFragmentSystem* system, u32 hash)
{
    const SCpuFragmentSlot* bucket = system->m_Table[hash & (CPU_FRAGMENT_BUCKET_COUNT - 1)];
    for (u32 i = 0; i < CPU_FRAGMENT_BUCKET_SLOTS; ++i)
    {
        if (bucket[i].m_Function && bucket[i].m_Hash == hash)
            return bucket[i].m_Function;
    }
    return nullptr;
}

void CpuFragmentReleaseBundle(SCpuFragmentSystem* system, u32 slot)
{
    SCpuFragmentBundle* bundle = &system->m_Bundles[slot];
    // Withdraw the routines first: after the library is gone, their addresses point at nothing. The
    // bucket is packed again so that a free slot keeps meaning "no later slot is used".
    for (u32 b = 0; b < CPU_FRAGMENT_BUCKET_COUNT; ++b)
    {
        SCpuFragmentSlot* bucket = system->m_Table[b];
        u32 kept = 0;
        for (u32 i = 0; i < CPU_FRAGMENT_BUCKET_SLOTS; ++i)
        {
            if (bucket[i].m_Function && bucket[i].m_Owner != slot)
                bucket[kept++] = bucket[i];
        }
        for (u32 i = kept; i < CPU_FRAGMENT_BUCKET_SLOTS; ++i)
            bucket[i] = SCpuFragmentSlot{};
    }
    const bool ret = dlclose(bundle->m_Library) == 0;
    VD_ASSERT(ret);
    (void)ret;
    bundle->m_Library = nullptr;
    bundle->m_StemHash = 0;
}

u32 CpuFragmentRegisterFragmentInSystem(SCpuFragmentSystem* system, CpuFragmentFunction function, const char* name)
{
    VD_ASSERT(system && function && name);
    if (!system || !function || !name)
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    return RegisterOne(system, function, name, CPU_FRAGMENT_OWNER_STATIC);
}

u32 CpuFragmentRegisterFragment(CpuFragmentFunction function, const char* name)
{
    if (!RequireGlobalSystem())
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    return CpuFragmentRegisterFragmentInSystem(CpuFragmentGetSystem(), function, name);
}

u32 CpuFragmentRegisterFragmentsInSystem(SCpuFragmentSystem* system, const SCpuFragmentTableEntry* table)
{
    VD_ASSERT(system && table);
    if (!system || !table)
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    return RegisterTable(system, table, CPU_FRAGMENT_OWNER_STATIC);
}

u32 CpuFragmentRegisterFragments(const SCpuFragmentTableEntry* table)
{
    if (!RequireGlobalSystem())
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    return CpuFragmentRegisterFragmentsInSystem(CpuFragmentGetSystem(), table);
}

u32 CpuFragmentLoadBundle(const char* stem)
{
    if (!RequireGlobalSystem())
        return E_CPU_FRAGMENT_RESULT_INTERNAL_ERROR;
    SCpuFragmentSystem* system = CpuFragmentGetSystem();
    if (!BundleStemIsPlain(stem))
    {
        VD_LOG_ERROR("CPUFRAGMENT", "Unable to load bundle %s: %s", stem ? stem : "(null)",
                     "a bundle is named by a plain file name in the program's folder");
        return E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE;
    }

    const u32 stem_hash = HashString(stem);
    for (u32 i = 0; i < CPU_FRAGMENT_MAX_BUNDLES; ++i)
    {
        if (system->m_Bundles[i].m_Library && system->m_Bundles[i].m_StemHash == stem_hash)
            CpuFragmentReleaseBundle(system, i);
    }
    u32 slot = CPU_FRAGMENT_MAX_BUNDLES;
    for (u32 i = 0; i < CPU_FRAGMENT_MAX_BUNDLES && slot == CPU_FRAGMENT_MAX_BUNDLES; ++i)
    {
        if (!system->m_Bundles[i].m_Library)
            slot = i;
    }
    if (slot == CPU_FRAGMENT_MAX_BUNDLES)
        return E_CPU_FRAGMENT_RESULT_TOO_MANY_BUNDLES;

    // Always the program's own folder by absolute path: the library search path is never consulted.
    char folder[CPU_FRAGMENT_BUNDLE_PATH_SIZE];
    const i32 folder_length = ProcessGetExecutableDirectory(folder, sizeof(folder));
    char path[CPU_FRAGMENT_BUNDLE_PATH_SIZE];
    const int path_length = snprintf(path, sizeof(path), "%s/%s%s", folder, stem, ".so");
    if (folder_length <= 0 || u32(folder_length) >= sizeof(folder) || path_length < 0 ||
        u32(path_length) >= sizeof(path))
    {
        VD_LOG_ERROR("CPUFRAGMENT", "Unable to load bundle %s: %s", stem, "the program's folder is not known");
        return E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE;
    }

    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        [[maybe_unused]] const char* error = dlerror();
        VD_LOG_ERROR("CPUFRAGMENT", "Unable to load bundle %s: %s", path, error ? error : "unknown error");
        return E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE;
    }
    GetFragmentTableFunction get_table = reinterpret_cast<GetFragmentTableFunction>(dlsym(library, "GetFragmentTable"));
    const SCpuFragmentTableEntry* table = nullptr;
    if (get_table)
        get_table(&table);
    if (!get_table || !BundleTableIsWellFormed(table))
    {
        VD_LOG_ERROR("CPUFRAGMENT", "Unable to load bundle %s: %s", path,
                     get_table ? "the fragment table is missing or malformed" : "no GetFragmentTable export");
        dlclose(library);
        return E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE;
    }

    system->m_Bundles[slot].m_Library = library;
    system->m_Bundles[slot].m_StemHash = stem_hash;
    const u32 result = RegisterTable(system, table, u8(slot));
    if (result != E_CPU_FRAGMENT_RESULT_OK)
    {
        CpuFragmentReleaseBundle(system, slot);
        return result;
    }
    return E_CPU_FRAGMENT_RESULT_OK;
}

u32 CpuFragmentGetBundleCount(const SCpuFragmentSystem* system)
{
    u32 count = 0;
    for (u32 i = 0; system && i < CPU_FRAGMENT_MAX_BUNDLES; ++i)
        count += system->m_Bundles[i].m_Library ? 1 : 0;
    return count;
}
