// What the Run-state tests share: process-wide instances set for a test's lifetime, a fragment system
// with "CallProxy" registered, and the job words back at rest.
#pragma once

#include <gtest/gtest.h>

#include <atomic>

#include "game/character/aientity.h"
#include "game/gamestates/gamestaterunjobs.h"
#include "libs/corelibs/base/thread.h"
#include "libs/cpufragment/cpufragment.h"

/// Sets T::Instance for the scope's life and clears it after.
template <class T, class TValue = T>
class TInstanceScope
{
public:
    explicit TInstanceScope(TValue* instance) { T::Instance = instance; }
    ~TInstanceScope() { T::Instance = nullptr; }
    TInstanceScope(const TInstanceScope&) = delete;
    TInstanceScope& operator=(const TInstanceScope&) = delete;
};

inline void RunTestCallProxy(void* data, SCpuFragmentContext* context)
{
    const SCallProxyParams* params = static_cast<const SCallProxyParams*>(data);
    const i32 result = params->m_Function(params->m_Argument);
    if (params->m_Result)
        context->m_StoreInt(params->m_Result, result);
}

/// A fragment system with `workers` threads (none at all for -1) and "CallProxy" registered.
class CRunFragmentScope
{
public:
    explicit CRunFragmentScope(i32 workers)
    {
        if (workers < 0)
            return;
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = u32(workers);
        params.m_QueueSize = 64;
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &m_System));
        EXPECT_EQ(0u, CpuFragmentRegisterFragment(RunTestCallProxy, "CallProxy"));
    }
    ~CRunFragmentScope()
    {
        // Every job of the test is awaited before the workers stop.
        WaitForAIThread(false);
        if (m_System)
            CpuFragmentDestroySystem(m_System);
    }
    CRunFragmentScope(const CRunFragmentScope&) = delete;
    CRunFragmentScope& operator=(const CRunFragmentScope&) = delete;

private:
    SCpuFragmentSystem* m_System = nullptr;
};

/// True when every job word is set (no job in flight).
inline bool RunJobWordsAtRest()
{
    const SRunJobWords& w = GameStateRunJobWords();
    const i32* words[] = {&w.m_AIThread1, &w.m_AIThread2, &w.m_Input, &w.m_Listener, &w.m_Light,
                          &w.m_Raycast, &w.m_Sphere, &w.m_ReserveWorldDone};
    for (const i32* word : words)
        if (CpuFragmentLoadInt(word) == 0)
            return false;
    return true;
}

/// A nav-mesh query that finds nothing and notes how often, and on which thread, AI job 2's nav-mesh
/// pass asked.
class CRecordingNavMesh : public INavMeshQuery
{
public:
    bool FindNearestPoint(const CVector3f&, f32, f32, CVector3f*, i32* out_face) override
    {
        m_Thread.store(ThreadGetCurrentID());
        m_Calls.fetch_add(1);
        *out_face = AI_NAV_MESH_NO_FACE;
        return false;
    }
    std::atomic<u32> m_Thread{0};
    std::atomic<i32> m_Calls{0};
};
