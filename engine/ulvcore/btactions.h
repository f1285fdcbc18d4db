// The generic behaviour-tree leaf actions: integer, float and boolean arithmetic, comparisons, selections,
// trigonometry in degrees and status decorators, called by fixed 32-bit action ids that compiled trees
// store. Each action also exists as a free function on plain values.
#pragma once

#include "libs/corelibs/base/types.h"

/// Node status values.
enum EBehaviorStatus : i32
{
    E_BT_FAILURE = 0,
    E_BT_SUCCESS = 1,
    E_BT_RUNNING = 2,
};

/// The action ids that ExecuteGenericBehaviorAction recognises.
enum EGenericBehaviorAction : u32
{
    E_BT_ACTION_INT_ADD = 0x5EBF9ECCu,
    E_BT_ACTION_INT_SUBTRACT = 0x821D372Au,
    E_BT_ACTION_INT_MULTIPLY = 0xF28C8FD9u,
    E_BT_ACTION_INT_DIVIDE = 0x976DE477u,
    E_BT_ACTION_INT_EQUAL = 0xF8DD9949u,
    E_BT_ACTION_INT_COMPARE = 0x455266DAu,
    E_BT_ACTION_INT_COMPARE_2 = 0x047C1641u,
    E_BT_ACTION_FLOAT_COMPARE = 0x51198B3Fu,
    E_BT_ACTION_INT_SELECT = 0x1F674857u,
    E_BT_ACTION_COPY = 0x2FC91031u,
    E_BT_ACTION_COPY_2 = 0x301333D2u,
    E_BT_ACTION_COPY_3 = 0x4D0AB640u,
    E_BT_ACTION_FLOAT_COPY = 0x5DD0B0EDu,
    E_BT_ACTION_FLOAT_ADD = 0xC17ECF05u,
    E_BT_ACTION_FLOAT_SUBTRACT = 0x3594E9D1u,
    E_BT_ACTION_FLOAT_MULTIPLY = 0xEB7375A2u,
    E_BT_ACTION_FLOAT_DIVIDE = 0xA2BBD162u,
    E_BT_ACTION_FLOAT_MIN = 0x90DC870Au,
    E_BT_ACTION_FLOAT_MAX = 0x7714E54Au,
    E_BT_ACTION_FLOAT_CLAMP = 0xE9AA7CC6u,
    E_BT_ACTION_FLOAT_LERP = 0xEF7F68DEu,
    E_BT_ACTION_POWER = 0x6EBA94A0u,
    E_BT_ACTION_REMAP = 0xB904A7FFu,
    E_BT_ACTION_SIN_DEGREES = 0xE537EB56u,
    E_BT_ACTION_COS_DEGREES = 0xD272D992u,
    E_BT_ACTION_ANGLE_DIFFERENCE = 0x98A5B7E8u,
    E_BT_ACTION_CONDITION = 0x268E9B33u,
    E_BT_ACTION_NOT = 0xFDA7A0A6u,
    E_BT_ACTION_BOOL_SELECT = 0xB829DD76u,
    E_BT_ACTION_FAILURE_TO_SUCCESS = 0x46AF4011u,
    E_BT_ACTION_INVERT = 0x8369CB19u,
    E_BT_ACTION_FAILURE_TO_RUNNING = 0xAD96A7D2u,
    E_BT_ACTION_SUCCESS_TO_RUNNING = 0x7D6A66FFu,
    E_BT_ACTION_RUNNING_TO_FAILURE = 0x7E6C9E54u,
    E_BT_ACTION_RUNNING_TO_SUCCESS = 0xE356E32Du,
    E_BT_ACTION_SUCCEED = 0x67D8C0DFu,
};

/// Comparison operators of the compare actions.
enum EBehaviorCompare : i32
{
    E_BT_COMPARE_EQUAL = 0,
    E_BT_COMPARE_NOT_EQUAL = 1,
    E_BT_COMPARE_GREATER = 2,
    E_BT_COMPARE_LESS = 3,
    E_BT_COMPARE_GREATER_EQUAL = 4,
    E_BT_COMPARE_LESS_EQUAL = 5,
};

/// Runs a generic action. arguments points at the action's 32-bit slots (integer, float, or a boolean
/// stored as an integer); results are written through them. childStatus is the child's status for
/// decorators (null counts as failure). Returns true with status written when the id is a generic
/// action; false with nothing written otherwise.
bool ExecuteGenericBehaviorAction(i32& status, u32 actionId, i32 mode, const i32* childStatus, void* const* arguments);

// Integer arithmetic wraps around in two's complement (INT_MIN / -1 gives INT_MIN) instead of trapping.
i32 BehaviorIntAdd(i32 a, i32 b);
i32 BehaviorIntSubtract(i32 a, i32 b);
i32 BehaviorIntMultiply(i32 a, i32 b);
/// a / b truncated; status 0 with out untouched when b is 0.
i32 BehaviorIntDivide(i32 a, i32 b, i32& out);
/// Status 1 when "a op b" holds, else 0; an unknown operator asserts "false" and gives 0.
i32 BehaviorIntCompare(i32 a, i32 op, i32 b);
/// As BehaviorIntCompare; "equal" means neither less nor greater (so a NaN compares equal).
i32 BehaviorFloatCompare(f32 a, i32 op, f32 b);
/// a / b; status 0 with out untouched when b is 0.
i32 BehaviorFloatDivide(f32 a, f32 b, f32& out);
/// (x - a) / (b - a) * (d - c) + c, asserted finite, then held between the smaller and larger of c and d.
f32 BehaviorRemap(f32 x, f32 a, f32 b, f32 c, f32 d);
/// Sine and cosine of an angle in degrees (fast approximation).
f32 BehaviorSinDegrees(f32 degrees);
f32 BehaviorCosDegrees(f32 degrees);
/// to - from wrapped once into [-180, 180].
f32 BehaviorAngleDifference(f32 from, f32 to);
/// The status a decorator makes of its child's status; false for ids that are not decorators.
bool BehaviorDecorate(u32 actionId, i32 childStatus, i32& status);
