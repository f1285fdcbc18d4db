// Tests of the TDF subscription service: delivery order, removal and ignored registrations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/events/tdfsubscription.h"
#include "libs/testsupport/assertrecorder.h"

using namespace NTDFSubscription;

namespace
{
struct SCall
{
    int m_Who;
    u32 m_Hash;
    std::string m_Text;
    bool operator==(const SCall& other) const
    {
        return m_Who == other.m_Who && m_Hash == other.m_Hash && m_Text == other.m_Text;
    }
};

std::vector<SCall> g_Calls;

class CRecorder : public TDFSubscriber
{
public:
    explicit CRecorder(int who) : m_Who(who) {}
    void OnTdfChanged(u32 type_hash, const char* text) override
    {
        g_Calls.push_back({m_Who, type_hash, text});
        if (m_OnCall)
            m_OnCall();
    }
    int m_Who;
    std::function<void()> m_OnCall;
};

class CTdfSubscriptionTest : public ::testing::Test
{
protected:
    CTdfSubscriptionTest()
    {
        TDFSubscriptionService::Instance = &m_Service;
        g_Calls.clear();
    }
    ~CTdfSubscriptionTest() override { TDFSubscriptionService::Instance = nullptr; }
    TDFSubscriptionService m_Service;
};

constexpr u32 H = 0x1111;
constexpr u32 K = 0x2222;

TEST_F(CTdfSubscriptionTest, NotificationsReachTheSubscribersOfTheirHashInOrder)
{
    CRecorder first(1);
    CRecorder second(2);
    CRecorder third(3);
    RegisterInstance(&first, H);
    RegisterInstance(&second, H);
    RegisterInstance(&third, K);
    m_Service.QueueNotification(H, "text A");
    m_Service.QueueNotification(K, "text B");
    m_Service.QueueNotification(0x3333, "nobody");
    m_Service.DispatchNotifications();
    const std::vector<SCall> expected = {{1, H, "text A"}, {2, H, "text A"}, {3, K, "text B"}};
    EXPECT_EQ(g_Calls, expected);
    EXPECT_EQ(m_Service.GetPendingCount(), 0u);
}

TEST_F(CTdfSubscriptionTest, IgnoredAndDoubleRegistrations)
{
    CRecorder one(1);
    RegisterInstance(&one, 0);
    RegisterInstance(nullptr, H);
    EXPECT_TRUE(m_Service.GetSubscribers(0).empty());
    EXPECT_TRUE(m_Service.GetSubscribers(H).empty());
    RegisterInstance(&one, H);
    RegisterInstance(&one, H);
    m_Service.QueueNotification(H, nullptr);
    m_Service.DispatchNotifications();
    EXPECT_EQ(g_Calls.size(), 2u) << "registered twice, notified twice";
}

TEST_F(CTdfSubscriptionTest, DestroyedSubscribersAreNotCalled)
{
    auto gone = std::make_unique<CRecorder>(1);
    CRecorder stays(2);
    CRecorder also(3);
    RegisterInstance(gone.get(), H);
    RegisterInstance(&stays, H);
    RegisterInstance(&also, H);
    m_Service.QueueNotification(H, "x");
    gone.reset();
    EXPECT_EQ(m_Service.GetSubscribers(H).size(), 2u);
    // One subscriber destroying the next during the delivery: the next is skipped, the last still called.
    auto victim = std::make_unique<CRecorder>(4);
    RegisterInstance(victim.get(), H);
    stays.m_OnCall = [&] { victim.reset(); };
    m_Service.DispatchNotifications();
    const std::vector<SCall> expected = {{2, H, "x"}, {3, H, "x"}};
    EXPECT_EQ(g_Calls, expected);
    EXPECT_EQ(m_Service.GetSubscribers(H).size(), 2u);
}

TEST(TDFSubscriber, DestroyedWithoutTheServiceIsReported)
{
    CAssertRecorder recorder;
    {
        CRecorder orphan(1);
    }
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("TDFSubscriptionService::Instance != NULL"));
#endif
}
} // namespace
