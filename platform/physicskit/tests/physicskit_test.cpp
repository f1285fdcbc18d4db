// Tests of the kit's base: result names, the allocator route, the message route and the access check.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>

#include "platform/physicskit/physicskit.h"
#include "platform/physicskit/tests/physicskittestsupport.h"

namespace
{
class PhysicsKitBase : public CKitBaseFixture
{
};

// Results ---------------------------------------------------------------------------------------------
TEST(PhysicsKitResults, EveryResultHasItsTextAndOthersAreUnknown)
{
    EXPECT_STREQ("OK", PhysicsKitResultName(E_PHYSICSKIT_RESULT_OK));
    EXPECT_STREQ("The body buffer is full", PhysicsKitResultName(E_PHYSICSKIT_RESULT_BODY_BUFFER_FULL));
    EXPECT_STREQ("Unknown error!", PhysicsKitResultName(1));
    EXPECT_STREQ("Unknown error!", PhysicsKitResultName(-1000));
}

// Memory ----------------------------------------------------------------------------------------------
TEST_F(PhysicsKitBase, BlocksComeFromTheInstalledAllocatorAlignedAndGoBackToIt)
{
    SPhysicsKitMemoryStats before;
    PhysicsKitMemoryGetStats(&before);
    void* block = PhysicsKitAlloc(100, 64);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
    EXPECT_EQ(1u, m_Allocs);
    SPhysicsKitMemoryStats during;
    PhysicsKitMemoryGetStats(&during);
    EXPECT_EQ(before.m_LiveBlocks + 1, during.m_LiveBlocks);
    EXPECT_EQ(before.m_LiveBytes + 100, during.m_LiveBytes);
    // A block outlives a stop of the base: it still goes back to the allocator that made it.
    PhysicsKitBaseQuit();
    PhysicsKitFree(block);
    EXPECT_EQ(1u, m_Frees);
    SetUp();
}

TEST_F(PhysicsKitBase, TheEnginesOwnAllocationsTakeTheKitsRoute)
{
    SPhysicsKitWorldParams params;
    SPhysicsKitWorld* world = nullptr;
    ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitWorldCreate(&params, &world));
    EXPECT_GT(m_Allocs, 5u) << "the engine's world, dispatcher, pools and our buffers";
    PhysicsKitWorldDestroy(world);
    EXPECT_EQ(m_Allocs, m_Frees) << "everything made for the world went back";
}

TEST_F(PhysicsKitBase, TheBaseRefusesASecondStartAndAMissingAllocator)
{
    SPhysicsKitBaseParams params;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_INVALID_ARGUMENT, PhysicsKitBaseInit(&params));
    params.m_Allocator.m_Alloc = &Alloc;
    params.m_Allocator.m_Free = &Free;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_ALREADY_INITIALIZED, PhysicsKitBaseInit(&params));
    PhysicsKitBaseQuit();
    SPhysicsKitWorldParams world_params;
    SPhysicsKitWorld* world = nullptr;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_NOT_INITIALIZED, PhysicsKitWorldCreate(&world_params, &world));
    EXPECT_EQ(nullptr, world);
    SetUp();
}

// Messages --------------------------------------------------------------------------------------------
class PhysicsKitMessages : public CKitBaseFixture
{
protected:
    PhysicsKitMessages() { m_InstallHandler = false; }
};

TEST_F(PhysicsKitMessages, WithoutAnErrorObjectTheReportFunctionGetsTheFormattedText)
{
    PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_WARNING, 0x1234u, "something odd", "kit.cpp", 12);
    PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_REPORT, 0x1235u, "plain", nullptr, 0);
    ASSERT_EQ(2u, m_Reports.size());
    EXPECT_EQ("kit.cpp(12): [0x00001234] Warning: something odd", m_Reports[0]);
    EXPECT_EQ("plain", m_Reports[1]);
}

TEST_F(PhysicsKitMessages, TheErrorObjectTakesMessagesAndDisabledIdsAreDropped)
{
    InstallHandler();
    PhysicsKitErrorSetEnabled(0x77u, false);
    EXPECT_FALSE(PhysicsKitErrorIsEnabled(0x77u));
    EXPECT_TRUE(PhysicsKitErrorIsEnabled(0x78u));
    PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ASSERT, 0x77u, "dropped", "f", 1);
    PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ASSERT, 0x78u, "kept", "f", 2);
    ASSERT_EQ(1u, m_Messages.size());
    EXPECT_EQ(0x78u, m_Messages[0].m_Id);
    EXPECT_EQ("kept", m_Messages[0].m_Text);
    EXPECT_TRUE(m_Reports.empty()) << "the error object replaces the report function";
    PhysicsKitErrorEnableAll();
    EXPECT_TRUE(PhysicsKitErrorIsEnabled(0x77u));
    PhysicsKitErrorReplace(nullptr);
    PhysicsKitMessage(E_PHYSICSKIT_MESSAGE_ERROR, 0x79u, "back to the report", nullptr, 0);
    EXPECT_EQ(1u, m_Reports.size());
}

TEST_F(PhysicsKitMessages, QuaternionsAreStoredAsGivenAndReportedWhenNotUnitLength)
{
    InstallHandler();
    SPhysicsKitQuaternion q;
    PhysicsKitQuaternionSet(&q, 0.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(2.0f, q.w);
    ASSERT_EQ(1u, m_Messages.size());
    EXPECT_EQ("hkQuaternionf components were not normalized.", m_Messages[0].m_Text);
    PhysicsKitQuaternionSet(&q, 0.0f, 0.0f, 0.0f, 1.0004f);
    EXPECT_EQ(1u, m_Messages.size()) << "within 0.001 of unit length";
}

// Math checks ------------------------------------------------------------------------------------------
TEST(PhysicsKitMath, FiniteAndTransformChecks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(PhysicsKitIsFinite3(KitVector(1, 2, 3, nan))) << "w is not looked at";
    EXPECT_FALSE(PhysicsKitIsFinite4(KitVector(1, 2, 3, nan)));
    EXPECT_FALSE(PhysicsKitIsFinite3(KitVector(1, std::numeric_limits<float>::infinity(), 3)));
    SPhysicsKitTransform t;
    t.m_Rotation[0] = KitVector(1, 0, 0);
    t.m_Rotation[1] = KitVector(0, 1, 0);
    t.m_Rotation[2] = KitVector(0, 0, 1);
    t.m_Translation = KitVector(5, 6, 7, 1);
    EXPECT_TRUE(PhysicsKitIsTransformOk(t));
    t.m_Rotation[0] = KitVector(2, 0, 0);
    EXPECT_FALSE(PhysicsKitIsTransformOk(t)) << "a scaled axis is not orthonormal";
    t.m_Rotation[0] = KitVector(1, 0, 0);
    t.m_Translation.y = nan;
    EXPECT_FALSE(PhysicsKitIsTransformOk(t));
    // A rotation turned into a quaternion and back is the same rotation.
    SPhysicsKitQuaternion q;
    q.x = 0.0f;
    q.y = std::sin(0.5f);
    q.z = 0.0f;
    q.w = std::cos(0.5f);
    SPhysicsKitVector4 columns[3];
    PhysicsKitRotationFromQuaternion(q, columns);
    const SPhysicsKitQuaternion back = PhysicsKitQuaternionFromRotation(columns);
    EXPECT_NEAR(q.y, back.y, 1e-6f);
    EXPECT_NEAR(q.w, back.w, 1e-6f);
}

// Access check --------------------------------------------------------------------------------------------
TEST(PhysicsKitAccess, MarksNestPerThreadAndRefuseOverlaps)
{
    SPhysicsKitAccessCheck check;
    PhysicsKitAccessInit(&check);
    const uint32_t main_thread = 10;
    const uint32_t worker = 11;
    struct SCase
    {
        int32_t (*m_Operation)(SPhysicsKitAccessCheck*, uint32_t);
        uint32_t m_Thread;
        int32_t m_Result;
        uint32_t m_Marks;
        const char* m_Why;
    };
    const SCase cases[] = {
        {&PhysicsKitAccessMarkForWrite, main_thread, E_PHYSICSKIT_RESULT_OK, 1, "first write mark"},
        {&PhysicsKitAccessMarkForWrite, main_thread, E_PHYSICSKIT_RESULT_OK, 2, "write marks nest on a thread"},
        {&PhysicsKitAccessMarkForWrite, worker, E_PHYSICSKIT_RESULT_MARKED_BY_OTHER_THREAD, 2, "another writer"},
        {&PhysicsKitAccessMarkForRead, worker, E_PHYSICSKIT_RESULT_MARKED_BY_OTHER_THREAD, 3,
         "a read while another writes is counted and reported"},
        {&PhysicsKitAccessUnmarkForRead, worker, E_PHYSICSKIT_RESULT_OK, 2, "and balanced"},
        {&PhysicsKitAccessMarkForRead, main_thread, E_PHYSICSKIT_RESULT_OK, 3, "the writer may read"},
        {&PhysicsKitAccessUnmarkForRead, main_thread, E_PHYSICSKIT_RESULT_OK, 2, ""},
        {&PhysicsKitAccessUnmarkForWrite, worker, E_PHYSICSKIT_RESULT_NOT_MARKED, 2, "wrong thread's unmark"},
        {&PhysicsKitAccessUnmarkForWrite, main_thread, E_PHYSICSKIT_RESULT_OK, 1, ""},
        {&PhysicsKitAccessUnmarkForWrite, main_thread, E_PHYSICSKIT_RESULT_OK, 0, ""},
        {&PhysicsKitAccessUnmarkForWrite, main_thread, E_PHYSICSKIT_RESULT_NOT_MARKED, 0, "unbalanced unmark"},
        {&PhysicsKitAccessUnmarkForRead, main_thread, E_PHYSICSKIT_RESULT_NOT_MARKED, 0, "unbalanced read unmark"},
        {&PhysicsKitAccessMarkForRead, worker, E_PHYSICSKIT_RESULT_OK, 1, "readers"},
        {&PhysicsKitAccessMarkForRead, main_thread, E_PHYSICSKIT_RESULT_OK, 2, "several readers"},
        {&PhysicsKitAccessMarkForWrite, main_thread, E_PHYSICSKIT_RESULT_MARKED_BY_OTHER_THREAD, 2,
         "no write while another thread reads"},
        {&PhysicsKitAccessUnmarkForRead, worker, E_PHYSICSKIT_RESULT_OK, 1, ""},
        {&PhysicsKitAccessMarkForWrite, main_thread, E_PHYSICSKIT_RESULT_OK, 2, "its own read does not stop it"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        EXPECT_EQ(c.m_Result, c.m_Operation(&check, c.m_Thread));
        EXPECT_EQ(c.m_Marks, PhysicsKitAccessGetMarkCount(&check));
    }
    EXPECT_TRUE(PhysicsKitAccessIsMarkedForWrite(&check, main_thread));
    EXPECT_FALSE(PhysicsKitAccessIsMarkedForWrite(&check, worker));
    EXPECT_FALSE(PhysicsKitAccessIsMarkedReadOnly(&check)) << "a writer holds it";
    PhysicsKitAccessUnmarkForWrite(&check, main_thread);
    EXPECT_TRUE(PhysicsKitAccessIsMarkedReadOnly(&check));
    PhysicsKitAccessUnmarkForRead(&check, main_thread);
    EXPECT_FALSE(PhysicsKitAccessIsMarkedReadOnly(&check));
    PhysicsKitAccessSetCheckingEnabled(&check, false);
    EXPECT_TRUE(PhysicsKitAccessIsMarkedForWrite(&check, worker)) << "checking off: every thread may write";
}

TEST(PhysicsKitAccess, ManyReadersOnThreadsBalance)
{
    SPhysicsKitAccessCheck check;
    PhysicsKitAccessInit(&check);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 40; ++t) // more threads than tracked reader slots
        threads.emplace_back([&check, t] {
            for (int i = 0; i < 200; ++i)
            {
                EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitAccessMarkForRead(&check, 100 + t));
                EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitAccessUnmarkForRead(&check, 100 + t));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0u, PhysicsKitAccessGetMarkCount(&check));
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitAccessMarkForWrite(&check, 1));
}
} // namespace
