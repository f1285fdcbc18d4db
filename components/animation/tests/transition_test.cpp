// Tests of transitions: evaluation methods and expected bits, selection order within an event's run,
// onward selection through transitory states (with the cycle guard), loading and the listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/animation/transition.h"
#include "engine/property/propertyconversion.h"
#include "libs/corelibs/base/hash.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/logcapture.h"

using namespace NAnimationSystem;

namespace
{
// A condition with a fixed result that counts its evaluations.
class CFixedCondition : public CCondition
{
public:
    CFixedCondition(u32 id, bool result) : CCondition(id), m_Result(result) {}
    bool Evaluate(CStateMachineInstance*, const STransition*) override
    {
        ++m_Calls;
        return m_Result;
    }
    bool m_Result;
    u32 m_Calls = 0;
};

struct CRecordingListener : IStateMachineListener
{
    void OnSelectTransition(CStateMachineInstance*, u32, CState*, bool) override {}
    void OnReturnState(CStateMachineInstance*, const char*) override {}
    void OnEvaluateTransition(CStateMachineInstance*, const STransition*) override { m_Events.push_back("evaluate"); }
    void OnNamedResult(CStateMachineInstance*, const char*, u32, u32) override {}
    void OnConditionEvaluated(CStateMachineInstance*, const CCondition*, bool met, bool expected) override
    {
        m_Events.push_back(std::string("condition ") + (met ? "met" : "unmet") + (expected ? " 1" : " 0"));
    }
    void OnTransitionEvaluated(CStateMachineInstance*, u32 result) override
    {
        m_Events.push_back("result " + std::to_string(result));
    }
    std::vector<std::string> m_Events;
};

STransition MakeTransition(CState* target, u32 event, CCondition** conditions, u32 count, u32 mask, u8 method)
{
    STransition t;
    t.m_Target = target;
    t.m_Event = event;
    t.m_Conditions = conditions;
    t.m_ConditionCount = count;
    t.m_ExpectedResults = mask;
    t.m_EvaluationMethod = method;
    return t;
}
} // namespace

TEST(TransitionEvaluation, MethodsAndExpectedBits)
{
    CFixedCondition yes(1, true), no(2, false);
    struct SCase
    {
        std::vector<CCondition*> m_Conditions;
        u32 m_Mask;
        u8 m_Method;
        bool m_Expected;
        u32 m_YesCalls;
        u32 m_NoCalls;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{}, 0, 0, true, 0, 0, "no conditions: method 0 passes"},
        {{}, 0, 1, false, 0, 0, "no conditions: method 1 never passes"},
        {{}, 0, 7, false, 0, 0, "no conditions: an unknown method never passes"},
        {{&no}, 0, 0, true, 0, 1, "expected bit 0: met when false"},
        {{&yes}, 0, 0, false, 1, 0, "expected bit 0: unmet when true"},
        {{&yes, &no, &yes}, 0b001, 1, true, 1, 0, "method 1 stops at the first met condition"},
        {{&no, &no}, 0b11, 1, false, 0, 2, "method 1 with none met fails"},
        {{&yes, &no, &yes}, 0b111, 0, false, 1, 1, "method 0 stops at the first unmet condition"},
        {{&yes, &no}, 0b01, 0, true, 1, 1, "method 0 passes when all are met"},
        {{&yes, &yes}, 0b11, 3, false, 2, 0, "an unknown method evaluates all and fails"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        yes.m_Calls = no.m_Calls = 0;
        std::vector<CCondition*> conditions = c.m_Conditions;
        const STransition t = MakeTransition(nullptr, 5, conditions.data(), u32(conditions.size()), c.m_Mask, c.m_Method);
        EXPECT_EQ(t.Evaluate(nullptr), c.m_Expected);
        EXPECT_EQ(yes.m_Calls, c.m_YesCalls);
        EXPECT_EQ(no.m_Calls, c.m_NoCalls);
    }

    // Condition 33 reads mask bit 1.
    std::vector<CCondition*> many(34, &yes);
    many[33] = &no;
    EXPECT_FALSE(MakeTransition(nullptr, 5, many.data(), 34, 0xFFFFFFFFu, 0).Evaluate(nullptr));
    many[1] = &no; // conditions 1 and 33 share mask bit 1
    EXPECT_TRUE(MakeTransition(nullptr, 5, many.data(), 34, 0xFFFFFFFDu, 0).Evaluate(nullptr));

    // A null condition slot counts as false.
    std::vector<CCondition*> empty(1, nullptr);
    EXPECT_TRUE(MakeTransition(nullptr, 5, empty.data(), 1, 0, 0).Evaluate(nullptr));
}

TEST(TransitionEvaluation, ListenerHearsEachStepAndTransitoryTargets)
{
    CRecordingListener listener;
    SetStateMachineListener(&listener);
    CFixedCondition no(2, false);
    CCondition* conditions[] = {&no};
    CTransitoryState transit(HashString("Transit"));
    const STransition t = MakeTransition(&transit, 5, conditions, 1, 0, 0);
    EXPECT_TRUE(t.Evaluate(nullptr));
    SetStateMachineListener(nullptr);
    EXPECT_EQ(listener.m_Events, (std::vector<std::string>{"evaluate", "condition met 0", "result 2"}));
    CAssertRecorder asserts;
    CCondition bare(3);
    EXPECT_FALSE(bare.EvaluateForTransition(nullptr, &t)); // implements neither evaluation
    EXPECT_EQ(asserts.Count(), VD_ASSERTS_ENABLED ? 1u : 0u);
}

TEST(TransitionSelection, RunOrderTransitoryTargetsAndCycles)
{
    CFixedCondition yes(1, true), no(2, false);
    CCondition* passing[] = {&yes};
    CCondition* failing[] = {&no};
    CState a(HashString("A")), b(HashString("B")), c(HashString("C"));
    CTransitoryState deadEnd(HashString("DeadEnd")), through(HashString("Through")), loop(HashString("Loop"));
    const u32 transit = GetTransitEvent();
    EXPECT_EQ(transit, HashString("ACT_TRANSIT"));

    // The dead end's only way on fails; the through state leads on to C; the loop leads to itself.
    STransition deadEndOut = MakeTransition(&c, transit, failing, 1, 1, 0);
    STransition* deadEndList[] = {&deadEndOut};
    deadEnd.SetTransitions(deadEndList, 1);
    STransition throughOut = MakeTransition(&c, transit, passing, 1, 1, 0);
    STransition* throughList[] = {&throughOut};
    through.SetTransitions(throughList, 1);
    STransition loopOut = MakeTransition(&loop, transit, passing, 1, 1, 0);
    STransition* loopList[] = {&loopOut};
    loop.SetTransitions(loopList, 1);

    const u32 e1 = 10, e2 = 20;
    STransition failingE1 = MakeTransition(&a, e1, failing, 1, 1, 0);
    STransition toDeadEnd = MakeTransition(&deadEnd, e1, passing, 1, 1, 0);
    STransition toA = MakeTransition(&a, e1, passing, 1, 1, 0);
    STransition toB = MakeTransition(&b, e1, passing, 1, 1, 0);
    STransition toThrough = MakeTransition(&through, e2, passing, 1, 1, 0);
    STransition unset = MakeTransition(&b, kUnsetNameHash, nullptr, 0, 0, 0);
    STransition* list[] = {&failingE1, &toDeadEnd, &toA, &toB, &toThrough, &unset};

    // The dead end is skipped for the next passing transition of the run, stored first wins over B.
    EXPECT_EQ(SelectTransition(e1, nullptr, list, 6), &toA);
    // Onward selection returns the transition out of the transitory state.
    EXPECT_EQ(SelectTransition(e2, nullptr, list, 6), &throughOut);
    EXPECT_EQ(SelectTransition(99, nullptr, list, 6), nullptr);
    EXPECT_EQ(SelectTransition(kUnsetNameHash, nullptr, list, 6), &unset);
    EXPECT_TRUE(HasPassingTransition(e1, nullptr, list, 6));
    EXPECT_FALSE(HasPassingTransition(99, nullptr, list, 6));

    // A cycle of transitory states stops at the depth limit.
    STransition toLoop = MakeTransition(&loop, e1, passing, 1, 1, 0);
    STransition* cyclic[] = {&toLoop};
    CAssertRecorder asserts;
    EXPECT_EQ(SelectTransition(e1, nullptr, cyclic, 1), nullptr);
    EXPECT_TRUE(!VD_ASSERTS_ENABLED || asserts.Saw("kMaxTransitoryDepth"));
}

TEST(TransitionLoading, ConditionsInfoMethodAndKeepCurrent)
{
    EXPECT_EQ(HashString("ConditionsInfo"), 0xEC7E8E68u);
    EXPECT_EQ(HashString("EvaluationMethod"), 0x894029CFu);
    CFixedCondition c0(1, true), c1(2, true), c2(3, true);
    CCondition* conditionList[] = {&c0, &c1, &c2};
    struct SCase
    {
        std::vector<i32> m_Info; // empty: no "ConditionsInfo"
        i32 m_Method;
        i32 m_Keep;
        bool m_Ok;
        u32 m_Count;
        u32 m_Mask;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{1, 2, 5}, 1, 1, true, 2, 5, "a slice of two conditions"},
        {{}, 0, 0, true, 0, 0, "no conditions"},
        {{2, 2, 1}, 0, 0, false, 0, 0, "a slice past the list is refused"},
        {{-1, 1, 1}, 0, 0, false, 0, 0, "a negative offset is refused"},
        {{0, 1}, 0, 0, false, 0, 0, "two values instead of three"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        THashedPropertyContainer source;
        if (!c.m_Info.empty())
            source.GetOrInsertValue(0xEC7E8E68u).Set(std::vector<i32>(c.m_Info));
        source.GetOrInsertValue(0x894029CFu).Set(i32(c.m_Method));
        source.GetOrInsertValue(0xDA610F6Au).Set(i32(c.m_Keep));
        std::vector<u8> block;
        ASSERT_TRUE(ConvertToRuntimeContainer(block, 1, source, "transition"));
        CAssertRecorder asserts;
        CLogCapture log;
        STransition t;
        EXPECT_EQ(t.Load(SRuntimeContainerInstance::Root(block.data()), conditionList, 3), c.m_Ok);
        EXPECT_EQ(t.m_ConditionCount, c.m_Count);
        EXPECT_EQ(t.m_ExpectedResults, c.m_Mask);
        EXPECT_EQ(t.m_EvaluationMethod, u8(c.m_Method));
        EXPECT_EQ(t.m_KeepCurrent, u8(c.m_Keep));
        if (c.m_Count)
        {
            EXPECT_EQ(t.m_Conditions, conditionList + c.m_Info[0]);
        }
    }
}
