// The plug-in's entry points and fragment table, with the two routines the host relies on:
// "CallProxy" (runs host code on a fragment worker) and "SetupFragment" (connects the plug-in's copies
// of the core libraries to the host's allocator, log and assert handler).
#include "fragments/shardpack.h"

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/cpufragment/cpufragment.h"

namespace
{
SAllocator* g_ShardpackAllocator = nullptr;
void* g_ShardpackEngine = nullptr;
void* g_ShardpackFragmentInterface = nullptr;

void CallProxy(void* data, SCpuFragmentContext* context)
{
    const SCallProxyParams* params = static_cast<const SCallProxyParams*>(data);
    VD_ASSERT(params->m_Function != 0);
    // Waiters watch the word until it is nonzero: a missing function must still release them.
    const i32 result = params->m_Function ? params->m_Function(params->m_Argument) : -1;
    if (params->m_Result)
        context->m_StoreInt(params->m_Result, result);
}

void SetupFragment(void* data, SCpuFragmentContext* context)
{
    const SSetupFragmentParams* params = static_cast<const SSetupFragmentParams*>(data);
    if (params->m_Allocator)
        g_ShardpackAllocator = params->m_Allocator;
    AssertSetHandler(reinterpret_cast<AssertHandler>(params->m_AssertHandler));
    if (params->m_LogContext)
        LogSetContext(static_cast<SLoggerContext*>(params->m_LogContext));
    g_ShardpackEngine = params->m_Engine;
    if (params->m_Done)
        context->m_StoreInt(params->m_Done, 1);
}

const SCpuFragmentTableEntry s_FragmentTable[] = {
    {CallProxy, 0, "CallProxy"},
    {SetupFragment, 0, "SetupFragment"},
    {nullptr, 0, nullptr},
};
} // namespace

SAllocator* ShardpackGetAllocator()
{
    return g_ShardpackAllocator ? g_ShardpackAllocator : AllocatorGetDefault();
}

void* ShardpackGetEngine()
{
    return g_ShardpackEngine;
}

/// Entry point 1: the address of the plug-in's fragment table.
extern "C" __attribute__((visibility("default"))) void GetFragmentTable(const SCpuFragmentTableEntry** out_table)
{
    *out_table = s_FragmentTable;
}

/// Entry point 2: keeps the pointer; the host never calls it.
extern "C" __attribute__((visibility("default"))) void SetCpuFragmentInterface(void* fragment_interface)
{
    g_ShardpackFragmentInterface = fragment_interface;
}
