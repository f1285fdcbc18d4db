// Test helpers of the physics kit: a counting allocator and a base system started for one test, with
// an error object that records every message.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/physicskit/physicskit.h"

struct SKitTestMessage
{
    int32_t m_Kind;
    uint32_t m_Id;
    std::string m_Text;
};

/// Starts the kit's base over a counting C-runtime allocator and records every message; stops it again.
class CKitBaseFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SPhysicsKitBaseParams params;
        params.m_Allocator.m_Alloc = &Alloc;
        params.m_Allocator.m_Free = &Free;
        params.m_Allocator.m_User = this;
        params.m_Report = &Report;
        params.m_ReportUser = this;
        ASSERT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBaseInit(&params));
        if (m_InstallHandler)
            InstallHandler();
    }
    void TearDown() override
    {
        PhysicsKitErrorEnableAll();
        PhysicsKitBaseQuit();
    }

    void InstallHandler()
    {
        SPhysicsKitErrorHandler handler;
        handler.m_Message = &Message;
        handler.m_User = this;
        PhysicsKitErrorReplace(&handler);
    }

    uint32_t CountMessages(uint32_t id) const
    {
        uint32_t count = 0;
        for (const SKitTestMessage& m : m_Messages)
            count += m.m_Id == id ? 1 : 0;
        return count;
    }

    static void* Alloc(void* user, size_t size, size_t alignment)
    {
        ++static_cast<CKitBaseFixture*>(user)->m_Allocs;
        return std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
    }
    static void Free(void* user, void* block)
    {
        ++static_cast<CKitBaseFixture*>(user)->m_Frees;
        std::free(block);
    }
    static void Report(void* user, const char* text) { static_cast<CKitBaseFixture*>(user)->m_Reports.push_back(text); }
    static int32_t Message(void* user, int32_t kind, uint32_t id, const char* text, const char*, int32_t)
    {
        static_cast<CKitBaseFixture*>(user)->m_Messages.push_back({kind, id, text});
        return 0;
    }

    bool m_InstallHandler = true;
    uint64_t m_Allocs = 0;
    uint64_t m_Frees = 0;
    std::vector<std::string> m_Reports;
    std::vector<SKitTestMessage> m_Messages;
};

inline SPhysicsKitVector4 KitVector(float x, float y, float z, float w = 0.0f)
{
    return SPhysicsKitVector4{x, y, z, w};
}
