// Profiler zones over the installed external interface, and the per-thread profiler category.
#include "libs/profile/profilezone.h"

namespace
{
const SProfilerInterface* g_ProfilerInterface = nullptr;
thread_local u32 t_ProfilerCategory = 0;
} // namespace

void ProfilerInterfaceSet(const SProfilerInterface* profiler_interface)
{
    g_ProfilerInterface = profiler_interface;
}

const SProfilerInterface* ProfilerInterfaceGet()
{
    return g_ProfilerInterface;
}

u32 ProfilerGetThreadCategory()
{
    return t_ProfilerCategory;
}

void ProfilerSetThreadCategory(u32 category)
{
    t_ProfilerCategory = category;
}

CProfilerZone::CProfilerZone(const char* file, u32 line, const char* name)
    : m_Category(t_ProfilerCategory), m_Interface(nullptr)
{
    const SProfilerInterface* profiler = g_ProfilerInterface;
    if (profiler && profiler->m_BeginZone && profiler->m_EndZone)
    {
        profiler->m_BeginZone(m_Category, 0, file, line, name);
        m_Interface = profiler;
    }
}

CProfilerZone::~CProfilerZone()
{
    // The zone ends through the interface it began with, even if another was installed meanwhile.
    if (m_Interface)
        m_Interface->m_EndZone(m_Category);
}
