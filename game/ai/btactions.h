// The game's behaviour-tree action routines that the dispatch calls: sleep and chance, the action-token
// decorator and query, the owner queries, and the utility, random, range, vector, value, timer and
// time-of-day actions. Each reads its typed arguments from the call's argument slots.
#pragma once

#include <cstring>

#include "game/ai/btdispatch.h"

/// One action call as the routines see it.
struct SBtActionCall
{
    u32 m_Mode = 0;
    u8* m_State = nullptr;
    void* const* m_Arguments = nullptr;
    SBtRunData* m_Run = nullptr;

    f32 F(u32 i) const { return Read<f32>(i); }
    i32 I(u32 i) const { return Read<i32>(i); }
    u32 U(u32 i) const { return Read<u32>(i); }
    void V(u32 i, f32 out[3]) const { memcpy(out, m_Arguments[i], 12); }
    void SetF(u32 i, f32 v) const { memcpy(m_Arguments[i], &v, 4); }
    void SetI(u32 i, i32 v) const { memcpy(m_Arguments[i], &v, 4); }
    void SetU(u32 i, u32 v) const { memcpy(m_Arguments[i], &v, 4); }
    void SetV(u32 i, const f32 v[3]) const { memcpy(m_Arguments[i], v, 12); }
    f32 StateF(u32 word) const { f32 v; memcpy(&v, m_State + 4 * word, 4); return v; }
    u32 StateU(u32 word) const { u32 v; memcpy(&v, m_State + 4 * word, 4); return v; }
    void SetStateF(u32 word, f32 v) const { memcpy(m_State + 4 * word, &v, 4); }
    void SetStateU(u32 word, u32 v) const { memcpy(m_State + 4 * word, &v, 4); }
    const SBtUserData& User() const { return m_Run->m_Instance->m_UserData; }
    f32 TimeStep() const { return m_Run->m_Tick->m_TimeStep; }

private:
    template <typename T>
    T Read(u32 i) const
    {
        T v;
        memcpy(&v, m_Arguments[i], sizeof(T));
        return v;
    }
};

typedef u32 (*BtActionRoutine)(const SBtActionCall& call);

#define BT_ACTION_DECLARE(tree, routine, count, kind) u32 BtAction_##routine(const SBtActionCall& call);
#include "game/ai/btactionids.h"
BT_GAME_ACTION_LIST(BT_ACTION_DECLARE)
#undef BT_ACTION_DECLARE

/// The shared mapping of the scale actions: value at near + t (value at far - value at near) with
/// t = (x - near) / (far - near), held between the two values (NaN and +inf give the larger).
f32 BtScaleValue(f32 x, f32 near_value, f32 far_value, f32 at_near, f32 at_far);
