// The game's small behaviour-tree actions: sleep and chance, the action-token decorator and query, the
// owner queries, value comparison, and the utility, random, range, vector, value, timer and time-of-day
// actions.
#include "game/ai/btactions.h"

#include <cmath>

#include "components/appsystem/clock.h"
#include "game/ai/actiontokenmanager.h"
#include "game/character/charactermanager.h"
#include "game/worldservices/worldtime.h"
#include "libs/corelibs/base/assert.h"

namespace
{
void AssertFinite(f32 ret)
{
    VD_ASSERT_TEXT(!std::isnan(ret), "!IsNanf(ret)");
    VD_ASSERT_TEXT(!std::isinf(ret), "!IsInff(ret)");
}

u32* TickSeed(const SBtActionCall& call)
{
    return &call.m_Run->m_Tick->m_Seed;
}

void OwnerPosition(const SBtActionCall& call, f32 out[3])
{
    memcpy(out, call.User().m_OwnerTransform + 12, 12);
}

// Characters only: any other owner gets "WARNING: Non-character trying to " and the action's name.
bool OwnerIsCharacter(const SBtActionCall& call, const char* name)
{
    if (call.User().m_OwnerKind == E_BTOWNER_CHARACTER)
        return true;
    BtDebugPrint2("WARNING: Non-character trying to ", name);
    return false;
}

u32 RangeTest(const SBtActionCall& call)
{
    f32 p[3], o[3];
    call.V(0, p);
    OwnerPosition(call, o);
    f32 d2 = (p[0] - o[0]) * (p[0] - o[0]) + (p[2] - o[2]) * (p[2] - o[2]);
    if (call.I(3) == 0)
        d2 += (p[1] - o[1]) * (p[1] - o[1]);
    const f32 low = call.F(1), high = call.F(2);
    return low * low <= d2 && d2 <= high * high ? 1u : 0u;
}

void Difference(const SBtActionCall& call, f32 out[3])
{
    f32 a[3], b[3];
    call.V(0, a);
    call.V(1, b);
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

// The latent waits share their update: running while the time left is above the step.
u32 UpdateTimeLeft(const SBtActionCall& call)
{
    const f32 left = call.StateF(0);
    if (left > call.TimeStep())
    {
        call.SetStateF(0, left - call.TimeStep());
        return E_BTRESULT_RUNNING;
    }
    return E_BTRESULT_SUCCESS;
}
} // namespace

f32 BtScaleValue(f32 x, f32 near_value, f32 far_value, f32 at_near, f32 at_far)
{
    const f32 t = (x - near_value) / (far_value - near_value);
    const f32 value = at_near + t * (at_far - at_near);
    AssertFinite(value);
    const f32 lo = at_near < at_far ? at_near : at_far;
    const f32 hi = at_near < at_far ? at_far : at_near;
    // max then min in this order: NaN and +inf give hi, -inf gives lo.
    const f32 raised = lo > value ? lo : (value >= lo ? value : hi);
    return raised < hi ? raised : hi;
}

// --- Sleep, chance, tokens -------------------------------------------------------------------------------

u32 BtAction_Sleep(const SBtActionCall& call)
{
    if (call.m_Mode == E_BTCALL_ENTER)
    {
        call.SetStateF(0, call.F(0) + call.TimeStep());
        return E_BTRESULT_RUNNING;
    }
    if (call.m_Mode == E_BTCALL_UPDATE)
        return UpdateTimeLeft(call);
    return E_BTRESULT_RUNNING;
}

u32 BtAction_RandomSuccess(const SBtActionCall& call)
{
    const f32 u = BtRandomUnit(TickSeed(call));
    return call.F(0) > u - 1.0f ? 1u : 0u;
}

u32 BtAction_AiAcquireActionTokenDecorator(const SBtActionCall& call)
{
    CActionTokenManager* tokens = CActionTokenManager::Instance;
    switch (call.m_Mode)
    {
    case E_BTCALL_ENTER:
        call.SetStateU(0, tokens && tokens->Acquire(call.U(0), call.User().m_OwnerEntityHandle) ? 1u : 0u);
        return E_BTRESULT_NONE;
    case E_BTCALL_CONDITION:
        return call.StateU(0);
    case E_BTCALL_FILTER:
        return call.StateU(0) == 1 ? call.StateU(1) : call.StateU(0);
    case E_BTCALL_EXIT:
        if (call.StateU(0) == 1 && tokens)
            tokens->Release(call.U(0), call.User().m_OwnerEntityHandle);
        return E_BTRESULT_NONE;
    default:
        return E_BTRESULT_NONE;
    }
}

u32 BtAction_AiCanAcquireActionToken(const SBtActionCall& call)
{
    const CActionTokenManager* tokens = CActionTokenManager::Instance;
    return tokens && tokens->CanAcquire(call.U(0), call.User().m_OwnerEntityHandle) ? 1u : 0u;
}

// --- Owner queries and comparison ------------------------------------------------------------------------

u32 BtAction_AiGetOwnPosition(const SBtActionCall& call)
{
    f32 position[3];
    OwnerPosition(call, position);
    call.SetV(0, position);
    return 1;
}

u32 BtAction_AiGetOwnEntityHandle(const SBtActionCall& call)
{
    call.SetU(0, call.User().m_OwnerEntityHandle);
    return 1;
}

u32 BtAction_ValuesEqual(const SBtActionCall& call)
{
    return call.U(1) == call.U(0) ? 1u : 0u;
}

u32 BtAction_AnGetNumberOfAnimalsInGroup(const SBtActionCall&)
{
    return 0;
}

// --- Random draws and random waits -----------------------------------------------------------------------

u32 BtAction__AiGetRandomFloat(const SBtActionCall& call)
{
    const f32 a = call.F(0), b = call.F(1);
    if (a == b || std::isnan(a) || std::isnan(b))
    {
        call.SetF(2, a);
        return 1;
    }
    const f32 ret = a + (b - a) * (BtRandomUnit(TickSeed(call)) - 1.0f);
    AssertFinite(ret);
    call.SetF(2, ret);
    return 1;
}

u32 BtAction__AiGetRandomInt(const SBtActionCall& call)
{
    const i32 a = call.I(0), b = call.I(1);
    if (a == b)
    {
        call.SetI(2, a);
        return 1;
    }
    u32* seed = TickSeed(call);
    *seed = *seed * 214013u + 2531011u;
    const i64 r = i64((*seed >> 16) & 0x7FFFu);
    // A signed remainder of the span; for b < a the span is negative and the value still lies above a.
    const i64 span = i64(b) - i64(a);
    call.SetI(2, i32(i64(a) + r % span));
    return 1;
}

u32 BtAction__AiSleepRandom(const SBtActionCall& call)
{
    if (call.m_Mode == E_BTCALL_ENTER)
    {
        const f32 low = call.F(0), high = call.F(1);
        const f32 duration = low + (high - low) * (BtRandomUnit(TickSeed(call)) - 1.0f);
        AssertFinite(duration);
        call.SetStateF(0, duration + call.TimeStep());
        return E_BTRESULT_RUNNING;
    }
    if (call.m_Mode == E_BTCALL_UPDATE)
        return UpdateTimeLeft(call);
    return E_BTRESULT_RUNNING;
}

u32 BtAction__AiWaitRandomClockTime(const SBtActionCall& call)
{
    const Base::CClock* clock = Base::CClock::Instance;
    const u32 now = clock ? u32(clock->GetTimeMs()) : 0;
    if (call.m_Mode == E_BTCALL_ENTER)
    {
        const i64 low = i64(call.I(0)) * 1000, high = i64(call.I(1)) * 1000;
        VD_ASSERT_TEXT(high >= low, "maximum >= minimum");
        const f32 unit = BtRandomUnit(BtGlobalSeed()) - 1.0f;
        const i64 wait = low + i64(f64(unit) * f64(high - low));
        call.SetStateU(0, u32(i64(now) + wait));
        return E_BTRESULT_RUNNING;
    }
    if (call.m_Mode == E_BTCALL_UPDATE)
        return now < call.StateU(0) ? E_BTRESULT_RUNNING : E_BTRESULT_SUCCESS;
    return E_BTRESULT_RUNNING;
}

// --- Ranges and scales -----------------------------------------------------------------------------------

u32 BtAction__AiScaleByDistance(const SBtActionCall& call)
{
    f32 p[3], o[3];
    call.V(0, p);
    OwnerPosition(call, o);
    const f32 x = std::sqrt((p[0] - o[0]) * (p[0] - o[0]) + (p[2] - o[2]) * (p[2] - o[2]));
    call.SetF(5, BtScaleValue(x, call.F(1), call.F(2), call.F(3), call.F(4)));
    return 1;
}

u32 BtAction__AiScaleBySpeed(const SBtActionCall& call)
{
    const f32* v = call.User().m_OwnerVelocity;
    const f32 x = std::sqrt(v[0] * v[0] + v[2] * v[2]);
    call.SetF(4, BtScaleValue(x, call.F(0), call.F(1), call.F(2), call.F(3)));
    return 1;
}

u32 BtAction__AiIsOwnerInRange(const SBtActionCall& call)
{
    return RangeTest(call);
}

u32 BtAction__AiIsOwnerOutOfRange(const SBtActionCall& call)
{
    return 1u - RangeTest(call);
}

// --- Vectors ---------------------------------------------------------------------------------------------

u32 BtAction__AiVectorAdd(const SBtActionCall& call)
{
    f32 a[3], b[3];
    call.V(0, a);
    call.V(1, b);
    const f32 out[3] = {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
    call.SetV(2, out);
    return 1;
}

u32 BtAction__AiVectorSubtract(const SBtActionCall& call)
{
    f32 out[3];
    Difference(call, out);
    call.SetV(2, out);
    return 1;
}

u32 BtAction__AiVectorMultiply(const SBtActionCall& call)
{
    f32 v[3];
    call.V(0, v);
    const f32 s = call.F(1);
    const f32 out[3] = {v[0] * s, v[1] * s, v[2] * s};
    call.SetV(2, out);
    return 1;
}

u32 BtAction__AiVectorMultiplyComponents(const SBtActionCall& call)
{
    f32 a[3], b[3];
    call.V(0, a);
    call.V(1, b);
    const f32 out[3] = {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
    call.SetV(2, out);
    return 1;
}

u32 BtAction__AiVectorCross(const SBtActionCall& call)
{
    f32 a[3], b[3];
    call.V(0, a);
    call.V(1, b);
    const f32 out[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    call.SetV(2, out);
    return 1;
}

u32 BtAction__AiVectorLength(const SBtActionCall& call)
{
    f32 v[3];
    call.V(0, v);
    const f32 length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    call.SetF(1, length);
    if (std::isnan(length))
    {
        BtDebugPrint("Result is NaN");
        return 0;
    }
    return 1;
}

u32 BtAction__AiVectorNormalize(const SBtActionCall& call)
{
    f32 v[3];
    call.V(0, v);
    const f32 q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    f32 out[3] = {0.0f, 0.0f, 0.0f};
    if (std::fabs(q) > 0.00001f)
    {
        const f32 scale = 1.0f / std::sqrt(q);
        for (int i = 0; i < 3; ++i)
            out[i] = v[i] * scale;
    }
    call.SetV(1, out);
    return 1;
}

u32 BtAction__AiVectorAngleXZ(const SBtActionCall& call)
{
    f32 v[3];
    call.V(0, v);
    // A vector with x or z exactly 0 gives 0, so straight back along -Z is 0 rather than 180.
    const bool axis = v[0] == 0.0f || v[2] == 0.0f || std::isnan(v[0]) || std::isnan(v[2]);
    call.SetF(1, axis ? 0.0f : std::atan2(-v[0], v[2]) * 57.295776f);
    return 1;
}

u32 BtAction__AiVectorCopy(const SBtActionCall& call)
{
    memcpy(call.m_Arguments[1], call.m_Arguments[0], 12);
    return 1;
}

// --- Values, times and timers ----------------------------------------------------------------------------

u32 BtAction_AiTimeAdd(const SBtActionCall& call)
{
    call.SetF(1, call.F(0) + call.TimeStep());
    return 1;
}

u32 BtAction_AiTimeSubtract(const SBtActionCall& call)
{
    call.SetF(1, call.F(0) - call.TimeStep());
    return 1;
}

u32 BtAction_AiVectorDistance(const SBtActionCall& call)
{
    f32 d[3];
    Difference(call, d);
    call.SetF(2, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    return 1;
}

u32 BtAction_AiVectorDistanceSquared(const SBtActionCall& call)
{
    f32 d[3];
    Difference(call, d);
    call.SetF(2, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return 1;
}

u32 BtAction_AiVectorDistanceSquaredXZ(const SBtActionCall& call)
{
    f32 d[3];
    Difference(call, d);
    call.SetF(2, d[0] * d[0] + d[2] * d[2]);
    return 1;
}

u32 BtAction_AiVectorGetY(const SBtActionCall& call)
{
    f32 v[3];
    call.V(0, v);
    call.SetF(1, v[1]);
    return 1;
}

u32 BtAction_AiVectorGetZ(const SBtActionCall& call)
{
    f32 v[3];
    call.V(0, v);
    call.SetF(1, v[2]);
    return 1;
}

u32 BtAction_AiCopyValue(const SBtActionCall& call)
{
    call.SetU(1, call.U(0));
    return 1;
}

u32 BtAction_AiGetGlobalTimer(const SBtActionCall& call)
{
    if (!OwnerIsCharacter(call, "set aim target"))
        return 0;
    const CCharacterManager* characters = CCharacterManager::Instance;
    call.SetF(1, characters ? characters->GetGlobalTimer(call.U(0)) : 0.0f);
    return 1;
}

u32 BtAction_AiSetGlobalTimer(const SBtActionCall& call)
{
    if (!OwnerIsCharacter(call, "set aim target"))
        return 0;
    if (CCharacterManager* characters = CCharacterManager::Instance)
        characters->SetGlobalTimer(call.U(0), call.F(1));
    return 1;
}

u32 BtAction_AiGetTimeOfDay(const SBtActionCall& call)
{
    const CWorldTime* time = CWorldTime::Instance;
    call.SetF(0, time ? time->GetTimeOfDay() : 0.0f);
    return 1;
}
