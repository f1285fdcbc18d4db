// The small linear congruential random source (state * 214013 + 2531011) with 15-bit outputs, unit and
// signed floats made from the output bits, and random unit directions.
#pragma once

#include <bit>

#include "engine/math/vector.h"

/// One 32-bit state word; each user owns its own.
struct CLcgRandom
{
    u32 m_State = 0;
};

/// Steps the state and returns the new state word, for users that take their own bits from it.
inline u32 NextState(CLcgRandom& random)
{
    random.m_State = random.m_State * 214013u + 2531011u;
    return random.m_State;
}
/// Steps the state and returns the 15-bit output (0 .. 32767) taken from the new state.
inline u32 Next15(CLcgRandom& random)
{
    return (NextState(random) >> 16) & 0x7FFFu;
}
/// r / 32768 in [0, 1): r placed in the top 15 mantissa bits of 1.0, minus 1.
inline f32 NextUnit(CLcgRandom& random)
{
    return std::bit_cast<f32>(0x3F800000u | (Next15(random) << 8)) - 1.0f;
}
/// r / 16384 - 1 in [-1, 1): r placed in the top mantissa bits of 2.0, minus 3.
inline f32 NextSigned(CLcgRandom& random)
{
    return std::bit_cast<f32>(0x40000000u | (Next15(random) << 8)) - 3.0f;
}

/// A random unit direction: x then y drawn with NextSigned, then the asserting normalise.
inline CVector2f RandomDirection2f(CLcgRandom& random)
{
    CVector2f v;
    v.x = NextSigned(random);
    v.y = NextSigned(random);
    return v.Normalize();
}
inline CVector3f RandomDirection3f(CLcgRandom& random)
{
    CVector3f v;
    v.x = NextSigned(random);
    v.y = NextSigned(random);
    v.z = NextSigned(random);
    return v.Normalize();
}
inline CVector4f RandomDirection4f(CLcgRandom& random)
{
    CVector4f v;
    v.x = NextSigned(random);
    v.y = NextSigned(random);
    v.z = NextSigned(random);
    v.w = NextSigned(random);
    return v.Normalize();
}
