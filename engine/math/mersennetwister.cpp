// MT19937: seeding, the regeneration of the 624 state words and the real-valued output forms.
#include "engine/math/mersennetwister.h"

#include <ctime>

namespace
{
constexpr u32 M = 397;
constexpr u32 MATRIX_A = 0x9908B0DFu;
constexpr u32 UPPER_MASK = 0x80000000u;
constexpr u32 LOWER_MASK = 0x7FFFFFFFu;
/// The largest float below 1.
constexpr f32 BELOW_ONE = 0.99999994f;

inline u32 Twist(u32 u, u32 v, u32 m)
{
    const u32 y = (u & UPPER_MASK) | (v & LOWER_MASK);
    return m ^ (y >> 1) ^ ((v & 1u) ? MATRIX_A : 0u);
}
} // namespace

CMersenneRandom::CMersenneRandom()
{
    Seed(u32(u64(std::time(nullptr))));
}

CMersenneRandom::CMersenneRandom(u32 seed)
{
    Seed(seed);
}

void CMersenneRandom::Seed(u32 seed)
{
    m_State[0] = seed;
    for (u32 i = 1; i < STATE_WORDS; ++i)
        m_State[i] = 1812433253u * (m_State[i - 1] ^ (m_State[i - 1] >> 30)) + i;
    m_Left = 0; // the first output regenerates the words
    m_pNext = m_State;
}

void CMersenneRandom::Reload()
{
    u32* p = m_State;
    for (u32 i = 0; i < STATE_WORDS - M; ++i, ++p)
        *p = Twist(p[0], p[1], p[M]);
    for (u32 i = 0; i < M - 1; ++i, ++p)
        *p = Twist(p[0], p[1], p[i64(M) - i64(STATE_WORDS)]);
    *p = Twist(p[0], m_State[0], p[i64(M) - i64(STATE_WORDS)]);
    m_Left = STATE_WORDS;
    m_pNext = m_State;
}

u32 CMersenneRandom::RandInt(u32 n)
{
    u32 mask = n;
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 3;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    u32 value;
    do
        value = RandInt() & mask;
    while (value > n);
    return value;
}

f32 CMersenneRandom::Rand()
{
    return f32(f64(RandInt()) * (1.0 / 4294967295.0));
}

f32 CMersenneRandom::RandExc()
{
    const f32 value = f32(f64(RandInt()) * (1.0 / 4294967296.0));
    return value < 1.0f ? value : BELOW_ONE;
}

f32 CMersenneRandom::RandDblExc()
{
    const f32 value = f32((f64(RandInt()) + 0.5) * (1.0 / 4294967296.0));
    return value < 1.0f ? value : BELOW_ONE;
}

f64 CMersenneRandom::Rand53()
{
    const u32 a = RandInt() >> 5;
    const u32 b = RandInt() >> 6;
    return f64(a) * (1.0 / 134217728.0) + f64(b) * (1.0 / 9007199254740992.0);
}

CMersenneRandom& GetSharedMersenneRandom()
{
    static CMersenneRandom s_Random;
    return s_Random;
}

u32 RandomUInt(u32 n)
{
    return GetSharedMersenneRandom().RandInt(n);
}
