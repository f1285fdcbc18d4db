// Tests of the frame harness: creation order, one initialisation per system, the per-frame services
// and shutdown in reverse order; and the UI interface pointer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/appsystem/clock.h"
#include "components/appsystem/systemharness.h"
#include "components/events/tdfsubscription.h"
#include "components/events/tests/basetestutil.h"
#include "components/appsystem/uimanager.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
std::vector<std::string> g_Trace;

template <int N>
class CTraceSystem : public Base::CSingle<CTraceSystem<N>>, public Base::IAppSystem
{
public:
    CTraceSystem() { g_Trace.push_back("create " + std::to_string(N)); }
    ~CTraceSystem() override { g_Trace.push_back("destroy " + std::to_string(N)); }
    const char* GetName() const override { return "CTraceSystem"; }
    bool Init(const Base::SAppSystemStartup* startup) override
    {
        g_Trace.push_back("init " + std::to_string(N) + (startup ? "" : " without start-up block"));
        return true;
    }
    bool PostInit() override
    {
        g_Trace.push_back("postinit " + std::to_string(N));
        return true;
    }
    void PreShutdown() override { g_Trace.push_back("preshutdown " + std::to_string(N)); }
    void Shutdown() override { g_Trace.push_back("shutdown " + std::to_string(N)); }
};

class CNotified : public NTDFSubscription::TDFSubscriber
{
public:
    void OnTdfChanged(u32, const char*) override { ++m_Calls; }
    int m_Calls = 0;
};

TEST(CSystemHarness, RunsSystemsInOrderAndTheFrameServices)
{
    g_Trace.clear();
    CEventSystem events(64, 64);
    CEventSystem::Instance = &events;
    NTDFSubscription::TDFSubscriptionService service;
    NTDFSubscription::TDFSubscriptionService::Instance = &service;
    {
        CSystemHarness harness;
        harness.AddCreator("CTraceSystem", new CAppSystemCreator<CTraceSystem<1>>("CTraceSystem"));
        harness.AddCreator("CClock", new CAppSystemCreator<Base::CClock>("CClock"));
        harness.AddCreator("CTraceSystem", new CAppSystemCreator<CTraceSystem<2>>("CTraceSystem"));
        {
            // A second creator of an existing system leaves its entry empty.
            CChannelLogCapture log;
            harness.AddCreator("CClock", new CAppSystemCreator<Base::CClock>("CClock"));
            EXPECT_EQ(harness.CreateSystems(), 3u);
            EXPECT_LOG_COUNT(log, "DEFAULT", "AppSystem CClock singleton is already created!!!!", 1u);
        }
        EXPECT_EQ(harness.GetSystem(3), nullptr);
        ASSERT_TRUE(harness.InitializeSystems());
        EXPECT_TRUE(harness.GetSystem(0)->GetHasBeenInitialized());
        {
            CAssertRecorder recorder;
            harness.InitializeSystems();
#if VD_ASSERTS_ENABLED
            EXPECT_EQ(recorder.Count(), 3u);
            EXPECT_TRUE(recorder.Saw("!core_system->GetHasBeenInitialized()"));
#endif
        }

        NEvent::CEvent receive;
        receive.RegisterByName("frame.event", NEvent::EVENT_SIGNATURE_ANY, true);
        CCountingHandler handler;
        handler.Subscribe(receive);
        receive.Post(NEvent::SEventArguments());
        CNotified notified;
        NTDFSubscription::RegisterInstance(&notified, 0x42);
        service.QueueNotification(0x42, "changed");
        const u64 before = Base::CClock::Instance->GetTimeUs();
        harness.Frame();
        EXPECT_GT(Base::CClock::Instance->GetTimeUs(), before);
        EXPECT_EQ(handler.m_Calls, 1u);
        EXPECT_EQ(notified.m_Calls, 1);
        harness.Shutdown();
        EXPECT_EQ(Base::CClock::Instance, nullptr);
        EXPECT_EQ(CTraceSystem<1>::Instance, nullptr);
        handler.Unsubscribe(receive);
    }
    const std::vector<std::string> expected = {
        "create 1", "create 2", "init 1", "init 2", "postinit 1", "postinit 2", "postinit 1", "postinit 2",
        "preshutdown 2", "shutdown 2", "preshutdown 1", "shutdown 1", "destroy 2", "destroy 1"};
    EXPECT_EQ(g_Trace, expected);
    NTDFSubscription::TDFSubscriptionService::Instance = nullptr;
    CEventSystem::Instance = nullptr;
}

TEST(GetUIManager, NullUntilTheManagerIsReady)
{
    EXPECT_EQ(GetUIManager(), nullptr);
    class CUI : public IUIManager
    {
    } ui;
    SetUIManager(&ui);
    EXPECT_EQ(GetUIManager(), &ui);
    SetUIManager(nullptr);
    EXPECT_EQ(GetUIManager(), nullptr);
}
} // namespace
