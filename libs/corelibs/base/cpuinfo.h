// Processor identification: vendor and brand texts and one 64-bit instruction-set feature mask read once
// through CPUID at start-up, the check that AVX routines may run, and the logical processor count.
#pragma once

#include "libs/corelibs/base/types.h"

// Feature bits of the mask: X(name, source leaf, register, register bit). Leaf 7 is read with sub-leaf 0.
// The mask index is the position in this list; bits 52 to 63 are never set.
#define VD_CPU_FEATURE_LIST(X)                                                                               \
    X(SSE3, 0x00000001u, ECX, 0)                                                                             \
    X(PCLMULQDQ, 0x00000001u, ECX, 1)                                                                        \
    X(MONITOR, 0x00000001u, ECX, 3)                                                                          \
    X(SSSE3, 0x00000001u, ECX, 9)                                                                            \
    X(FMA, 0x00000001u, ECX, 12)                                                                             \
    X(CMPXCHG16B, 0x00000001u, ECX, 13)                                                                      \
    X(SSE4_1, 0x00000001u, ECX, 19)                                                                          \
    X(SSE4_2, 0x00000001u, ECX, 20)                                                                          \
    X(MOVBE, 0x00000001u, ECX, 22)                                                                           \
    X(POPCNT, 0x00000001u, ECX, 23)                                                                          \
    X(AES, 0x00000001u, ECX, 25)                                                                             \
    X(XSAVE, 0x00000001u, ECX, 26)                                                                           \
    X(OSXSAVE, 0x00000001u, ECX, 27)                                                                         \
    X(AVX, 0x00000001u, ECX, 28)                                                                             \
    X(F16C, 0x00000001u, ECX, 29)                                                                            \
    X(RDRAND, 0x00000001u, ECX, 30)                                                                          \
    X(MSR, 0x00000001u, EDX, 5)                                                                              \
    X(CX8, 0x00000001u, EDX, 8)                                                                              \
    X(SEP, 0x00000001u, EDX, 11)                                                                             \
    X(CMOV, 0x00000001u, EDX, 15)                                                                            \
    X(CLFSH, 0x00000001u, EDX, 19)                                                                           \
    X(MMX, 0x00000001u, EDX, 23)                                                                             \
    X(FXSR, 0x00000001u, EDX, 24)                                                                            \
    X(SSE, 0x00000001u, EDX, 25)                                                                             \
    X(SSE2, 0x00000001u, EDX, 26)                                                                            \
    X(FSGSBASE, 0x00000007u, EBX, 0)                                                                         \
    X(BMI1, 0x00000007u, EBX, 3)                                                                             \
    X(HLE, 0x00000007u, EBX, 4)                                                                              \
    X(AVX2, 0x00000007u, EBX, 5)                                                                             \
    X(BMI2, 0x00000007u, EBX, 8)                                                                             \
    X(ERMS, 0x00000007u, EBX, 9)                                                                             \
    X(INVPCID, 0x00000007u, EBX, 10)                                                                         \
    X(RTM, 0x00000007u, EBX, 11)                                                                             \
    X(AVX512F, 0x00000007u, EBX, 16)                                                                         \
    X(RDSEED, 0x00000007u, EBX, 18)                                                                          \
    X(ADX, 0x00000007u, EBX, 19)                                                                             \
    X(AVX512PF, 0x00000007u, EBX, 26)                                                                        \
    X(AVX512ER, 0x00000007u, EBX, 27)                                                                        \
    X(AVX512CD, 0x00000007u, EBX, 28)                                                                        \
    X(SHA, 0x00000007u, EBX, 29)                                                                             \
    X(PREFETCHWT1, 0x00000007u, ECX, 0)                                                                      \
    X(LAHF_SAHF, 0x80000001u, ECX, 0)                                                                        \
    X(LZCNT, 0x80000001u, ECX, 5)                                                                            \
    X(ABM, 0x80000001u, ECX, 5)                                                                              \
    X(SSE4A, 0x80000001u, ECX, 6)                                                                            \
    X(XOP, 0x80000001u, ECX, 11)                                                                             \
    X(ZUD, 0x80000001u, ECX, 21)                                                                             \
    X(SYSCALL, 0x80000001u, EDX, 11)                                                                         \
    X(MMXEXT, 0x80000001u, EDX, 22)                                                                          \
    X(RDTSCP, 0x80000001u, EDX, 27)                                                                          \
    X(3DNOWEXT, 0x80000001u, EDX, 30)                                                                        \
    X(3DNOW, 0x80000001u, EDX, 31)

/// Feature indices of the mask (E_CPU_FEATURE_AVX is 13).
enum ECpuFeature : u32
{
#define VD_CPU_FEATURE_ENUM(name, leaf, reg, bit) E_CPU_FEATURE_##name,
    VD_CPU_FEATURE_LIST(VD_CPU_FEATURE_ENUM)
#undef VD_CPU_FEATURE_ENUM
        E_CPU_FEATURE_COUNT
};

/// The results of one CPUID query.
struct SCpuRegisters
{
    u32 m_Eax;
    u32 m_Ebx;
    u32 m_Ecx;
    u32 m_Edx;
};

/// What the program knows of its processor; zero-filled before it is filled.
struct SCpuInfo
{
    char m_Vendor[16]; ///< 12 vendor characters (EBX, EDX, ECX of leaf 0), zero after them.
    char m_Brand[64];  ///< 48 brand characters of leaves 0x80000002..4, zero after; empty without them.
    u64 m_Features;    ///< Bit i set: feature i present.
};

/// A feature set as two words: the mask and a second word that is always 0.
struct SCpuFeatures
{
    u64 m_Words[2];
};

/// A source of CPUID results (leaf with sub-leaf 0); the seam through which another source can stand in.
typedef SCpuRegisters (*CpuQueryFunction)(u32 leaf, void* user);

/// CPUID of the leaf with sub-leaf 0; all zero where the processor has no such instruction.
SCpuRegisters CpuQuery(u32 leaf);

/// Fills a record from this processor's CPUID.
void CpuInfoInit(SCpuInfo* info);

/// Fills a record from the given query source: zeroes it, then reads only the leaves the highest basic
/// and extended leaf numbers say exist.
void CpuInfoInitWithQuery(SCpuInfo* info, CpuQueryFunction query, void* user);

/// The process-wide record's vendor text, always terminated.
const char* CpuInfoGetVendor();
/// The process-wide record's brand text, always terminated; empty when the processor has none.
const char* CpuInfoGetBrand();
/// True when bit `index` of the process-wide mask is set; false for an index of 64 or more. This is the
/// raw CPUID bit: before running AVX code use CpuInfoCanUseAvx, which also asks whether the OS saves
/// the YMM registers.
bool CpuInfoHasFeature(u32 index);
/// The process-wide feature set.
SCpuFeatures CpuInfoGetFeatures();
/// True when bit `index` of the set's first word is set; false for an index of 64 or more.
bool CpuFeaturesHas(const SCpuFeatures& set, u32 index);
/// 1 << feature when bit `register_bit` of the value is set, else 0.
u64 CpuFeatureFromRegister(u32 value, u32 register_bit, u32 feature);

/// The OS's extended-state mask XCR0 (xgetbv 0); 0 when the OS has not enabled XSAVE (OSXSAVE clear),
/// where the instruction would fault.
u64 CpuReadXcr0();
/// Whether AVX instructions can run given a feature mask and XCR0: AVX and OSXSAVE present and the OS
/// saving both the SSE (bit 1) and the YMM (bit 2) state. The CPUID AVX bit alone is not enough: with
/// the state not enabled an AVX instruction raises an illegal-instruction fault.
bool CpuFeaturesAvxUsable(u64 features, u64 xcr0);
/// CpuFeaturesAvxUsable for this processor and OS; what code choosing AVX routines must ask.
bool CpuInfoCanUseAvx();

/// Number of logical processors this process may run on (its affinity mask); at least 1.
u32 CpuGetProcessorCount();
/// Number of logical processors, as CpuGetProcessorCount; when `core_count` is not null it receives the
/// number of physical cores those processors belong to.
u32 GetProcessorCounts(u32* core_count);

/// CpuInfoHasFeature under the name some callers use (bit 13 is AVX, the raw CPUID bit).
inline bool CpuHasFeature(u32 index)
{
    return CpuInfoHasFeature(index);
}
