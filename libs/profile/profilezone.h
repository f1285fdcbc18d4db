// Zones of the external profiler interface: an optional profiler loaded at run time hands over its
// function table; scope objects begin and end zones through it, and do nothing while none is loaded.
#pragma once

#include "libs/corelibs/base/types.h"

/// The function table of an external profiler (loaded at run time when present).
struct SProfilerInterface
{
    void (*m_BeginZone)(u32 category, u32 flags, const char* file, u32 line, const char* name);
    void (*m_EndZone)(u32 category);
    void (*m_Message)(u32 category, u32 size, const char* file, u32 line, const char* format, i64 value);
};

/// Installs the loaded interface; null when none is loaded (zones then do nothing).
void ProfilerInterfaceSet(const SProfilerInterface* profiler_interface);
const SProfilerInterface* ProfilerInterfaceGet();
/// The calling thread's profiler category (0 until set).
u32 ProfilerGetThreadCategory();
void ProfilerSetThreadCategory(u32 category);

/// A zone for a scope: begins with (thread category, 0, file, line, name) when the interface is loaded
/// and ends with the saved category on destruction.
class CProfilerZone
{
public:
    CProfilerZone(const char* file, u32 line, const char* name);
    ~CProfilerZone();
    CProfilerZone(const CProfilerZone&) = delete;
    CProfilerZone& operator=(const CProfilerZone&) = delete;

private:
    u32 m_Category;
    const SProfilerInterface* m_Interface;
};
