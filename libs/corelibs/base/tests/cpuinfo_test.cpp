// Processor identification: feature-bit layout over a scripted CPUID, leaf limits, the AVX usability
// check, and agreement with what the kernel reports about this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <sched.h>
#include <unistd.h>

#include "libs/corelibs/base/cpuinfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TEST_CPU_X86 1
#else
#define TEST_CPU_X86 0
#endif

namespace
{
// A scripted processor: the highest leaves and the answers of each leaf; unknown leaves answer zero.
struct SFakeCpu
{
    u32 m_HighestBasic = 0;
    u32 m_HighestExtended = 0;
    SCpuRegisters m_Vendor = {};
    std::map<u32, SCpuRegisters> m_Leaves;
    std::set<u32> m_Asked;
};

SCpuRegisters FakeQuery(u32 leaf, void* user)
{
    SFakeCpu* cpu = static_cast<SFakeCpu*>(user);
    cpu->m_Asked.insert(leaf);
    if (leaf == 0)
    {
        SCpuRegisters r = cpu->m_Vendor;
        r.m_Eax = cpu->m_HighestBasic;
        return r;
    }
    if (leaf == 0x80000000u)
        return SCpuRegisters{cpu->m_HighestExtended, 0, 0, 0};
    auto it = cpu->m_Leaves.find(leaf);
    return it == cpu->m_Leaves.end() ? SCpuRegisters{} : it->second;
}

u32 Chars(const char* four)
{
    u32 value;
    std::memcpy(&value, four, 4);
    return value;
}

// Every feature leaf answers with all bits set, so only the leaf limits decide what is read.
SFakeCpu AllOnesCpu(u32 highest_basic, u32 highest_extended)
{
    SFakeCpu cpu;
    cpu.m_HighestBasic = highest_basic;
    cpu.m_HighestExtended = highest_extended;
    const SCpuRegisters ones = {~0u, ~0u, ~0u, ~0u};
    for (u32 leaf : {1u, 7u, 0x80000001u, 0x80000002u, 0x80000003u, 0x80000004u})
        cpu.m_Leaves[leaf] = ones;
    return cpu;
}

u64 BitRange(u32 first, u32 last)
{
    u64 mask = 0;
    for (u32 i = first; i <= last; ++i)
        mask |= u64(1) << i;
    return mask;
}

std::string ProcCpuInfoField(const char* field)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
    {
        if (line.compare(0, std::strlen(field), field) == 0)
        {
            size_t colon = line.find(':');
            if (colon != std::string::npos)
                return line.substr(colon + 1);
        }
    }
    return std::string();
}

std::string Trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}
} // namespace

// ---- Layout over a scripted processor ----

TEST(CpuInfo, VendorAndBrandTexts)
{
    SFakeCpu cpu;
    cpu.m_HighestBasic = 1;
    cpu.m_HighestExtended = 0x80000004u;
    cpu.m_Vendor = {0, Chars("Genu"), Chars("ntel"), Chars("ineI")}; // EBX, EDX, ECX make the text
    const char brand[] = "Imaginary(R) Core(TM) Processor 9000 @ 4.00GHz  "; // 48 characters
    static_assert(sizeof(brand) == 49);
    for (u32 i = 0; i < 3; ++i)
    {
        const char* part = brand + 16 * i;
        cpu.m_Leaves[0x80000002u + i] = {Chars(part), Chars(part + 4), Chars(part + 8), Chars(part + 12)};
    }

    SCpuInfo info;
    std::memset(&info, 0xCC, sizeof(info));
    CpuInfoInitWithQuery(&info, &FakeQuery, &cpu);
    EXPECT_STREQ(info.m_Vendor, "GenuineIntel");
    for (u32 i = 12; i < 16; ++i)
        EXPECT_EQ(info.m_Vendor[i], 0) << i;
    EXPECT_EQ(std::string(info.m_Brand, 48), std::string(brand, 48));
    for (u32 i = 48; i < 64; ++i)
        EXPECT_EQ(info.m_Brand[i], 0) << i;
}

TEST(CpuInfo, EachSourceBitLandsOnItsFeatureIndex)
{
    struct SCase
    {
        u32 m_Leaf;
        u32 m_Register; // 0 EAX, 1 EBX, 2 ECX, 3 EDX
        u32 m_Bit;
        u64 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, 2, 0, u64(1) << 0, "SSE3"},
        {1, 2, 12, u64(1) << 4, "FMA"},
        {1, 2, 27, u64(1) << 12, "OSXSAVE"},
        {1, 2, 28, u64(1) << 13, "AVX"},
        {1, 2, 30, u64(1) << 15, "RDRAND, last from leaf 1 ECX"},
        {1, 3, 5, u64(1) << 16, "MSR, first from leaf 1 EDX"},
        {1, 3, 26, u64(1) << 24, "SSE2"},
        {7, 1, 0, u64(1) << 25, "FSGSBASE, first from leaf 7 EBX"},
        {7, 1, 5, u64(1) << 28, "AVX2"},
        {7, 1, 29, u64(1) << 39, "SHA"},
        {7, 2, 0, u64(1) << 40, "PREFETCHWT1 from leaf 7 ECX"},
        {0x80000001u, 2, 0, u64(1) << 41, "LAHF/SAHF"},
        {0x80000001u, 2, 5, (u64(1) << 42) | (u64(1) << 43), "one bit gives both LZCNT and ABM"},
        {0x80000001u, 2, 21, u64(1) << 46, "last from extended ECX"},
        {0x80000001u, 3, 11, u64(1) << 47, "SYSCALL"},
        {0x80000001u, 3, 31, u64(1) << 51, "3DNOW, the highest bit"},
        {1, 2, 2, 0, "an unlisted bit sets nothing"},
        {1, 0, 28, 0, "the right bit in the wrong register sets nothing"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SFakeCpu cpu;
        cpu.m_HighestBasic = 7;
        cpu.m_HighestExtended = 0x80000001u;
        SCpuRegisters r = {};
        u32* registers[] = {&r.m_Eax, &r.m_Ebx, &r.m_Ecx, &r.m_Edx};
        *registers[c.m_Register] = 1u << c.m_Bit;
        cpu.m_Leaves[c.m_Leaf] = r;
        SCpuInfo info;
        CpuInfoInitWithQuery(&info, &FakeQuery, &cpu);
        EXPECT_EQ(info.m_Features, c.m_Expected);
    }
}

TEST(CpuInfo, LeafLimitsDecideWhatIsRead)
{
    struct SCase
    {
        u32 m_HighestBasic;
        u32 m_HighestExtended;
        u64 m_Features;
        bool m_Brand;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {7, 0x80000004u, BitRange(0, 51), true, "everything: bits 52 to 63 stay clear"},
        {7, 0, BitRange(0, 40), false, "no extended leaves: no brand, bits 41 to 51 clear"},
        {7, 0x7FFFFFFFu, BitRange(0, 40), false, "an extended maximum below the range counts as none"},
        {6, 0x80000004u, BitRange(0, 24) | BitRange(41, 51), true, "highest basic leaf 6: bits 25 to 40 clear"},
        {0, 0x80000001u, BitRange(41, 51), false, "only leaf 0 and extended leaf 1"},
        {7, 0x80000003u, BitRange(0, 51), false, "brand needs all three brand leaves"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SFakeCpu cpu = AllOnesCpu(c.m_HighestBasic, c.m_HighestExtended);
        SCpuInfo info;
        CpuInfoInitWithQuery(&info, &FakeQuery, &cpu);
        EXPECT_EQ(info.m_Features, c.m_Features);
        EXPECT_EQ(info.m_Brand[0] != 0, c.m_Brand);
        EXPECT_EQ(cpu.m_Asked.count(7) != 0, c.m_HighestBasic >= 7) << "leaf 7 asked only when it exists";
    }
}

// ---- Queries ----

TEST(CpuInfo, FeatureTestsStayInRange)
{
    SCpuFeatures set = {{u64(1) << 63 | 1, 0}};
    EXPECT_TRUE(CpuFeaturesHas(set, 0));
    EXPECT_TRUE(CpuFeaturesHas(set, 63));
    EXPECT_FALSE(CpuFeaturesHas(set, 1));
    EXPECT_FALSE(CpuFeaturesHas(set, 64));
    EXPECT_FALSE(CpuFeaturesHas(set, 1000));
    EXPECT_FALSE(CpuInfoHasFeature(64));
    EXPECT_EQ(CpuInfoGetFeatures().m_Words[1], 0u);

    EXPECT_EQ(CpuFeatureFromRegister(0x10000000u, 28, 13), u64(1) << 13);
    EXPECT_EQ(CpuFeatureFromRegister(0xEFFFFFFFu, 28, 13), 0u);
    EXPECT_EQ(CpuFeatureFromRegister(0x80000000u, 31, 51), u64(1) << 51);
}

TEST(CpuInfo, AvxNeedsTheOsToSaveYmmState)
{
    const u64 avx = u64(1) << E_CPU_FEATURE_AVX;
    const u64 osxsave = u64(1) << E_CPU_FEATURE_OSXSAVE;
    struct SCase
    {
        u64 m_Features;
        u64 m_Xcr0;
        bool m_Usable;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {avx | osxsave, 0x7, true, "x87, SSE and YMM state enabled"},
        {avx | osxsave, 0xE7, true, "AVX-512 state on top"},
        {avx | osxsave, 0x3, false, "the OS does not save YMM: AVX would fault"},
        {avx | osxsave, 0x5, false, "YMM without SSE state"},
        {avx, 0x7, false, "XSAVE not enabled by the OS"},
        {osxsave, 0x7, false, "no AVX"},
        {0, 0, false, "nothing"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(CpuFeaturesAvxUsable(c.m_Features, c.m_Xcr0), c.m_Usable);
    }
}

// ---- This machine ----

#if TEST_CPU_X86
namespace
{
__attribute__((target("avx"))) float AddWithAvx(float a, float b)
{
    volatile float in[8] = {a, a, a, a, a, a, a, a};
    float out[8];
    __m256 x = _mm256_set_ps(in[7], in[6], in[5], in[4], in[3], in[2], in[1], in[0]);
    _mm256_storeu_ps(out, _mm256_add_ps(x, _mm256_set1_ps(b)));
    return out[7];
}

bool KernelHasFlag(const std::string& flags, const char* flag)
{
    std::istringstream words(flags);
    std::string word;
    while (words >> word)
    {
        if (word == flag)
            return true;
    }
    return false;
}
} // namespace

TEST(CpuInfoMachine, AvxBitIsTheRawCpuidBit)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    EXPECT_EQ(CpuInfoHasFeature(13), (ecx & (1u << 28)) != 0);
    EXPECT_EQ(CpuHasFeature(13), CpuInfoHasFeature(13));

    SCpuRegisters leaf0 = CpuQuery(0);
    EXPECT_GE(leaf0.m_Eax, 1u);
}

TEST(CpuInfoMachine, AgreesWithTheKernel)
{
    std::string vendor = Trim(ProcCpuInfoField("vendor_id"));
    if (!vendor.empty())
    {
        EXPECT_EQ(vendor, CpuInfoGetVendor());
    }
    std::string model = Trim(ProcCpuInfoField("model name"));
    if (!model.empty() && CpuInfoGetBrand()[0] != 0)
    {
        EXPECT_EQ(model, Trim(CpuInfoGetBrand()));
    }

    // Every feature the kernel lists comes from CPUID, so our mask must hold it too.
    std::string flags = ProcCpuInfoField("flags");
    struct SCase
    {
        const char* m_KernelFlag;
        u32 m_Feature;
    };
    const SCase cases[] = {
        {"pni", E_CPU_FEATURE_SSE3},        {"pclmulqdq", E_CPU_FEATURE_PCLMULQDQ}, {"ssse3", E_CPU_FEATURE_SSSE3},
        {"fma", E_CPU_FEATURE_FMA},         {"cx16", E_CPU_FEATURE_CMPXCHG16B},     {"sse4_1", E_CPU_FEATURE_SSE4_1},
        {"sse4_2", E_CPU_FEATURE_SSE4_2},   {"movbe", E_CPU_FEATURE_MOVBE},         {"popcnt", E_CPU_FEATURE_POPCNT},
        {"aes", E_CPU_FEATURE_AES},         {"xsave", E_CPU_FEATURE_XSAVE},         {"avx", E_CPU_FEATURE_AVX},
        {"f16c", E_CPU_FEATURE_F16C},       {"rdrand", E_CPU_FEATURE_RDRAND},       {"cx8", E_CPU_FEATURE_CX8},
        {"cmov", E_CPU_FEATURE_CMOV},       {"mmx", E_CPU_FEATURE_MMX},             {"fxsr", E_CPU_FEATURE_FXSR},
        {"sse", E_CPU_FEATURE_SSE},         {"sse2", E_CPU_FEATURE_SSE2},           {"bmi1", E_CPU_FEATURE_BMI1},
        {"avx2", E_CPU_FEATURE_AVX2},       {"bmi2", E_CPU_FEATURE_BMI2},           {"avx512f", E_CPU_FEATURE_AVX512F},
        {"rdseed", E_CPU_FEATURE_RDSEED},   {"adx", E_CPU_FEATURE_ADX},             {"sha_ni", E_CPU_FEATURE_SHA},
        {"lahf_lm", E_CPU_FEATURE_LAHF_SAHF}, {"abm", E_CPU_FEATURE_LZCNT},         {"syscall", E_CPU_FEATURE_SYSCALL},
        {"rdtscp", E_CPU_FEATURE_RDTSCP},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_KernelFlag);
        if (KernelHasFlag(flags, c.m_KernelFlag))
        {
            EXPECT_TRUE(CpuInfoHasFeature(c.m_Feature));
        }
    }

    // The kernel lists AVX only when it has enabled the YMM state.
    if (KernelHasFlag(flags, "avx"))
    {
        EXPECT_TRUE(CpuInfoCanUseAvx());
    }
}

TEST(CpuInfoMachine, AvxCodeRunsWhenTheCheckAllowsIt)
{
    EXPECT_EQ(CpuInfoCanUseAvx(), CpuFeaturesAvxUsable(CpuInfoGetFeatures().m_Words[0], CpuReadXcr0()));
    if (CpuInfoCanUseAvx())
    {
        EXPECT_EQ(AddWithAvx(1.5f, 2.0f), 3.5f);
    }
    if (!CpuInfoHasFeature(E_CPU_FEATURE_OSXSAVE))
    {
        EXPECT_EQ(CpuReadXcr0(), 0u);
    }
    else
    {
        EXPECT_EQ(CpuReadXcr0() & 0x1, 0x1u) << "x87 state is always enabled";
    }
}
#endif

TEST(CpuInfoMachine, ProcessorCountsFollowTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    u32 cores = 0;
    EXPECT_EQ(CpuGetProcessorCount(), u32(CPU_COUNT(&set)));
    EXPECT_EQ(GetProcessorCounts(&cores), CpuGetProcessorCount());
    EXPECT_GE(cores, 1u);
    EXPECT_LE(cores, CpuGetProcessorCount());
    EXPECT_EQ(GetProcessorCounts(nullptr), CpuGetProcessorCount());

    // A thread limited to one processor sees one processor and one core.
    int first = 0;
    while (!CPU_ISSET(first, &set))
        ++first;
    std::thread([first] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        u32 thread_cores = 0;
        EXPECT_EQ(GetProcessorCounts(&thread_cores), 1u);
        EXPECT_EQ(thread_cores, 1u);
        EXPECT_EQ(CpuGetProcessorCount(), 1u);
    }).join();
}
