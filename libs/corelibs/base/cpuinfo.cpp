// Processor identification through CPUID, the OS's extended-state check for AVX, and processor counts
// from the affinity mask and the kernel's topology files.
#include "libs/corelibs/base/cpuinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VD_CPU_X86 1
#else
#define VD_CPU_X86 0
#endif

namespace
{
constexpr u32 LEAF_BASIC_FEATURES = 0x00000001u;
constexpr u32 LEAF_EXTENDED_FEATURES = 0x00000007u;
constexpr u32 LEAF_EXTENDED_MAX = 0x80000000u;
constexpr u32 LEAF_EXTENDED_INFO = 0x80000001u;
constexpr u32 LEAF_BRAND_FIRST = 0x80000002u;
constexpr u32 LEAF_BRAND_LAST = 0x80000004u;
// XCR0: bit 1 SSE (XMM) state, bit 2 AVX (upper YMM) state.
constexpr u64 XCR0_SSE_AND_YMM = 0x6;

enum ECpuRegister : u32
{
    E_CPU_REGISTER_EAX,
    E_CPU_REGISTER_EBX,
    E_CPU_REGISTER_ECX,
    E_CPU_REGISTER_EDX
};

// Where one bit of the mask comes from.
struct SFeatureSource
{
    u32 m_Leaf;
    ECpuRegister m_Register;
    u32 m_Bit;
};

const SFeatureSource g_FeatureSources[] = {
#define VD_CPU_FEATURE_SOURCE(name, leaf, reg, bit) {leaf, E_CPU_REGISTER_##reg, bit},
    VD_CPU_FEATURE_LIST(VD_CPU_FEATURE_SOURCE)
#undef VD_CPU_FEATURE_SOURCE
};
static_assert(E_CPU_FEATURE_COUNT == 52, "the mask has 52 feature bits; 52 to 63 stay clear");
static_assert(E_CPU_FEATURE_AVX == 13 && E_CPU_FEATURE_OSXSAVE == 12, "callers rely on these indices");

u32 RegisterValue(const SCpuRegisters& registers, ECpuRegister which)
{
    switch (which)
    {
    case E_CPU_REGISTER_EAX:
        return registers.m_Eax;
    case E_CPU_REGISTER_EBX:
        return registers.m_Ebx;
    case E_CPU_REGISTER_ECX:
        return registers.m_Ecx;
    default:
        return registers.m_Edx;
    }
}

// ORs the mask bits that come from one leaf's results.
void AddFeaturesOfLeaf(SCpuInfo* info, u32 leaf, const SCpuRegisters& registers)
{
    for (u32 i = 0; i < E_CPU_FEATURE_COUNT; ++i)
    {
        const SFeatureSource& source = g_FeatureSources[i];
        if (source.m_Leaf == leaf)
            info->m_Features |= CpuFeatureFromRegister(RegisterValue(registers, source.m_Register), source.m_Bit, i);
    }
}

void StoreRegister(char* out, u32 value)
{
    std::memcpy(out, &value, sizeof(value));
}

SCpuRegisters QueryThisProcessor(u32 leaf, void*)
{
    return CpuQuery(leaf);
}

// The process-wide record, filled on first use; the initialiser below makes that first use happen
// during static initialisation.
const SCpuInfo& ProcessCpuInfo()
{
    static const SCpuInfo s_Info = [] {
        SCpuInfo info;
        CpuInfoInit(&info);
        return info;
    }();
    return s_Info;
}

[[maybe_unused]] const bool g_CpuInfoReady = (ProcessCpuInfo(), true);

// Reads a small non-negative decimal number from a file; -1 when it cannot.
i64 ReadNumberFile(const char* path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[32];
    ssize_t got = read(fd, text, sizeof(text) - 1);
    close(fd);
    if (got <= 0)
        return -1;
    text[got] = '\0';
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (end == text || value < 0)
        return -1;
    return value;
}

// The processors of this process's affinity mask; false when it cannot be read.
bool GetAffinity(cpu_set_t* set)
{
    CPU_ZERO(set);
    return sched_getaffinity(0, sizeof(*set), set) == 0 && CPU_COUNT(set) > 0;
}

u32 CountLogicalProcessors(const cpu_set_t* set, bool have_set)
{
    if (have_set)
        return u32(CPU_COUNT(set));
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? u32(online) : 1;
}

// Physical cores behind the processors of the set: distinct (package, core) pairs from the kernel's
// topology files. 0 when the topology cannot be read.
u32 CountCores(const cpu_set_t* set)
{
    u64 seen[CPU_SETSIZE];
    u32 seen_count = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    {
        if (!CPU_ISSET(cpu, set))
            continue;
        char path[128];
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/core_id", cpu);
        i64 core = ReadNumberFile(path);
        std::snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/physical_package_id", cpu);
        i64 package = ReadNumberFile(path);
        if (core < 0 || package < 0)
            return 0;
        u64 key = (u64(package) << 32) | u64(core & 0xFFFFFFFF);
        bool known = false;
        for (u32 i = 0; i < seen_count && !known; ++i)
            known = seen[i] == key;
        if (!known)
            seen[seen_count++] = key;
    }
    return seen_count;
}
} // namespace

SCpuRegisters CpuQuery(u32 leaf)
{
    SCpuRegisters registers = {};
#if VD_CPU_X86
    __cpuid_count(leaf, 0, registers.m_Eax, registers.m_Ebx, registers.m_Ecx, registers.m_Edx);
#else
    (void)leaf;
#endif
    return registers;
}

void CpuInfoInit(SCpuInfo* info)
{
    CpuInfoInitWithQuery(info, &QueryThisProcessor, nullptr);
}

void CpuInfoInitWithQuery(SCpuInfo* info, CpuQueryFunction query, void* user)
{
    std::memset(info, 0, sizeof(*info));

    SCpuRegisters basic = query(0, user);
    u32 highest_basic = basic.m_Eax;
    StoreRegister(info->m_Vendor + 0, basic.m_Ebx);
    StoreRegister(info->m_Vendor + 4, basic.m_Edx);
    StoreRegister(info->m_Vendor + 8, basic.m_Ecx);
    u32 highest_extended = query(LEAF_EXTENDED_MAX, user).m_Eax;

    if (highest_extended >= LEAF_BRAND_LAST)
    {
        char* write = info->m_Brand;
        for (u32 leaf = LEAF_BRAND_FIRST; leaf <= LEAF_BRAND_LAST; ++leaf)
        {
            SCpuRegisters brand = query(leaf, user);
            StoreRegister(write + 0, brand.m_Eax);
            StoreRegister(write + 4, brand.m_Ebx);
            StoreRegister(write + 8, brand.m_Ecx);
            StoreRegister(write + 12, brand.m_Edx);
            write += 16;
        }
    }
    if (highest_basic >= LEAF_BASIC_FEATURES)
        AddFeaturesOfLeaf(info, LEAF_BASIC_FEATURES, query(LEAF_BASIC_FEATURES, user));
    if (highest_basic >= LEAF_EXTENDED_FEATURES)
        AddFeaturesOfLeaf(info, LEAF_EXTENDED_FEATURES, query(LEAF_EXTENDED_FEATURES, user));
    if (highest_extended >= LEAF_EXTENDED_INFO)
        AddFeaturesOfLeaf(info, LEAF_EXTENDED_INFO, query(LEAF_EXTENDED_INFO, user));
}

const char* CpuInfoGetVendor()
{
    return ProcessCpuInfo().m_Vendor;
}

const char* CpuInfoGetBrand()
{
    return ProcessCpuInfo().m_Brand;
}

bool CpuInfoHasFeature(u32 index)
{
    return CpuFeaturesHas(CpuInfoGetFeatures(), index);
}

SCpuFeatures CpuInfoGetFeatures()
{
    return SCpuFeatures{{ProcessCpuInfo().m_Features, 0}};
}

bool CpuFeaturesHas(const SCpuFeatures& set, u32 index)
{
    return index < 64 && ((set.m_Words[0] >> index) & 1) != 0;
}

u64 CpuFeatureFromRegister(u32 value, u32 register_bit, u32 feature)
{
    if (register_bit >= 32 || feature >= 64)
        return 0;
    return ((value >> register_bit) & 1) ? (u64(1) << feature) : 0;
}

u64 CpuReadXcr0()
{
#if VD_CPU_X86
    if (!CpuInfoHasFeature(E_CPU_FEATURE_OSXSAVE))
        return 0;
    u32 low = 0;
    u32 high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (u64(high) << 32) | low;
#else
    return 0;
#endif
}

bool CpuFeaturesAvxUsable(u64 features, u64 xcr0)
{
    SCpuFeatures set = {{features, 0}};
    return CpuFeaturesHas(set, E_CPU_FEATURE_AVX) && CpuFeaturesHas(set, E_CPU_FEATURE_OSXSAVE) &&
           (xcr0 & XCR0_SSE_AND_YMM) == XCR0_SSE_AND_YMM;
}

bool CpuInfoCanUseAvx()
{
    return CpuFeaturesAvxUsable(ProcessCpuInfo().m_Features, CpuReadXcr0());
}

u32 CpuGetProcessorCount()
{
    return GetProcessorCounts(nullptr);
}

u32 GetProcessorCounts(u32* core_count)
{
    cpu_set_t set;
    bool have_set = GetAffinity(&set);
    u32 logical = CountLogicalProcessors(&set, have_set);
    if (core_count)
    {
        u32 cores = have_set ? CountCores(&set) : 0;
        // Without readable topology every logical processor counts as a core of its own.
        *core_count = cores > 0 ? cores : logical;
    }
    return logical;
}
