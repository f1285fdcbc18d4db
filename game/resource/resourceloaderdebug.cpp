// The data road's debug aids: the debug-menu options, the time-stamp file "rl.log" and the on-screen
// counters of the loader manager and of the loaders.
#include <cinttypes>

#include "components/devtools/debugdraw.h"
#include "components/filesystem/fssetup.h"
#include "components/base/iconsole.h"
#include "engine/math/vector.h"
#include "game/resource/containerhandler.h"
#include "game/resource/resourceloader.h"
#include "game/resource/resourceloadermanager.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"

namespace
{
/// Rows of the on-screen counters: 22 pixels apart from y 502, at scale 1.
constexpr i32 COUNTER_FIRST_ROW = 502;
constexpr i32 COUNTER_ROW_STEP = 22;
} // namespace

// ---- The loader manager --------------------------------------------------------------------------

void CResourceLoaderManager::RegisterDebugOptions()
{
    RegisterConsoleBool(&g_ResourceLoaderEnableDebugInfo, "Dev.IO.EnableDebugInfo",
                        "Resource loading debug information", "Dev|IO|EnableDebugInfo");
    RegisterConsoleBool(&g_ResourceLoaderCreateTimeStampFile, "Dev.IO.resource_CreateTimeStampFile",
                        "Writes resource loading time stamps to rl.log", "Dev|IO|resource CreateTimeStampFile");
    RegisterConsoleBool(&m_ShowLoaderCounters, "Dev.IO.resource_loader", "Shows the resource loader's counters",
                        "Dev|IO|resource loader");
}

void CResourceLoaderManager::UnregisterDebugOptions()
{
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->UnregisterVariable(&g_ResourceLoaderEnableDebugInfo);
        console->UnregisterVariable(&g_ResourceLoaderCreateTimeStampFile);
        console->UnregisterVariable(&m_ShowLoaderCounters);
    }
}

void CResourceLoaderManager::UpdateTimeStampFile()
{
    if (!g_ResourceLoaderCreateTimeStampFile)
    {
        CloseTimeStampFile();
        return;
    }
    if (m_TimeStampFile)
        return;
    m_TimeStampFile = std::fopen(m_TimeStampPath.c_str(), "w");
    if (!m_TimeStampFile)
    {
        // Asked again next update; the switch stays as the user set it.
        VD_LOG_ERROR("RESLOADER", "Could not open the time-stamp file '%s'", m_TimeStampPath.c_str());
        return;
    }
    StartFileAccessTrace();
}

void CResourceLoaderManager::CloseTimeStampFile()
{
    if (!m_TimeStampFile)
        return;
    std::fclose(m_TimeStampFile);
    m_TimeStampFile = nullptr;
    StopFileAccessTrace();
}

void CResourceLoaderManager::DrawBufferStats() const
{
    SResourceLoaderBufferStats stats;
    GetBufferStats(&stats);
    const CVector4f colour(0.5f, 1.0f, 0.5f, 1.0f);
    DebugPrintScreen(630, 502, colour, 1.0f, "m_AsyncFileReadBuffers_Free: %zu", size_t(stats.m_BuffersFree));
    DebugPrintScreen(630, 524, colour, 1.0f, "m_AsyncFileReadBuffers_InUse: %zu", size_t(stats.m_BuffersInUse));
    DebugPrintScreen(630, 546, colour, 1.0f, "m_ResourceRequests_Free: %zu", size_t(stats.m_RequestsFree));
    DebugPrintScreen(630, 568, colour, 1.0f, "m_ResourceRequests_Canceled: %zu", size_t(stats.m_RequestsCanceled));
}

// ---- The loaders ---------------------------------------------------------------------------------

void CResourceLoader::DrawCounters() const
{
    const CVector4f colour(1.0f, 1.0f, 1.0f, 1.0f);
    const i32 values[] = {i32(m_Idle.Count()),     i32(m_Reading.Count()),    i32(m_Done.Count()),
                          i32(m_CreateBG.Count()), i32(m_WaitOnDone.Count()), i32(m_NrOfActiveBGCreate.load())};
    const char* const formats[] = {"m_AsyncFileReadRequest_Idle: %i",  "m_AsyncFileReadRequest_Reading: %i",
                                   "m_AsyncFileReadRequest_Done: %i",  "m_CreationRequest_CreateBG: %i",
                                   "m_CreationRequest_WaitOnDone: %i", "m_NrOfActiveBGCreate: %i"};
    for (u32 i = 0; i < 6; ++i)
        DebugPrintScreen(30, COUNTER_FIRST_ROW + i32(i) * COUNTER_ROW_STEP, colour, 1.0f, formats[i], values[i]);
}

void CResourceLoader::WriteUpdateStamps(FILE* file, u64 begin, u64 end)
{
    std::fprintf(file, "UpdateBegin; %llu; %s; %i\n", (unsigned long long)begin, m_Filename, 0);
    std::fprintf(file,
                 "UpdateEnd; %llu; %s; %i; {\"FilesSetup\":%zu,\"Total\":%zu,\"Created \":%zu (%zu),\"Queued\":%zu "
                 "(%zu),\"LeftToCreate\":%zu,\"RIdle\":%zu,\"RReading\":%zu,\"RDone\":%zu,\"CreateBG\":%zu,"
                 "\"CWaitOnDone\":%zu,\"WoS\":%zu}\n",
                 (unsigned long long)end, m_Filename, 0, size_t(m_FilesSetup), size_t(m_Total), size_t(m_Created),
                 size_t(m_CreatedInWindow), size_t(m_Queued), size_t(m_QueuedInWindow), size_t(m_LeftToCreate),
                 size_t(m_Idle.Count()), size_t(m_Reading.Count()), size_t(m_Done.Count()),
                 size_t(m_CreateBG.Count()), size_t(m_WaitOnDone.Count()), size_t(m_WaitOnSound ? 1 : 0));
    if (!m_Handler)
        return;
    if (m_Handler->m_BeginStamp)
    {
        std::fprintf(file, "PropertyContainerBegin; %llu; PropertyContainer; %i\n",
                     (unsigned long long)m_Handler->m_BeginStamp, 1);
        std::fprintf(file, "PropertyContainerEnd; %llu; PropertyContainer; %i\n",
                     (unsigned long long)m_Handler->m_EndStamp, 1);
        m_Handler->m_BeginStamp = m_Handler->m_EndStamp = 0;
    }
    // The worker writes the job's stamps: they are read once it has ended.
    if (m_Handler->IsJobRunning())
        return;
    if (m_Handler->m_JobBeginStamp)
    {
        std::fprintf(file, "PropertyContainerCPUFragmentBegin; %llu; PropertyContainer; %i\n",
                     (unsigned long long)m_Handler->m_JobBeginStamp, 1);
        m_Handler->m_JobBeginStamp = 0;
    }
    if (m_Handler->m_JobEndStamp)
    {
        std::fprintf(file, "PropertyContainerCPUFragmentEnd; %llu; PropertyContainer; %i\n",
                     (unsigned long long)m_Handler->m_JobEndStamp, 1);
        m_Handler->m_JobEndStamp = 0;
    }
}

void CResourceLoader::WriteCreateStamps(FILE* file, const SResourceLoadRequest* request)
{
    const char* name = request->m_Name ? request->m_Name : "";
    std::fprintf(file, "CreateBegin; %llu; %s; %i\n", (unsigned long long)request->m_CreateBegin, name,
                 i32(request->m_ThreadId));
    std::fprintf(file, "CreateEnd; %llu; %s; %i\n", (unsigned long long)request->m_CreateEnd, name,
                 i32(request->m_ThreadId));
}
