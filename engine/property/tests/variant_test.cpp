// Typed variants: typed writes in place and across types, deep copies, moves and retired types.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/property/variant.h"
#include "libs/testsupport/assertrecorder.h"

TEST(Variant, TypedWritesReplaceOrReuseThePayload)
{
    NVariant v;
    EXPECT_EQ(v.GetType(), NVariant::T_VARIANT_UNASSIGNED);
    v.Set("first");
    ASSERT_EQ(v.GetType(), NVariant::T_VARIANT_STRING);
    const std::string* owned = &v.Get<std::string>();
    v.Set(std::string("second, a longer text than the first"));
    EXPECT_EQ(&v.Get<std::string>(), owned) << "a string written over a string reuses the owned object";
    EXPECT_EQ(v.Get<std::string>(), "second, a longer text than the first");
    v.Set(7);
    EXPECT_EQ(v.GetType(), NVariant::T_VARIANT_INTEGER) << "the string is freed (the sanitizer sees a leak otherwise)";
    EXPECT_EQ(v.Get<i32>(), 7);
    v.Set(CMatrix4f());
    EXPECT_EQ(v.Get<CMatrix4f>(), CMatrix4f());
    v.Set(CVector2f(1.0f, 2.0f));
    EXPECT_EQ(v.Get<CVector2f>().y, 2.0f);
    v.Clear();
    EXPECT_FALSE(v.IsAssigned());
}

TEST(Variant, EveryTypeSurvivesCopyAndMove)
{
    std::vector<NVariant> values(12);
    values[0].Set(-3);
    values[1].Set(2.5f);
    values[2].Set("text");
    values[3].Set(CVector2f(1.0f, 2.0f));
    values[4].Set(CVector3f(1.0f, 2.0f, 3.0f));
    values[5].Set(CVector4f(1.0f, 2.0f, 3.0f, 4.0f));
    values[6].Set(CMatrix4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    values[7].Set(std::vector<i32>{1, -2});
    values[8].Set(std::vector<f32>{0.5f});
    values[9].Set(std::vector<u8>{1, 2, 255});
    values[10].Set(SObjectID::FromValue(0x0001000200030004ull));
    values[11].Set(std::vector<SVariantEventId>{{0xABCDu, 1u}});
    for (const NVariant& source : values)
    {
        SCOPED_TRACE(NVariant::GetTypeName(source.GetType()));
        NVariant copied(source);
        NVariant assigned;
        assigned.Set(99);
        assigned = source;
        EXPECT_EQ(copied.GetType(), source.GetType());
        EXPECT_EQ(assigned.GetType(), source.GetType());
        NVariant moved(std::move(copied));
        EXPECT_EQ(moved.GetType(), source.GetType());
        EXPECT_FALSE(copied.IsAssigned()) << "a moved-from variant is unassigned";
        NVariant target;
        target.Set("old value");
        target = std::move(moved);
        EXPECT_EQ(target.GetType(), source.GetType());
    }
    EXPECT_EQ(NVariant(values[6]).Get<CMatrix4f>().m[3][3], 16.0f);
    EXPECT_EQ(NVariant(values[11]).Get<std::vector<SVariantEventId>>()[0].m_NameHash, 0xABCDu);
}

TEST(Variant, CopyOfAVectorIsIndependent)
{
    NVariant source;
    source.Set(std::vector<i32>{1, 2, 3});
    NVariant copy(source);
    std::vector<i32> changed = copy.Get<std::vector<i32>>();
    changed.push_back(4);
    copy.Set(changed);
    EXPECT_EQ(source.Get<std::vector<i32>>().size(), 3u);
    EXPECT_EQ(copy.Get<std::vector<i32>>().size(), 4u);
}

TEST(Variant, UnassignedAndRetiredSourcesClearTheTarget)
{
    struct SCase
    {
        u32 m_SourceType;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {NVariant::T_VARIANT_UNASSIGNED, "an unassigned source"},
        {NVariant::T_VARIANT__DO_NOT_USE_1, "retired type 7"},
        {NVariant::T_VARIANT__DO_NOT_USE_2, "retired type 12"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        NVariant source;
        source.SetRetiredType(c.m_SourceType);
        EXPECT_EQ(source.GetType(), c.m_SourceType);
        NVariant target;
        target.Set("owned text");
        target = source;
        EXPECT_EQ(target.GetType(), NVariant::T_VARIANT_UNASSIGNED);
    }
}

TEST(Variant, ObjectIdWordsAndTypeNames)
{
    SObjectID id;
    id.m_Words[0] = 1;
    id.m_Words[1] = 2;
    id.m_Words[2] = 3;
    id.m_Words[3] = 4;
    EXPECT_EQ(id.GetValue(), 0x0001000200030004ull);
    EXPECT_EQ(id.GetNamePart(), 0x0001000200030000ull);
    NVariant v;
    v.Set(id);
    EXPECT_EQ(v.Get<SObjectID>(), id);

    EXPECT_STREQ(NVariant::GetTypeName(3), "T_VARIANT_STRING");
    EXPECT_STREQ(NVariant::GetTypeName(12), "T_VARIANT__DO_NOT_USE_2");
    EXPECT_STREQ(NVariant::GetTypeName(14), "T_VARIANT_VEC_EVENTS");
    EXPECT_EQ(NVariant::SEnumForType<CMatrix4f>::value, 8u);
}

TEST(Variant, WrongTypedReadReportsAndYieldsADefault)
{
    NVariant v;
    v.Set(12345);
    CAssertRecorder recorder;
    EXPECT_EQ(v.Get<std::string>(), "") << "an integer payload is never read as a string object";
    EXPECT_EQ(v.Get<f32>(), 0.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_EQ(recorder.Count(), 2u);
    EXPECT_TRUE(recorder.Saw("GetType() == NVariant::SEnumForType<T>::value"));
#endif
}
