// The generic behaviour-tree actions and their dispatch by action id.
#include "engine/ulvcore/btactions.h"

#include <cmath>
#include <cstring>

#include "engine/math/mathutil.h"

namespace
{
i32 ReadInt(void* const* arguments, i32 index)
{
    i32 v;
    std::memcpy(&v, arguments[index], sizeof(v));
    return v;
}

f32 ReadFloat(void* const* arguments, i32 index)
{
    f32 v;
    std::memcpy(&v, arguments[index], sizeof(v));
    return v;
}

void WriteInt(void* const* arguments, i32 index, i32 v)
{
    std::memcpy(arguments[index], &v, sizeof(v));
}

void WriteFloat(void* const* arguments, i32 index, f32 v)
{
    std::memcpy(arguments[index], &v, sizeof(v));
}

void WriteBool(void* const* arguments, i32 index, bool v)
{
    WriteInt(arguments, index, v ? -1 : 0);
}

i32 Status(bool success)
{
    return success ? E_BT_SUCCESS : E_BT_FAILURE;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Free functions

i32 BehaviorIntAdd(i32 a, i32 b)
{
    return i32(u32(a) + u32(b));
}

i32 BehaviorIntSubtract(i32 a, i32 b)
{
    return i32(u32(a) - u32(b));
}

i32 BehaviorIntMultiply(i32 a, i32 b)
{
    return i32(u32(a) * u32(b));
}

i32 BehaviorIntDivide(i32 a, i32 b, i32& out)
{
    if (b == 0)
        return E_BT_FAILURE;
    // INT_MIN / -1 does not fit; wrap it like the other operations instead of trapping.
    out = b == -1 ? i32(0u - u32(a)) : a / b;
    return E_BT_SUCCESS;
}

namespace
{
/// "Equal" is neither less nor greater: plain equality for integers, and a NaN float compares equal.
template <typename T>
i32 CompareValues(T a, i32 op, T b)
{
    const bool equal = !(a < b) && !(a > b);
    switch (op)
    {
    case E_BT_COMPARE_EQUAL:
        return Status(equal);
    case E_BT_COMPARE_NOT_EQUAL:
        return Status(!equal);
    case E_BT_COMPARE_GREATER:
        return Status(a > b);
    case E_BT_COMPARE_LESS:
        return Status(a < b);
    case E_BT_COMPARE_GREATER_EQUAL:
        return Status(a >= b);
    case E_BT_COMPARE_LESS_EQUAL:
        return Status(a <= b);
    default:
        VD_ASSERT(false);
        return E_BT_FAILURE;
    }
}
} // namespace

i32 BehaviorIntCompare(i32 a, i32 op, i32 b)
{
    return CompareValues(a, op, b);
}

i32 BehaviorFloatCompare(f32 a, i32 op, f32 b)
{
    return CompareValues(a, op, b);
}

i32 BehaviorFloatDivide(f32 a, f32 b, f32& out)
{
    if (b == 0.0f)
        return E_BT_FAILURE;
    const f32 r = a / b;
    VD_ASSERT(!IsNanf(r) && !IsInff(r));
    out = r;
    return E_BT_SUCCESS;
}

f32 BehaviorRemap(f32 x, f32 a, f32 b, f32 c, f32 d)
{
    const f32 ret = (x - a) / (b - a) * (d - c) + c;
    VD_ASSERT(!IsNanf(ret));
    VD_ASSERT(!IsInff(ret));
    return Clampf(ret, Minf(c, d), Maxf(c, d));
}

f32 BehaviorSinDegrees(f32 degrees)
{
    return FastSinf(degrees * (MATH_PI / 180.0f));
}

f32 BehaviorCosDegrees(f32 degrees)
{
    return FastSinf(degrees * (MATH_PI / 180.0f) + MATH_HALF_PI);
}

f32 BehaviorAngleDifference(f32 from, f32 to)
{
    f32 d = to - from;
    if (d < -180.0f)
        d += 360.0f;
    else if (d > 180.0f)
        d -= 360.0f;
    return d;
}

bool BehaviorDecorate(u32 actionId, i32 childStatus, i32& status)
{
    switch (actionId)
    {
    case E_BT_ACTION_FAILURE_TO_SUCCESS:
        status = childStatus == E_BT_FAILURE ? E_BT_SUCCESS : childStatus;
        return true;
    case E_BT_ACTION_INVERT:
        status = childStatus == E_BT_FAILURE ? E_BT_SUCCESS : childStatus == E_BT_SUCCESS ? E_BT_FAILURE : childStatus;
        return true;
    case E_BT_ACTION_FAILURE_TO_RUNNING:
        status = childStatus == E_BT_FAILURE ? E_BT_RUNNING : childStatus;
        return true;
    case E_BT_ACTION_SUCCESS_TO_RUNNING:
        status = childStatus == E_BT_SUCCESS ? E_BT_RUNNING : childStatus;
        return true;
    case E_BT_ACTION_RUNNING_TO_FAILURE:
        status = childStatus == E_BT_RUNNING ? E_BT_FAILURE : childStatus;
        return true;
    case E_BT_ACTION_RUNNING_TO_SUCCESS:
        status = childStatus == E_BT_RUNNING ? E_BT_SUCCESS : childStatus;
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Dispatch

bool ExecuteGenericBehaviorAction(i32& status, u32 actionId, i32 mode, const i32* childStatus, void* const* args)
{
    if (BehaviorDecorate(actionId, childStatus ? *childStatus : E_BT_FAILURE, status))
        return true;

    i32 result = E_BT_SUCCESS;
    switch (actionId)
    {
    case E_BT_ACTION_INT_ADD:
        WriteInt(args, 2, BehaviorIntAdd(ReadInt(args, 0), ReadInt(args, 1)));
        break;
    case E_BT_ACTION_INT_SUBTRACT:
        WriteInt(args, 2, BehaviorIntSubtract(ReadInt(args, 0), ReadInt(args, 1)));
        break;
    case E_BT_ACTION_INT_MULTIPLY:
        WriteInt(args, 2, BehaviorIntMultiply(ReadInt(args, 0), ReadInt(args, 1)));
        break;
    case E_BT_ACTION_INT_DIVIDE:
    {
        i32 out;
        result = BehaviorIntDivide(ReadInt(args, 0), ReadInt(args, 1), out);
        if (result == E_BT_SUCCESS)
            WriteInt(args, 2, out);
        break;
    }
    case E_BT_ACTION_INT_EQUAL:
        result = Status(ReadInt(args, 0) == ReadInt(args, 1));
        break;
    case E_BT_ACTION_INT_COMPARE:
    case E_BT_ACTION_INT_COMPARE_2:
        result = BehaviorIntCompare(ReadInt(args, 0), ReadInt(args, 1), ReadInt(args, 2));
        break;
    case E_BT_ACTION_FLOAT_COMPARE:
        result = BehaviorFloatCompare(ReadFloat(args, 0), ReadInt(args, 1), ReadFloat(args, 2));
        break;
    case E_BT_ACTION_INT_SELECT:
    {
        const i32 selector = ReadInt(args, 0);
        if (selector == 0)
            WriteInt(args, 3, ReadInt(args, 1));
        else if (selector == 2)
            WriteInt(args, 3, ReadInt(args, 2));
        break;
    }
    case E_BT_ACTION_COPY:
    case E_BT_ACTION_COPY_2:
    case E_BT_ACTION_COPY_3:
        WriteInt(args, 1, ReadInt(args, 0));
        break;
    case E_BT_ACTION_FLOAT_COPY:
    {
        const f32 r = ReadFloat(args, 0);
        VD_ASSERT(!IsNanf(r));
        WriteFloat(args, 1, r);
        break;
    }
    case E_BT_ACTION_FLOAT_ADD:
    {
        const f32 r = ReadFloat(args, 0) + ReadFloat(args, 1);
        VD_ASSERT(!IsNanf(r));
        WriteFloat(args, 2, r);
        break;
    }
    case E_BT_ACTION_FLOAT_SUBTRACT:
    {
        const f32 r = ReadFloat(args, 0) - ReadFloat(args, 1);
        VD_ASSERT(!IsNanf(r));
        WriteFloat(args, 2, r);
        break;
    }
    case E_BT_ACTION_FLOAT_MULTIPLY:
    {
        const f32 r = ReadFloat(args, 0) * ReadFloat(args, 1);
        VD_ASSERT(!IsNanf(r) && !IsInff(r));
        WriteFloat(args, 2, r);
        break;
    }
    case E_BT_ACTION_FLOAT_DIVIDE:
    {
        f32 out;
        result = BehaviorFloatDivide(ReadFloat(args, 0), ReadFloat(args, 1), out);
        if (result == E_BT_SUCCESS)
            WriteFloat(args, 2, out);
        break;
    }
    case E_BT_ACTION_FLOAT_MIN:
    {
        const f32 a = ReadFloat(args, 0), b = ReadFloat(args, 1);
        WriteFloat(args, 2, b < a ? b : a);
        break;
    }
    case E_BT_ACTION_FLOAT_MAX:
    {
        const f32 a = ReadFloat(args, 0), b = ReadFloat(args, 1);
        WriteFloat(args, 2, b > a ? b : a);
        break;
    }
    case E_BT_ACTION_FLOAT_CLAMP:
    {
        f32 v = ReadFloat(args, 0);
        const f32 lo = ReadFloat(args, 1), hi = ReadFloat(args, 2);
        if (v < lo)
            v = lo;
        if (v > hi)
            v = hi;
        WriteFloat(args, 3, v);
        break;
    }
    case E_BT_ACTION_FLOAT_LERP:
    {
        const f32 t = ReadFloat(args, 2);
        WriteFloat(args, 3, (1.0f - t) * ReadFloat(args, 0) + t * ReadFloat(args, 1));
        break;
    }
    case E_BT_ACTION_POWER:
        WriteFloat(args, 2, std::pow(ReadFloat(args, 0), ReadFloat(args, 1)));
        break;
    case E_BT_ACTION_REMAP:
        WriteFloat(args, 5, BehaviorRemap(ReadFloat(args, 0), ReadFloat(args, 1), ReadFloat(args, 2), ReadFloat(args, 3),
                                          ReadFloat(args, 4)));
        break;
    case E_BT_ACTION_SIN_DEGREES:
        WriteFloat(args, 1, BehaviorSinDegrees(ReadFloat(args, 0)));
        break;
    case E_BT_ACTION_COS_DEGREES:
        WriteFloat(args, 1, BehaviorCosDegrees(ReadFloat(args, 0)));
        break;
    case E_BT_ACTION_ANGLE_DIFFERENCE:
        WriteFloat(args, 2, BehaviorAngleDifference(ReadFloat(args, 0), ReadFloat(args, 1)));
        break;
    case E_BT_ACTION_CONDITION:
        result = Status(ReadInt(args, 0) != 0);
        break;
    case E_BT_ACTION_NOT:
        WriteBool(args, 1, ReadInt(args, 0) == 0);
        break;
    case E_BT_ACTION_BOOL_SELECT:
    {
        bool value = ReadInt(args, 2) != 0;
        if (mode == 0)
            value = ReadInt(args, 0) != 0;
        else if (mode == 2)
            value = ReadInt(args, 1) != 0;
        WriteBool(args, 2, value);
        break;
    }
    case E_BT_ACTION_SUCCEED:
        break;
    default:
        return false;
    }
    status = result;
    return true;
}
