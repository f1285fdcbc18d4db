// CMersenneRandom: the MT19937 generator of Matsumoto and Nishimura with the usual integer and real output
// forms, and the program's shared instance seeded from the time.
#pragma once

#include "libs/corelibs/base/types.h"

class CMersenneRandom
{
public:
    static constexpr u32 STATE_WORDS = 624;

    /// Seeded from the current calendar time in seconds (its low 32 bits).
    CMersenneRandom();
    explicit CMersenneRandom(u32 seed);

    void Seed(u32 seed);

    /// The next tempered 32-bit output.
    u32 RandInt()
    {
        if (m_Left == 0)
            Reload();
        --m_Left;
        u32 y = *m_pNext++;
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }
    /// Uniform in [0, n]: the output masked to the next power of two minus one, drawn again above n.
    u32 RandInt(u32 n);
    /// Uniform in [0, 1], and times n.
    f32 Rand();
    f32 Rand(f32 n) { return Rand() * n; }
    /// Uniform in [0, 1) (never 1.0f after rounding to float), and times n.
    f32 RandExc();
    f32 RandExc(f32 n) { return RandExc() * n; }
    /// Uniform in (0, 1) (never 0 or 1.0f), and times n.
    f32 RandDblExc();
    f32 RandDblExc(f32 n) { return RandDblExc() * n; }
    /// Uniform in [0, 1) with 53-bit resolution, from two outputs.
    f64 Rand53();

private:
    void Reload();

    u32 m_State[STATE_WORDS];
    u32* m_pNext;
    u32 m_Left;
};

/// The program's shared generator, seeded from the time on first use; for systems that need no
/// reproducible sequence. Not thread-safe.
CMersenneRandom& GetSharedMersenneRandom();
/// Uniform in [0, n] from the shared generator.
u32 RandomUInt(u32 n);

/// The generator under the name other systems use: seeded from the time, integers in [0, n] and floats in
/// [0, 1) scaled by a.
class CRandomGenerator : public CMersenneRandom
{
public:
    u32 RandomInt(u32 n) { return RandInt(n); }
    f32 RandomFloat(f32 a) { return RandExc(a); }
};
