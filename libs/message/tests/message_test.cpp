// Message tests: the fixed allocator's bins and misuse, ports and their results, sending and polling
// order, the size limits, statistics and sending from several threads.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "libs/corelibs/base/hash.h"
#include "libs/message/message.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// The application's set-up: 512 ports, bins 6, 7 and 8.
class CMessageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SMessageCreateParams params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_MaxNumPorts = 4;
        ASSERT_EQ(MessageCreateSystem(params), E_MESSAGE_RESULT_OK);
        MessageAddMemory(6, 4 * 64);
        MessageAddMemory(7, 2 * 128);
        MessageAddMemory(8, 1 * 256);
        ASSERT_EQ(MessageNewPort("Landscape", &m_Port), E_MESSAGE_RESULT_OK);
    }
    void TearDown() override { MessageDestroySystem(); }

    SMessagePort* m_Port = nullptr;
};

struct SReceived
{
    std::vector<u32> m_Types;
    std::vector<u64> m_Values;
    std::vector<std::string> m_Data;
};

void Collect(SMessage* message, void* user_data)
{
    SReceived* received = static_cast<SReceived*>(user_data);
    received->m_Types.push_back(message->m_MessageType);
    received->m_Values.push_back(message->m_UserValue1 * 1000 + message->m_UserValue2);
    received->m_Data.emplace_back(static_cast<const char*>(message->GetData()), message->m_Size);
    EXPECT_EQ(message->m_Next, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(message->GetData()) % 16, 0u);
}
} // namespace

// ---- Fixed memory allocator ----

TEST(FixedMemoryAllocator, BinChoiceAndFallBackToLargerBins)
{
    SFixedMemoryAllocator* allocator = FixedMemoryAllocatorCreate(AllocatorGetDefault());
    FixedMemoryAllocatorAddBlock(allocator, 6, 2 * 64);
    FixedMemoryAllocatorAddBlock(allocator, 7, 128);
    EXPECT_EQ(FixedMemoryAllocatorGetBinSize(allocator, 6), 128u);
    EXPECT_EQ(FixedMemoryAllocatorGetBinSize(allocator, 5), 0u);

    void* a = FixedMemoryAllocatorAlloc(allocator, 16);
    void* b = FixedMemoryAllocatorAlloc(allocator, 64);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<u8*>(a) - static_cast<u8*>(b), 64) << "the highest block goes first";
    void* c = FixedMemoryAllocatorAlloc(allocator, 16);
    ASSERT_NE(c, nullptr) << "bin 6 exhausted: the 128-byte bin serves";
    EXPECT_EQ(FixedMemoryAllocatorAlloc(allocator, 16), nullptr);
    EXPECT_EQ(FixedMemoryAllocatorAlloc(allocator, 129), nullptr);

    int outside = 0;
    FixedMemoryAllocatorFree(allocator, &outside); // ignored
    FixedMemoryAllocatorFree(allocator, c);
    EXPECT_EQ(FixedMemoryAllocatorAlloc(allocator, 100), c);
    FixedMemoryAllocatorDestroy(allocator);
}

#if VD_ASSERTS_ENABLED
TEST(FixedMemoryAllocator, MisusedBinsAreReported)
{
    SFixedMemoryAllocator* allocator = FixedMemoryAllocatorCreate(AllocatorGetDefault());
    struct SCase
    {
        u32 m_Bin;
        u64 m_Size;
        const char* m_Check;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {9, 512, "bin < FIXEDMEMORYALLOCATOR_MAX_BINS", "no such bin"},
        {4, 16, "bin >= FIXEDMEMORYALLOCATOR_MIN_BIN", "bins below 32 bytes are unused"},
        {6, 100, "size % bin_size == 0", "not a multiple of the block size"},
        {6, 0x100000000ull, "size <= 0xFFFFFFFF", "too large"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        FixedMemoryAllocatorAddBlock(allocator, c.m_Bin, c.m_Size);
        EXPECT_TRUE(recorder.Saw(c.m_Check));
    }
    FixedMemoryAllocatorAddBlock(allocator, 6, 64);
    {
        CAssertRecorder recorder;
        FixedMemoryAllocatorAddBlock(allocator, 6, 64);
        EXPECT_TRUE(recorder.Saw("allocator->m_MemoryBlocks[bin].m_Memory == 0"));
    }
    EXPECT_EQ(FixedMemoryAllocatorGetBinSize(allocator, 6), 64u) << "the second block is refused";
    FixedMemoryAllocatorDestroy(allocator);
}
#endif

// ---- Ports ----

TEST(MessageSystem, BadParametersCreateNothing)
{
    SMessageCreateParams params;
    params.m_MaxNumPorts = 4;
    EXPECT_EQ(MessageCreateSystem(params), E_MESSAGE_RESULT_INVALID_PARAMETERS);
    params.m_Allocator = AllocatorGetDefault();
    params.m_MaxNumPorts = 0;
    EXPECT_EQ(MessageCreateSystem(params), E_MESSAGE_RESULT_INVALID_PARAMETERS);
}

TEST(MessageSystem, ResultNames)
{
    struct SCase
    {
        i32 m_Result;
        const char* m_Name;
    };
    const SCase cases[] = {{0, "No errors occurred"},    {1, "The port does not exist"},
                           {2, "The port is already registered"}, {3, "Out of memory"},
                           {4, "No ports are available"}, {5, "Unknown error"},
                           {6, "Unknown error"},          {-1, "Unknown error"}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Result);
        EXPECT_STREQ(MessageGetResultName(c.m_Result), c.m_Name);
    }
}

TEST_F(CMessageTest, PortsAreFoundDeletedAndLimited)
{
    SMessagePort* found = nullptr;
    EXPECT_EQ(MessageFindPort("Landscape", &found), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(found, m_Port);
    EXPECT_EQ(MessageFindPort("Nobody", &found), E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST);
    SMessagePort* other = nullptr;
    EXPECT_EQ(MessageNewPort("Landscape", &other), E_MESSAGE_RESULT_PORT_ALREADY_REGISTERED);

    // Another name with the same hash is refused too.
    u32 hash = HashString("Landscape");
    EXPECT_EQ(MessageNewPortByHash(&hash, &other), E_MESSAGE_RESULT_PORT_ALREADY_REGISTERED);

    EXPECT_EQ(MessageNewPort("A", &other), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(MessageNewPort("B", &other), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(MessageNewPort("C", &other), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(MessageNewPort("D", &other), E_MESSAGE_RESULT_OUT_OF_PORTS) << "the table never grows";
    EXPECT_EQ(MessageDeletePortByName("B"), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(MessageDeletePortByName("B"), E_MESSAGE_RESULT_PORT_DOES_NOT_EXIST);
    EXPECT_EQ(MessageNewPort("D", &other), E_MESSAGE_RESULT_OK);
}

// ---- Sending and polling ----

TEST_F(CMessageTest, MessagesArriveInSendingOrderOnce)
{
    SReceived received;
    MessagePoll(m_Port, Collect, &received);
    EXPECT_TRUE(received.m_Types.empty()) << "an empty port calls nothing";
    ASSERT_EQ(MessageSend(m_Port, 1, 2, "first", 5, 10), E_MESSAGE_RESULT_OK);
    ASSERT_EQ(MessageSend(m_Port, 3, 4, "second", 6, 11), E_MESSAGE_RESULT_OK);
    ASSERT_EQ(MessageSend(m_Port, 5, 6, nullptr, 0, 12), E_MESSAGE_RESULT_OK);
    MessagePoll(m_Port, Collect, &received);
    EXPECT_EQ(received.m_Types, (std::vector<u32>{10, 11, 12}));
    EXPECT_EQ(received.m_Values, (std::vector<u64>{1002, 3004, 5006}));
    EXPECT_EQ(received.m_Data, (std::vector<std::string>{"first", "second", ""}));
    MessagePoll(m_Port, Collect, &received);
    EXPECT_EQ(received.m_Types.size(), 3u);
}

TEST_F(CMessageTest, SizesPickBinsAndTooLargeMessagesRunOutOfMemory)
{
    std::vector<u8> data(511, 0xAB);
    EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 511, 1), E_MESSAGE_RESULT_OUT_OF_MEMORY)
        << "511 bytes pass the size check but need 559";
    EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 209, 1), E_MESSAGE_RESULT_OUT_OF_MEMORY) << "257 bytes";
    EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 208, 1), E_MESSAGE_RESULT_OK) << "fills the 256-byte block";

    SMessageSystemStats* stats = MessageGetStats(AllocatorGetDefault());
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(stats->m_NumMessages, 1u);
    EXPECT_EQ(stats->m_NumBytes, 208u);
    EXPECT_EQ(stats->m_BinMemory[6], 256u);
    EXPECT_EQ(stats->m_NumPorts, 1u);
    EXPECT_EQ(stats->m_PortCapacity, 4u);
    EXPECT_EQ(stats->m_Ports[0].m_PortHash, HashString("Landscape"));
    AllocatorFree(AllocatorGetDefault(), stats);

    // Four 16-byte messages fill bin 6; the next two take the 128-byte blocks; then nothing is left.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 16, 2), E_MESSAGE_RESULT_OK) << i;
    EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 1, 2), E_MESSAGE_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(MessageDeletePort(m_Port), E_MESSAGE_RESULT_OK) << "pending messages go back unread";
    ASSERT_EQ(MessageNewPort("Again", &m_Port), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 208, 1), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 80, 1), E_MESSAGE_RESULT_OK);
    EXPECT_EQ(MessageSend(m_Port, 0, 0, data.data(), 17, 1), E_MESSAGE_RESULT_OK);
}

#if VD_ASSERTS_ENABLED
TEST_F(CMessageTest, OversizedMessagesAreReportedAndRefused)
{
    CAssertRecorder recorder;
    std::vector<u8> data(512);
    EXPECT_NE(MessageSend(m_Port, 0, 0, data.data(), 512, 1), E_MESSAGE_RESULT_OK);
    EXPECT_TRUE(recorder.Saw("message_size < MESSAGE_MAX_MESSAGESIZE"));
}
#endif

namespace
{
struct SResend
{
    SMessagePort* m_Port;
    u32 m_Calls;
};

void SendAgain(SMessage* message, void* user_data)
{
    SResend* resend = static_cast<SResend*>(user_data);
    ++resend->m_Calls;
    MessageSend(resend->m_Port, 0, 0, message->GetData(), message->m_Size, message->m_MessageType);
}
} // namespace

TEST_F(CMessageTest, MessagesSentDuringAPollWaitForTheNext)
{
    SResend resend = {m_Port, 0};
    MessageSend(m_Port, 0, 0, "x", 1, 1);
    MessagePoll(m_Port, SendAgain, &resend);
    EXPECT_EQ(resend.m_Calls, 1u);
    MessagePoll(m_Port, SendAgain, &resend);
    EXPECT_EQ(resend.m_Calls, 2u);
}

TEST(MessageThreads, EachSenderKeepsItsOrder)
{
    SMessageCreateParams params;
    params.m_Allocator = AllocatorGetDefault();
    params.m_MaxNumPorts = 8;
    ASSERT_EQ(MessageCreateSystem(params), E_MESSAGE_RESULT_OK);
    MessageAddMemory(6, 4096 * 64);
    SMessagePort* port = nullptr;
    ASSERT_EQ(MessageNewPort("Workers", &port), E_MESSAGE_RESULT_OK);
    for (u32 workers : {1u, 2u, 4u, 8u})
    {
        SCOPED_TRACE(workers);
        std::vector<std::thread> threads;
        for (u32 w = 0; w < workers; ++w)
            threads.emplace_back([port, w] {
                for (u64 i = 0; i < 200; ++i)
                    ASSERT_EQ(MessageSend(port, w, i, nullptr, 0, 0), E_MESSAGE_RESULT_OK);
            });
        for (std::thread& thread : threads)
            thread.join();
        SReceived received;
        MessagePoll(port, Collect, &received);
        ASSERT_EQ(received.m_Values.size(), workers * 200u);
        std::vector<u64> next(workers, 0);
        for (u64 value : received.m_Values)
        {
            u64 worker = value / 1000;
            EXPECT_EQ(value % 1000, next[worker]++);
        }
    }
    MessageDestroySystem();
}
