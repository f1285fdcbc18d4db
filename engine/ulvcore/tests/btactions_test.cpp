// The generic behaviour-tree actions through ExecuteGenericBehaviorAction: arithmetic (with wrapping
// integer overflow), comparisons, selections, trigonometry in degrees and the decorators.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

#include "engine/ulvcore/btactions.h"
#include "engine/math/mathutil.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Six 32-bit argument slots as a compiled tree would pass them.
class BehaviorSlots : public ::testing::Test
{
protected:
    static constexpr i32 kUntouched = 0x5A5A5A5A;

    void SetUp() override
    {
        for (i32 i = 0; i < 6; ++i)
        {
            m_Slots[i] = kUntouched;
            m_Args[i] = &m_Slots[i];
        }
    }
    void Int(i32 i, i32 v) { m_Slots[i] = v; }
    void Float(i32 i, f32 v) { std::memcpy(&m_Slots[i], &v, sizeof(v)); }
    i32 GetInt(i32 i) const { return m_Slots[i]; }
    f32 GetFloat(i32 i) const
    {
        f32 v;
        std::memcpy(&v, &m_Slots[i], sizeof(v));
        return v;
    }
    /// Runs the action; fails the test when the id is not recognised. Returns the status.
    i32 Run(u32 id, i32 mode = 0, const i32* child = nullptr)
    {
        i32 status = -99;
        EXPECT_TRUE(ExecuteGenericBehaviorAction(status, id, mode, child, m_Args));
        return status;
    }

    i32 m_Slots[6];
    void* m_Args[6];
};

// ---------------------------------------------------------------------------------------------------
// Integer arithmetic

TEST_F(BehaviorSlots, IntegerArithmeticWrapsInsteadOfOverflowing)
{
    struct SCase
    {
        u32 m_Id;
        i32 m_A;
        i32 m_B;
        i32 m_Status;
        i32 m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_BT_ACTION_INT_ADD, 2, 3, 1, 5, "add"},
        {E_BT_ACTION_INT_ADD, INT_MAX, 1, 1, INT_MIN, "add wraps"},
        {E_BT_ACTION_INT_SUBTRACT, 2, 3, 1, -1, "subtract"},
        {E_BT_ACTION_INT_SUBTRACT, INT_MIN, 1, 1, INT_MAX, "subtract wraps"},
        {E_BT_ACTION_INT_MULTIPLY, -4, 3, 1, -12, "multiply"},
        {E_BT_ACTION_INT_MULTIPLY, 65536, 65536, 1, 0, "multiply wraps"},
        {E_BT_ACTION_INT_MULTIPLY, INT_MIN, -1, 1, INT_MIN, "negating the minimum wraps"},
        {E_BT_ACTION_INT_DIVIDE, 7, 2, 1, 3, "7 / 2"},
        {E_BT_ACTION_INT_DIVIDE, -7, 2, 1, -3, "truncates toward zero"},
        {E_BT_ACTION_INT_DIVIDE, 7, 0, 0, kUntouched, "by zero: failure, nothing written"},
        {E_BT_ACTION_INT_DIVIDE, INT_MIN, -1, 1, INT_MIN, "INT_MIN / -1 wraps instead of trapping"},
        {E_BT_ACTION_INT_DIVIDE, INT_MIN, 1, 1, INT_MIN, "INT_MIN / 1"},
        {E_BT_ACTION_INT_DIVIDE, 9, -1, 1, -9, "by -1"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SetUp();
        Int(0, c.m_A);
        Int(1, c.m_B);
        EXPECT_EQ(Run(c.m_Id), c.m_Status);
        EXPECT_EQ(GetInt(2), c.m_Result);
    }
}

// ---------------------------------------------------------------------------------------------------
// Comparisons

TEST_F(BehaviorSlots, Comparisons)
{
    struct SCase
    {
        f32 m_A;
        i32 m_Op;
        f32 m_B;
        i32 m_Status;
        const char* m_pWhy;
    };
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const SCase cases[] = {
        {1, E_BT_COMPARE_EQUAL, 1, 1, "equal"},
        {1, E_BT_COMPARE_NOT_EQUAL, 1, 0, "not equal"},
        {2, E_BT_COMPARE_GREATER, 1, 1, "greater"},
        {2, E_BT_COMPARE_LESS, 1, 0, "less"},
        {1, E_BT_COMPARE_GREATER_EQUAL, 1, 1, "greater or equal"},
        {2, E_BT_COMPARE_LESS_EQUAL, 1, 0, "less or equal"},
        {nan, E_BT_COMPARE_EQUAL, 1, 1, "a NaN float compares equal"},
        {nan, E_BT_COMPARE_NOT_EQUAL, 1, 0, "and not unequal"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Float(0, c.m_A);
        Int(1, c.m_Op);
        Float(2, c.m_B);
        EXPECT_EQ(Run(E_BT_ACTION_FLOAT_COMPARE), c.m_Status);
        if (!IsNanf(c.m_A))
        {
            Int(0, i32(c.m_A));
            Int(2, i32(c.m_B));
            EXPECT_EQ(Run(E_BT_ACTION_INT_COMPARE), c.m_Status);
            EXPECT_EQ(Run(E_BT_ACTION_INT_COMPARE_2), c.m_Status);
        }
    }
    Int(0, 4);
    Int(1, 4);
    EXPECT_EQ(Run(E_BT_ACTION_INT_EQUAL), 1);
    Int(1, 5);
    EXPECT_EQ(Run(E_BT_ACTION_INT_EQUAL), 0);
}

TEST_F(BehaviorSlots, UnknownComparisonOperatorAsserts)
{
    CAssertRecorder recorder;
    Int(0, 1);
    Int(1, 6);
    Int(2, 1);
    EXPECT_EQ(Run(E_BT_ACTION_INT_COMPARE), 0);
    EXPECT_EQ(BehaviorFloatCompare(1.0f, -1, 1.0f), 0);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
    EXPECT_TRUE(recorder.Saw("false"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// Float arithmetic

TEST_F(BehaviorSlots, FloatArithmetic)
{
    struct SCase
    {
        u32 m_Id;
        f32 m_A;
        f32 m_B;
        i32 m_Status;
        f32 m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_BT_ACTION_FLOAT_ADD, 1.5f, 2.0f, 1, 3.5f, "add"},
        {E_BT_ACTION_FLOAT_SUBTRACT, 1.5f, 2.0f, 1, -0.5f, "subtract"},
        {E_BT_ACTION_FLOAT_MULTIPLY, 1.5f, 2.0f, 1, 3.0f, "multiply"},
        {E_BT_ACTION_FLOAT_DIVIDE, 3.0f, 2.0f, 1, 1.5f, "divide"},
        {E_BT_ACTION_FLOAT_MIN, 3.0f, 2.0f, 1, 2.0f, "minimum"},
        {E_BT_ACTION_FLOAT_MAX, 3.0f, 2.0f, 1, 3.0f, "maximum"},
        {E_BT_ACTION_POWER, 2.0f, 10.0f, 1, 1024.0f, "power"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Float(0, c.m_A);
        Float(1, c.m_B);
        EXPECT_EQ(Run(c.m_Id), c.m_Status);
        EXPECT_EQ(GetFloat(2), c.m_Result);
    }
    Int(2, kUntouched);
    Float(0, 1.0f);
    Float(1, 0.0f);
    EXPECT_EQ(Run(E_BT_ACTION_FLOAT_DIVIDE), 0);
    EXPECT_EQ(GetInt(2), kUntouched);

    Float(0, 5.0f);
    Float(1, 0.0f);
    Float(2, 2.0f);
    EXPECT_EQ(Run(E_BT_ACTION_FLOAT_CLAMP), 1);
    EXPECT_EQ(GetFloat(3), 2.0f);
    Float(0, 2.0f);
    Float(1, 4.0f);
    Float(2, 0.25f);
    EXPECT_EQ(Run(E_BT_ACTION_FLOAT_LERP), 1);
    EXPECT_EQ(GetFloat(3), 2.5f);
    Float(0, -0.5f);
    EXPECT_EQ(Run(E_BT_ACTION_FLOAT_COPY), 1);
    EXPECT_EQ(GetFloat(1), -0.5f);
}

TEST_F(BehaviorSlots, NonFiniteFloatResultsAreReportedAndWritten)
{
    CAssertRecorder recorder;
    Float(0, std::numeric_limits<f32>::max());
    Float(1, 2.0f);
    EXPECT_EQ(Run(E_BT_ACTION_FLOAT_MULTIPLY), 1);
    EXPECT_TRUE(IsInff(GetFloat(2)));
    Float(0, std::numeric_limits<f32>::infinity());
    Float(1, std::numeric_limits<f32>::infinity());
    EXPECT_EQ(Run(E_BT_ACTION_FLOAT_SUBTRACT), 1);
    EXPECT_TRUE(IsNanf(GetFloat(2)));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("!IsNanf(r) && !IsInff(r)"));
    EXPECT_TRUE(recorder.Saw("!IsNanf(r)"));
#endif
}

TEST_F(BehaviorSlots, RemapClampsToTheTargetRange)
{
    struct SCase
    {
        f32 m_X;
        f32 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {5.0f, 50.0f, "middle of a reversed range"},
        {20.0f, 0.0f, "beyond: clamped to the smaller end"},
        {-10.0f, 100.0f, "before: clamped to the larger end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Float(0, c.m_X);
        Float(1, 0.0f);
        Float(2, 10.0f);
        Float(3, 100.0f);
        Float(4, 0.0f);
        EXPECT_EQ(Run(E_BT_ACTION_REMAP), 1);
        EXPECT_FLOAT_EQ(GetFloat(5), c.m_Expected);
    }
}

// ---------------------------------------------------------------------------------------------------
// Angles in degrees

TEST_F(BehaviorSlots, AnglesInDegrees)
{
    struct SCase
    {
        f32 m_From;
        f32 m_To;
        f32 m_Difference;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {170.0f, -170.0f, 20.0f, "across +-180 forward"},
        {-170.0f, 170.0f, -20.0f, "across +-180 backward"},
        {10.0f, 30.0f, 20.0f, "plain"},
        {0.0f, 600.0f, 240.0f, "wraps once only"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        Float(0, c.m_From);
        Float(1, c.m_To);
        EXPECT_EQ(Run(E_BT_ACTION_ANGLE_DIFFERENCE), 1);
        EXPECT_FLOAT_EQ(GetFloat(2), c.m_Difference);
    }
    Float(0, 90.0f);
    EXPECT_EQ(Run(E_BT_ACTION_SIN_DEGREES), 1);
    EXPECT_NEAR(GetFloat(1), 1.0f, 0.0011f);
    Float(0, 180.0f);
    EXPECT_EQ(Run(E_BT_ACTION_COS_DEGREES), 1);
    EXPECT_NEAR(GetFloat(1), -1.0f, 0.0011f);
    Float(0, 720.0f + 30.0f);
    EXPECT_EQ(Run(E_BT_ACTION_SIN_DEGREES), 1);
    EXPECT_NEAR(GetFloat(1), 0.5f, 0.0011f);
}

// ---------------------------------------------------------------------------------------------------
// Selections and booleans

TEST_F(BehaviorSlots, SelectionsAndBooleans)
{
    struct SCase
    {
        i32 m_Selector;
        i32 m_Result;
        const char* m_pWhy;
    };
    const SCase selections[] = {
        {0, 11, "selector 0 takes argument 1"},
        {2, 22, "selector 2 takes argument 2"},
        {1, kUntouched, "other selectors write nothing"},
    };
    for (const SCase& c : selections)
    {
        SCOPED_TRACE(c.m_pWhy);
        Int(0, c.m_Selector);
        Int(1, 11);
        Int(2, 22);
        Int(3, kUntouched);
        EXPECT_EQ(Run(E_BT_ACTION_INT_SELECT), 1);
        EXPECT_EQ(GetInt(3), c.m_Result);
    }

    for (u32 id : {E_BT_ACTION_COPY, E_BT_ACTION_COPY_2, E_BT_ACTION_COPY_3})
    {
        Int(0, -123456);
        Int(1, 0);
        EXPECT_EQ(Run(id), 1);
        EXPECT_EQ(GetInt(1), -123456);
    }

    Int(0, 0);
    EXPECT_EQ(Run(E_BT_ACTION_CONDITION), 0);
    EXPECT_EQ(Run(E_BT_ACTION_NOT), 1);
    EXPECT_EQ(GetInt(1), -1);
    Int(0, 7);
    EXPECT_EQ(Run(E_BT_ACTION_CONDITION), 1);
    EXPECT_EQ(Run(E_BT_ACTION_NOT), 1);
    EXPECT_EQ(GetInt(1), 0);

    const struct
    {
        i32 m_Mode;
        i32 m_Expected;
    } modes[] = {{0, -1}, {2, 0}, {1, -1}};
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.m_Mode);
        Int(0, 5);
        Int(1, 0);
        Int(2, 3); // mode 1 keeps argument 2's own truth
        EXPECT_EQ(Run(E_BT_ACTION_BOOL_SELECT, m.m_Mode), 1);
        EXPECT_EQ(GetInt(2), m.m_Expected);
    }
}

// ---------------------------------------------------------------------------------------------------
// Decorators and dispatch

TEST_F(BehaviorSlots, Decorators)
{
    struct SCase
    {
        u32 m_Id;
        i32 m_Child[3]; // results for child failure, success, running
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {E_BT_ACTION_FAILURE_TO_SUCCESS, {1, 1, 2}, "failure becomes success"},
        {E_BT_ACTION_INVERT, {1, 0, 2}, "inverter leaves running"},
        {E_BT_ACTION_FAILURE_TO_RUNNING, {2, 1, 2}, "failure becomes running"},
        {E_BT_ACTION_SUCCESS_TO_RUNNING, {0, 2, 2}, "success becomes running"},
        {E_BT_ACTION_RUNNING_TO_FAILURE, {0, 1, 0}, "running becomes failure"},
        {E_BT_ACTION_RUNNING_TO_SUCCESS, {0, 1, 1}, "running becomes success"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        for (i32 child = 0; child < 3; ++child)
            EXPECT_EQ(Run(c.m_Id, 0, &child), c.m_Child[child]);
    }
    EXPECT_EQ(Run(E_BT_ACTION_SUCCEED), 1);
    EXPECT_EQ(Run(E_BT_ACTION_INVERT, 0, nullptr), 1); // a missing child counts as failure
}

TEST_F(BehaviorSlots, UnknownIdsAreLeftToTheCaller)
{
    i32 status = -99;
    EXPECT_FALSE(ExecuteGenericBehaviorAction(status, 0x12345678u, 0, nullptr, m_Args));
    EXPECT_EQ(status, -99);
    for (i32 i = 0; i < 6; ++i)
        EXPECT_EQ(GetInt(i), kUntouched);
}
} // namespace
