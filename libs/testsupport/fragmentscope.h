// Test helper: a CPU-fragment system with a given number of workers and "CallProxy" registered, for a
// scope's life.
#pragma once

#include <gtest/gtest.h>

#include "libs/cpufragment/cpufragment.h"

/// The "CallProxy" routine as the plug-in has it: calls the function and stores its result.
inline void TestSupportCallProxy(void* data, SCpuFragmentContext* context)
{
    const SCallProxyParams* params = static_cast<const SCallProxyParams*>(data);
    const i32 result = params->m_Function(params->m_Argument);
    if (params->m_Result)
        context->m_StoreInt(params->m_Result, result);
}

class CFragmentTestScope
{
public:
    explicit CFragmentTestScope(u32 workers, u32 queue_size = 64)
    {
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = workers;
        params.m_QueueSize = queue_size;
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &m_System));
        EXPECT_EQ(0u, CpuFragmentRegisterFragment(TestSupportCallProxy, "CallProxy"));
    }
    ~CFragmentTestScope() { CpuFragmentDestroySystem(m_System); }
    CFragmentTestScope(const CFragmentTestScope&) = delete;
    CFragmentTestScope& operator=(const CFragmentTestScope&) = delete;
    SCpuFragmentSystem* m_System = nullptr;
};
