// Object ids made from names, their text, and the user-data pool: counting, reuse, references and
// the full pool.
#include <gtest/gtest.h>

#include <cstring>

#include "libs/testsupport/logcapture.h"
#include "game/gameobject/objectiduserdata.h"
#include "libs/testsupport/assertrecorder.h"

// ---- Ids ---------------------------------------------------------------------------------------------------

TEST(ObjectIdTest, IdFromNameHoldsTheWideNameHashAboveAZeroInstance)
{
    SObjectID id = CreateObjectIDFromName("StringHash");
    EXPECT_EQ(id.GetValue(), 0x7DDF99CFA0950000ull);
    EXPECT_EQ(id.m_Words[0], 0x7DDF);
    EXPECT_EQ(id.m_Words[3], 0);
    EXPECT_EQ(id.GetHash48(), SHash48("StringHash"));

    SObjectID out;
    EXPECT_EQ(&CreateObjectIDFromName(out, "StringHash"), &out);
    EXPECT_EQ(out, id);
}

TEST(ObjectIdTest, ValueWordsTextAndOrder)
{
    SObjectID id(0x0001000200030004ull);
    EXPECT_EQ(id.m_Words[0], 1);
    EXPECT_EQ(id.m_Words[3], 4);
    EXPECT_EQ(id.GetUserData(), 4);
    EXPECT_EQ(SObjectID(SHash48(0x000100020003ull), 4), id);

    char text[24];
    EXPECT_STREQ(id.ToString(text, sizeof(text)), "0001000200030004");
    EXPECT_STREQ(SObjectID().ToString(text, sizeof(text)), "(empty)");

    // Word 0 decides before word 3.
    EXPECT_TRUE(SObjectID(0x0000FFFFFFFFFFFFull) < SObjectID(0x0001000000000000ull));
    // The user data alone does not make an id valid.
    EXPECT_FALSE(SObjectID(0x0000000000000005ull).IsValid());
    EXPECT_TRUE(SObjectID(0x0000000000010000ull).IsValid());
}

// ---- User data ---------------------------------------------------------------------------------------------

class CObjectIdUserDataTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetObjectIdUserData(); }
    void TearDown() override { ResetObjectIdUserData(); }
};

TEST_F(CObjectIdUserDataTest, CountsUpAndReusesTheLastReleasedValueFirst)
{
    EXPECT_EQ(AllocateObjectIdUserData(), 1);
    EXPECT_EQ(AllocateObjectIdUserData(), 2);
    EXPECT_EQ(AllocateObjectIdUserData(), 3);
    ReleaseObjectIdUserData(2);
    EXPECT_EQ(GetObjectIdUserDataUseCount(2), 0);
    EXPECT_EQ(AllocateObjectIdUserData(), 2);
    ReleaseObjectIdUserData(1);
    ReleaseObjectIdUserData(3);
    EXPECT_EQ(AllocateObjectIdUserData(), 3) << "last in, first out";
    EXPECT_EQ(AllocateObjectIdUserData(), 1);
    EXPECT_EQ(AllocateObjectIdUserData(), 4);
}

TEST_F(CObjectIdUserDataTest, AValueReturnsOnlyWithItsLastReference)
{
    u16 value = AllocateObjectIdUserData();
    AddObjectIdUserDataRef(value);
    EXPECT_EQ(GetObjectIdUserDataUseCount(value), 2);
    ReleaseObjectIdUserData(value);
    EXPECT_EQ(AllocateObjectIdUserData(), value + 1) << "still referenced once";
    ReleaseObjectIdUserData(value);
    EXPECT_EQ(AllocateObjectIdUserData(), value);

    {
        CObjectIdUserDataRef held(value);
        CObjectIdUserDataRef copy = held;
        EXPECT_EQ(GetObjectIdUserDataUseCount(value), 3);
    }
    EXPECT_EQ(GetObjectIdUserDataUseCount(value), 1);
}

TEST_F(CObjectIdUserDataTest, ZeroIsNeverCountedAndAnOverReleaseChangesNothing)
{
    AddObjectIdUserDataRef(0);
    ReleaseObjectIdUserData(0);
    EXPECT_EQ(GetObjectIdUserDataUseCount(0), 0);
    EXPECT_EQ(AllocateObjectIdUserData(), 1);

    u16 value = AllocateObjectIdUserData();
    ReleaseObjectIdUserData(value);
    {
        CAssertRecorder recorder;
        ReleaseObjectIdUserData(value);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("g_UserDataUseCount[user_data] > 0"));
#endif
    }
    EXPECT_EQ(GetObjectIdUserDataUseCount(value), 0);
    // Released once into the free list, not twice: the value is handed out once, then counting goes on.
    EXPECT_EQ(AllocateObjectIdUserData(), value);
    EXPECT_NE(AllocateObjectIdUserData(), value);
}

TEST_F(CObjectIdUserDataTest, CountingPassesOverValuesThatIdsFromDataStillHold)
{
    // An id loaded from data carries user data 2 before the counter gets there.
    AddObjectIdUserDataRef(2);
    EXPECT_EQ(AllocateObjectIdUserData(), 1);
    EXPECT_EQ(AllocateObjectIdUserData(), 3);
    EXPECT_EQ(GetObjectIdUserDataUseCount(2), 1);
}

TEST_F(CObjectIdUserDataTest, AFullPoolHandsOutNoneAndNeverAValueInUse)
{
    for (u32 i = 1; i <= 0xFFFF; ++i)
        ASSERT_EQ(AllocateObjectIdUserData(), i);
    {
        CLogCapture log;
        EXPECT_EQ(AllocateObjectIdUserData(), 0);
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw("object-id user-data values are in use"));
#endif
    }
    // After the wrap a freed value is found again, and only that one.
    ReleaseObjectIdUserData(40000);
    EXPECT_EQ(AllocateObjectIdUserData(), 40000);
    EXPECT_EQ(GetObjectIdUserDataUseCount(40000), 1);
}
