// Test helpers: a game object whose id can be set directly, a recorder of update calls, a CPU fragment
// system with a "CallProxy" routine for passes that use workers, and a fixture holding a game world.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "libs/testsupport/logcapture.h"
#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameworld/gameworld.h"
#include "game/gameworld/updatequeue.h"
#include "game/gameworld/waterextensions.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/testsupport/assertrecorder.h"

class CQueueTestObject : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CQueueTestObject, CGameObject)
public:
    void SetId(u64 value) { m_ObjectID = SObjectID(value); }
    std::string m_Label;
    std::atomic<i32> m_Calls{0};
    std::atomic<i32> m_PreSimCalls{0};
    i32 m_FadeCalls = 0;
    f32 m_LastFade = -1.0f;
    void UpdatePreSim(f32) override { ++m_PreSimCalls; }
    u32 GetUpdateFlags() const override { return E_UPDATE_PRESIM; }
    void OnRemoveFade(f32 remaining) override
    {
        ++m_FadeCalls;
        m_LastFade = remaining;
    }
};

class COtherTestObject : public CQueueTestObject
{
    VD_GAMEOBJECT_DECLARE(COtherTestObject, CQueueTestObject)
};

/// The labels of the updates in the order they ran (serial passes only).
struct SCallLog
{
    std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
    void Add(const std::string& label)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(label);
    }
};
inline SCallLog& CallLog()
{
    static SCallLog s_Log;
    return s_Log;
}

inline bool RecordAndKeep(CGameObject* object, void*)
{
    CQueueTestObject* test = static_cast<CQueueTestObject*>(object);
    ++test->m_Calls;
    CallLog().Add(test->m_Label);
    return true;
}
inline bool RecordAndStop(CGameObject* object, void* context)
{
    RecordAndKeep(object, context);
    return false;
}
inline bool CountOnly(CGameObject* object, void*)
{
    ++static_cast<CQueueTestObject*>(object)->m_Calls;
    return true;
}

inline void TestCallProxy(void* data, SCpuFragmentContext* context)
{
    const SCallProxyParams* params = static_cast<const SCallProxyParams*>(data);
    i32 result = params->m_Function(params->m_Argument);
    if (params->m_Result)
        context->m_StoreInt(params->m_Result, result);
}

/// A fragment system with `workers` threads and "CallProxy" registered, for the test's lifetime.
class CFragmentSystemScope
{
public:
    explicit CFragmentSystemScope(u32 workers)
    {
        if (workers == 0)
            return;
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = workers;
        params.m_QueueSize = 64;
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &m_System));
        EXPECT_EQ(0u, CpuFragmentRegisterFragment(TestCallProxy, "CallProxy"));
    }
    ~CFragmentSystemScope()
    {
        if (m_System)
            CpuFragmentDestroySystem(m_System);
    }

private:
    SCpuFragmentSystem* m_System = nullptr;
};

/// A game world made, initialised and post-initialised for each test (with CQueueTestObject known to
/// its factory), shut down and destroyed after it.
class CGameWorldFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_World = std::make_unique<CGameWorld>();
        EXPECT_TRUE(m_World->Initialize());
        EXPECT_TRUE(m_World->PostInitialize());
        CGameObjectFactory::GetInstance()->RegisterClass<CQueueTestObject>();
    }
    void TearDown() override
    {
        m_World->Shutdown();
        m_World.reset();
        EXPECT_EQ(nullptr, IGameWorld::Instance);
        EXPECT_EQ(nullptr, WaterExtensionsGetInstance());
    }

    CLogCapture m_Log;
    std::unique_ptr<CGameWorld> m_World;
};
