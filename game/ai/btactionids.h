// The game's behaviour-tree actions: one list of tree names, from which both the action dispatch and
// the tree writers take the action ids (the lookup3 hash, seed 0, of each tree name, computed here at
// compile time so that the dispatch and the writers can never disagree).
#pragma once

#include "libs/corelibs/base/types.h"

/// lookup3 hashlittle of a text, seed 0, at compile time (the same value as HashString).
constexpr u32 BtActionHash(const char* text)
{
    u32 length = 0;
    while (text[length])
        ++length;
    auto rot = [](u32 x, u32 k) { return (x << k) | (x >> (32 - k)); };
    u32 a = 0xDEADBEEFu + length, b = a, c = a;
    const char* k = text;
    auto byte = [&](u32 i) { return u32(u8(k[i])); };
    while (length > 12)
    {
        a += byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        b += byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
        c += byte(8) | byte(9) << 8 | byte(10) << 16 | byte(11) << 24;
        a -= c; a ^= rot(c, 4);  c += b;
        b -= a; b ^= rot(a, 6);  a += c;
        c -= b; c ^= rot(b, 8);  b += a;
        a -= c; a ^= rot(c, 16); c += b;
        b -= a; b ^= rot(a, 19); a += c;
        c -= b; c ^= rot(b, 4);  b += a;
        length -= 12;
        k += 12;
    }
    if (length == 0)
        return c;
    u32 tail[12] = {};
    for (u32 i = 0; i < length; ++i)
        tail[i] = byte(i);
    c += tail[8] | tail[9] << 8 | tail[10] << 16 | tail[11] << 24;
    b += tail[4] | tail[5] << 8 | tail[6] << 16 | tail[7] << 24;
    a += tail[0] | tail[1] << 8 | tail[2] << 16 | tail[3] << 24;
    c ^= b; c -= rot(b, 14);
    a ^= c; a -= rot(c, 11);
    b ^= a; b -= rot(a, 25);
    c ^= b; c -= rot(b, 16);
    a ^= c; a -= rot(c, 4);
    b ^= a; b -= rot(a, 14);
    c ^= b; c -= rot(b, 24);
    return c;
}

/// X(tree name, routine, argument count, kind): kind 0 instant, 1 latent (keeps a state block),
/// 2 decorator (state words 0 and 1).
#define BT_GAME_ACTION_LIST(X)                                                                               \
    X(Sleep, Sleep, 1, 1)                                                                                    \
    X(RandomSuccess, RandomSuccess, 1, 0)                                                                    \
    X(AcquireActionToken, AiAcquireActionTokenDecorator, 1, 2)                                               \
    X(GetRandomFloat, _AiGetRandomFloat, 3, 0)                                                               \
    X(GetRandomInt, _AiGetRandomInt, 3, 0)                                                                   \
    X(SleepRandom, _AiSleepRandom, 2, 1)                                                                     \
    X(WaitRandomClockTime, _AiWaitRandomClockTime, 2, 1)                                                     \
    X(ScaleByDistance, _AiScaleByDistance, 6, 0)                                                             \
    X(ScaleBySpeed, _AiScaleBySpeed, 5, 0)                                                                   \
    X(IsOwnerInRange, _AiIsOwnerInRange, 4, 0)                                                               \
    X(IsOwnerOutOfRange, _AiIsOwnerOutOfRange, 4, 0)                                                         \
    X(VectorAdd, _AiVectorAdd, 3, 0)                                                                         \
    X(VectorSubtract, _AiVectorSubtract, 3, 0)                                                               \
    X(VectorMultiply, _AiVectorMultiply, 3, 0)                                                               \
    X(VectorMultiplyComponents, _AiVectorMultiplyComponents, 3, 0)                                           \
    X(VectorCross, _AiVectorCross, 3, 0)                                                                     \
    X(VectorLength, _AiVectorLength, 2, 0)                                                                   \
    X(VectorNormalize, _AiVectorNormalize, 2, 0)                                                             \
    X(VectorAngleXZ, _AiVectorAngleXZ, 2, 0)                                                                 \
    X(VectorCopy, _AiVectorCopy, 2, 0)                                                                       \
    X(TimeAdd, AiTimeAdd, 2, 0)                                                                              \
    X(TimeSubtract, AiTimeSubtract, 2, 0)                                                                    \
    X(VectorDistance, AiVectorDistance, 3, 0)                                                                \
    X(VectorDistanceSquared, AiVectorDistanceSquared, 3, 0)                                                  \
    X(VectorDistanceSquaredXZ, AiVectorDistanceSquaredXZ, 3, 0)                                              \
    X(VectorGetY, AiVectorGetY, 2, 0)                                                                        \
    X(VectorGetZ, AiVectorGetZ, 2, 0)                                                                        \
    X(CopyValue, AiCopyValue, 2, 0)                                                                          \
    X(CopyEntityHandle, AiCopyValue, 2, 0)                                                                   \
    X(GetGlobalTimer, AiGetGlobalTimer, 2, 0)                                                                \
    X(SetGlobalTimer, AiSetGlobalTimer, 2, 0)                                                                \
    X(GetTimeOfDay, AiGetTimeOfDay, 1, 0)                                                                    \
    X(GetOwnPosition, AiGetOwnPosition, 1, 0)                                                                \
    X(GetOwnEntityHandle, AiGetOwnEntityHandle, 1, 0)                                                        \
    X(ValuesEqual, ValuesEqual, 2, 0)                                                                        \
    X(EntityHandlesEqual, ValuesEqual, 2, 0)                                                                 \
    X(CanAcquireActionToken, AiCanAcquireActionToken, 1, 0)                                                  \
    X(AnGetNumberOfAnimalsInGroup, AnGetNumberOfAnimalsInGroup, 0, 0)

/// BT_ACTION_ID_<tree name>: the action id a tree stores for the action.
enum EBtGameActionId : u32
{
#define BT_ACTION_ID_ENUM(tree, routine, count, kind) BT_ACTION_ID_##tree = BtActionHash(#tree),
    BT_GAME_ACTION_LIST(BT_ACTION_ID_ENUM)
#undef BT_ACTION_ID_ENUM
};
