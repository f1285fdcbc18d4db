// Profiler utilities: budget file, budget check and violations log, scope overlays, traces.
#include "game/debugtools/profilerutil.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "components/appsystem/clock.h"
#include "components/devtools/debugdraw.h"
#include "components/events/event.h"
#include "components/filesystem/file.h"
#include "components/devtools/frameprofiler.h"
#include "components/console/debugmenu.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/profile/profiler.h"

namespace
{
const CVector4f RED(1.0f, 0.0f, 0.0f, 1.0f);
const CVector4f GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const CVector4f GREY(0.5f, 0.5f, 0.5f, 1.0f);

/// Rows of the budget listing stay this many frames after their last time over budget.
constexpr u32 LISTING_FRAMES = 150;
/// Limits above this many ticks are not real limits.
constexpr f32 MAX_LIMIT_TICKS = 1073741824.0f;

/// "Show Game Object Scopes": a menu switch of its own that lives as long as the menu entry.
bool s_ShowGameObjectScopes = false;

/// Default trace names count up over the process, so two traces in one second differ.
u32 s_TraceCounter = 0;

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

f32 TicksToMs(f64 ticks)
{
    return f32(ticks * 1000.0 / f64(TimerGetFrequency()));
}

/// The text with JSON's special characters escaped.
std::string JsonEscape(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c)
    {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '"' || ch == '\\')
        {
            out += '\\';
            out += char(ch);
        }
        else if (ch < 0x20)
        {
            char code[8];
            std::snprintf(code, sizeof(code), "\\u%04x", ch);
            out += code;
        }
        else
            out += char(ch);
    }
    return out;
}

/// Length of the longer of the line's first two white-space separated words.
size_t LongestOfFirstTwoWords(const std::string& line)
{
    size_t longest = 0;
    size_t position = 0;
    for (i32 word = 0; word < 2; ++word)
    {
        while (position < line.size() && std::isspace(static_cast<unsigned char>(line[position])))
            ++position;
        const size_t start = position;
        while (position < line.size() && !std::isspace(static_cast<unsigned char>(line[position])))
            ++position;
        longest = std::max(longest, position - start);
    }
    return longest;
}

CProfilerUtil* s_ToggleOwner = nullptr;

void ToggleFrameProfilerCommand(Base::IConsoleCommand*, const std::vector<std::string>&, std::string&)
{
    if (s_ToggleOwner)
        s_ToggleOwner->ToggleFrameProfiler();
}

void LimitCallback(void* user_data, const SProfilerScopeReport* report)
{
    if (user_data && report)
        static_cast<CProfilerUtil*>(user_data)->OnScopeOverLimit(*report);
}
} // namespace

// ---- Construction ----

CProfilerUtil::CProfilerUtil(const SProfilerUtilParams& params)
    : m_Params(params), m_MainThreadSlots(MAIN_THREAD_SLOTS), m_DumpProfilerTraceCmd(this)
{
    if (SProfiler* profiler = ProfilerGet())
        ProfilerSetLimitCallback(profiler, &LimitCallback, this);
    s_ToggleOwner = this;
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->RegisterCommandUnowned(&m_DumpProfilerTraceCmd);
        console->RegisterSimpleCommand(&ToggleFrameProfilerCommand, "debug_fprof", "Toggle frame profiler on or off");
        console->RegisterSimpleCommand(&ToggleFrameProfilerCommand, "frame_profiler",
                                       "Toggle frame profiler on or off");
        console->RegisterVariable(&m_MainThreadBudgets, "Dev|Performance|Main Thread Budgets", "Main Thread Budgets",
                                  true);
        console->RegisterVariable(&m_MainThreadBudgetsAll, "Dev|Performance|Main Thread Budgets All",
                                  "Main Thread Budgets All", true);
        console->RegisterVariable(&m_ShowBudgetScopes, "Dev|Performance|Show Budget Scopes", "", true);
    }
    if (CDebugMenu::Instance)
        CDebugMenu::Instance->AddBool(&s_ShowGameObjectScopes, "Dev|Performance|Show Game Object Scopes");
    if (!CFrameProfiler::GetInstance())
        m_FrameProfiler = new CFrameProfiler();
    m_FrameNumber = 1;
    LoadBudgets();
}

CProfilerUtil::~CProfilerUtil()
{
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->UnregisterCommand(&m_DumpProfilerTraceCmd);
        for (const char* name : {"debug_fprof", "frame_profiler"})
            if (Base::IConsoleCommand* command = console->FindCommand(name))
                console->UnregisterCommand(command);
        console->UnregisterVariable(&m_MainThreadBudgets);
        console->UnregisterVariable(&m_MainThreadBudgetsAll);
        console->UnregisterVariable(&m_ShowBudgetScopes);
    }
    if (SProfiler* profiler = ProfilerGet())
        if (profiler->m_LimitHookUserData == this)
            ProfilerSetLimitCallback(profiler, nullptr, nullptr);
    if (s_ToggleOwner == this)
        s_ToggleOwner = nullptr;
    FreeBudgets();
    delete m_FrameProfiler;
}

void CProfilerUtil::FreeBudgets()
{
    for (u32 i = 0; i < m_NofBudgets; ++i)
        delete[] m_Budgets[i].m_Scope;
    for (u32 i = 0; i < m_NofContextNames; ++i)
        delete[] m_ContextNames[i];
    m_NofBudgets = 0;
    m_NofContextNames = 0;
    if (m_ViolationsFile)
        FileClose(m_ViolationsFile);
    m_ViolationsFile = nullptr;
    m_ViolationWritten = false;
}

// ---- Budget file ----

const char* CProfilerUtil::InternContext(const char* name)
{
    for (u32 i = 0; i < m_NofContextNames; ++i)
        if (std::strcmp(m_ContextNames[i], name) == 0)
            return m_ContextNames[i];
    // The last slot stays free: a table that would fill up refuses the context.
    if (m_NofContextNames + 1 >= MAX_CONTEXT_NAMES)
    {
        VD_ASSERT_TEXT(m_NofContextNames + 1 < MAX_CONTEXT_NAMES, "m_NofContextNames<m_MaxContextNames");
        return nullptr;
    }
    m_ContextNames[m_NofContextNames] = CopyText(name);
    return m_ContextNames[m_NofContextNames++];
}

void CProfilerUtil::LoadBudgets()
{
    VD_PROFILE_SCOPE("LoadPerformanceBudget settings");
    FreeBudgets();
    const char* path = m_Params.m_BudgetPath.c_str();
    if (!FileHack::FileExists(path))
        return;
    CFile file;
    if (!file.Open(path) || !file.GetData())
        return;
    const char* data = reinterpret_cast<const char*>(file.GetData());
    const u64 size = file.GetSize();
    u64 position = 0;
    u32 line_number = 0;
    while (position < size)
    {
        u64 end = position;
        while (end < size && data[end] != '\n')
            ++end;
        std::string line(data + position, size_t(end - position));
        position = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() <= 1)
            continue;
        if (m_NofBudgets >= MAX_BUDGET_ENTRIES)
        {
            VD_LOG_WARNING("DEFAULT", "%s: more than %u budget lines, line %u and later are ignored", path,
                           MAX_BUDGET_ENTRIES, line_number);
            break;
        }
        if (LongestOfFirstTwoWords(line) > MAX_NAME_LENGTH)
        {
            VD_LOG_WARNING("DEFAULT", "%s: line %u has a name longer than %u characters and is ignored", path,
                           line_number, MAX_NAME_LENGTH);
            continue;
        }
        char context[MAX_NAME_LENGTH + 1] = {};
        char scope[MAX_NAME_LENGTH + 1] = {};
        f32 budget = 1.0f;
        const i32 fields = std::sscanf(line.c_str(), "%255s%255s%f", context, scope, &budget);
        if (fields < 2)
        {
            VD_LOG_WARNING("DEFAULT", "%s: line %u names no scope and is ignored", path, line_number);
            continue;
        }
        if (fields < 3)
            budget = 1.0f;
        const char* interned = InternContext(context);
        if (!interned)
        {
            VD_LOG_WARNING("DEFAULT", "%s: too many contexts, line %u is ignored", path, line_number);
            continue;
        }
        SBudgetEntry& entry = m_Budgets[m_NofBudgets++];
        entry.m_Context = interned;
        entry.m_Scope = CopyText(scope);
        entry.m_Budget = budget;
        entry.m_Worst = 0.0f;
        entry.m_FirstFrame = 0;
        entry.m_LastFrame = 0;
    }
    if (m_NofBudgets > 0)
    {
        m_ViolationsFile = FileOpenWrite(m_Params.m_ViolationsPath.c_str());
        // The budget check reads the frame profiler's events, so it records from now on.
        if (m_FrameProfiler)
            m_FrameProfiler->SetEnabled(true);
    }
}

// ---- Budget check ----

f32 CProfilerUtil::FrameProfilerTime(const CFrameProfiler& profiler, const char* context, const char* scope)
{
    if (!profiler.IsEnabled())
        return 0.0f;
    const CFrameProfiler::SFrameBuffer& buffer = profiler.GetFrameBuffer(profiler.GetFrameCounter());
    if (!buffer.m_Events)
        return 0.0f;
    const u32 count = std::min<u32>(buffer.m_Count, CFrameProfiler::E_MAX_EVENTS_PER_FRAME);
    f64 ticks = 0.0;
    for (u32 i = 0; i < count; ++i)
    {
        const CFrameProfiler::SEvent& event = buffer.m_Events[i];
        if (!event.m_Name || std::strcmp(event.m_Name, scope) != 0 || event.m_ContextID < 0)
            continue;
        const i32 category = profiler.GetContextCategory(u32(event.m_ContextID));
        const char* name = category >= 0 ? profiler.GetCategoryName(u32(category)) : nullptr;
        if (!name || std::strcmp(name, context) != 0)
            continue;
        if (event.m_End.m_Ticks > event.m_Start.m_Ticks)
            ticks += f64(event.m_End.m_Ticks - event.m_Start.m_Ticks);
    }
    return TicksToMs(ticks);
}

std::string CProfilerUtil::FormatViolation(bool first, const SBudgetEntry& entry)
{
    const std::string context = JsonEscape(entry.m_Context ? entry.m_Context : "");
    const std::string scope = JsonEscape(entry.m_Scope ? entry.m_Scope : "");
    const char* format = ",\n{\"start_frame\":%d, \"end_frame\":%d, \"context\":\"%s\", \"entry\":\"%s\", "
                         "\"worst_time:\":%.2f, \"budget\":%.2f}";
    if (first)
        format += 2;
    const i32 length = std::snprintf(nullptr, 0, format, i32(entry.m_FirstFrame), i32(entry.m_LastFrame),
                                     context.c_str(), scope.c_str(), f64(entry.m_Worst), f64(entry.m_Budget));
    std::string text(size_t(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, i32(entry.m_FirstFrame), i32(entry.m_LastFrame),
                  context.c_str(), scope.c_str(), f64(entry.m_Worst), f64(entry.m_Budget));
    return text;
}

void CProfilerUtil::CheckBudgets()
{
    if (m_FrameProfilerOn)
        return;
    const Base::CClock* clock = Base::CClock::Instance;
    bool written = false;
    if (!clock || !clock->IsPaused())
    {
        ++m_FrameNumber;
        for (u32 i = 0; i < m_NofBudgets; ++i)
        {
            SBudgetEntry& entry = m_Budgets[i];
            const f32 time = m_FrameProfiler ? FrameProfilerTime(*m_FrameProfiler, entry.m_Context, entry.m_Scope)
                                             : 0.0f;
            if (time > entry.m_Budget)
            {
                if (entry.m_FirstFrame == 0)
                {
                    entry.m_FirstFrame = m_FrameNumber;
                    entry.m_Worst = time;
                }
                else
                    entry.m_Worst = std::max(entry.m_Worst, time);
                entry.m_LastFrame = m_FrameNumber;
            }
            else
            {
                if (m_FrameNumber == entry.m_LastFrame + 1 && entry.m_FirstFrame != 0 && m_ViolationsFile)
                {
                    const std::string text = FormatViolation(!m_ViolationWritten, entry);
                    FileWriteAll(m_ViolationsFile, text.data(), text.size());
                    m_ViolationWritten = true;
                    written = true;
                }
                entry.m_FirstFrame = 0;
            }
        }
    }
    DrawBudgetListing();
    if (written)
        FileFlush(m_ViolationsFile);
}

void CProfilerUtil::DrawBudgetListing() const
{
    i32 y = 500;
    const char* previous_context = nullptr;
    for (u32 i = 0; i < m_NofBudgets; ++i)
    {
        const SBudgetEntry& entry = m_Budgets[i];
        if (entry.m_LastFrame + LISTING_FRAMES <= m_FrameNumber)
            continue;
        if (entry.m_Context != previous_context)
        {
            DebugPrintScreen(820, y, RED, 1.0f, "%s", entry.m_Context);
            y += 16;
        }
        previous_context = entry.m_Context;
        DebugPrintScreen(820, y, GREY, 1.0f, "%s %.2f (%2.f)", entry.m_Scope, f64(entry.m_Worst), f64(entry.m_Budget));
        y += 16;
    }
}

// ---- Scope overlays ----

void CProfilerUtil::OnScopeOverLimit(const SProfilerScopeReport& report)
{
    const f32 limit = f32(report.m_LimitTicks);
    if (limit > MAX_LIMIT_TICKS)
        return;
    CScopedMutexLock lock(m_Mutex);
    for (SBudgetDisplaySlot& slot : m_ScopeViolations)
    {
        if (slot.m_Index == report.m_Index)
            return;
        if (slot.m_TimeToLive == 0)
        {
            slot.m_Budget = TicksToMs(f64(limit));
            slot.m_Elapsed = TicksToMs(f64(report.m_Ticks));
            slot.m_TimeToLive = 100;
            slot.m_Name = report.m_Name;
            slot.m_Index = report.m_Index;
            return;
        }
    }
}

void CProfilerUtil::DrawScopeViolations()
{
    CScopedMutexLock lock(m_Mutex);
    i32 y = 130;
    for (SBudgetDisplaySlot& slot : m_ScopeViolations)
    {
        slot.m_TimeToLive = std::max(slot.m_TimeToLive - 1, 0);
        if (slot.m_TimeToLive > 0)
        {
            const i32 percent = slot.m_Budget > 0.0f ? i32(slot.m_Elapsed / slot.m_Budget * 100.0f) : 0;
            DebugPrintScreen(50, y, RED, 1.0f, "%s, ( %.2f ms ), %.2f ms, %d %%", slot.m_Name ? slot.m_Name : "",
                             f64(slot.m_Elapsed), f64(slot.m_Budget), percent);
            y += 16;
        }
        else
            slot.m_Index = -1;
    }
}

void CProfilerUtil::DrawMainThreadBudgets()
{
    SProfiler* profiler = ProfilerGet();
    if (!profiler)
        return;
    const u32 num_entries = ProfilerGetNumEntries(profiler);
    VD_ASSERT_TEXT(num_entries <= MAIN_THREAD_SLOTS, "num_entries <= CULVProfiler::PROFILER_MAX_ENTRIES");
    if (num_entries == 0)
        return;
    const i32 thread = ProfilerFindThread(profiler, "MainThread");
    const f32 one_ms = f32(TimerGetFrequency() / 1000);
    if (thread >= 0)
    {
        for (u32 i = 0; i < std::min<u32>(num_entries, MAIN_THREAD_SLOTS); ++i)
        {
            SProfilerScopeReport report;
            ProfilerGetScopeInfo(profiler, u32(thread), i, &report);
            const f32 limit = f32(report.m_LimitTicks);
            if (!(limit > 0.0f && limit <= MAX_LIMIT_TICKS))
                continue;
            const bool over = f32(report.m_Ticks) > limit;
            if (!m_MainThreadBudgetsAll && !over)
                continue;
            if (limit == one_ms && !over)
                continue;
            SBudgetDisplaySlot& slot = m_MainThreadSlots[i];
            const f32 elapsed = TicksToMs(f64(report.m_Ticks));
            if (over && slot.m_Index == i32(i) && elapsed > slot.m_Elapsed)
            {
                slot.m_TimeToLive = 100;
                slot.m_Elapsed = elapsed;
            }
            else if (slot.m_TimeToLive <= 0)
            {
                slot.m_Index = i32(i);
                slot.m_TimeToLive = over ? 100 : 5;
                slot.m_Budget = TicksToMs(f64(limit));
                slot.m_Name = report.m_Name;
                slot.m_Elapsed = elapsed;
            }
        }
    }
    i32 x = 40;
    i32 y = 18;
    f32 total_elapsed = 0.0f;
    f32 total_budget = 0.0f;
    for (SBudgetDisplaySlot& slot : m_MainThreadSlots)
    {
        if (slot.m_Index < 0 || slot.m_TimeToLive < -60)
            continue;
        --slot.m_TimeToLive;
        const char* name = slot.m_Name ? slot.m_Name : "";
        if (slot.m_TimeToLive >= -1)
        {
            const CVector4f& colour = slot.m_Elapsed > slot.m_Budget ? RED : GREEN;
            const i32 percent = slot.m_Budget > 0.0f ? i32(slot.m_Elapsed / slot.m_Budget * 100.0f) : 0;
            DebugPrintScreen(x, y, colour, 1.0f, "%s", name);
            DebugPrintScreen(x + 375, y, colour, 1.0f, "( %2.2f ms ), %2.2f ms, %3d%%", f64(slot.m_Elapsed),
                             f64(slot.m_Budget), percent);
            total_elapsed += slot.m_Elapsed;
            total_budget += slot.m_Budget;
            y += 16;
            if (y > 700)
            {
                x += 640;
                y = 360;
            }
        }
        else
        {
            DebugPrintScreen(50, y, GREY, 1.0f, "%s", name);
            y += 16;
        }
    }
    if (m_MainThreadBudgetsAll)
    {
        const CVector4f& colour = total_elapsed > total_budget ? RED : GREEN;
        const i32 percent = total_budget > 0.0f ? i32(total_elapsed / total_budget * 100.0f) : 0;
        DebugPrintScreen(x, y + 16, colour, 1.0f, "TOTALS: ");
        DebugPrintScreen(x + 350, y + 16, colour, 1.0f, "( %2.2f ms ), %2.2f ms, %3d%%", f64(total_elapsed),
                         f64(total_budget), percent);
    }
}

// ---- Traces ----

std::string CProfilerUtil::MakeTracePath(const std::string& requested, u32 counter, const struct tm& local_time)
{
    char path[MAX_NAME_LENGTH + 16];
    if (!requested.empty())
        std::snprintf(path, sizeof(path), "%s.xml", requested.c_str());
    else
        std::snprintf(path, sizeof(path), "trace%u_%02i%02i_%02i%02i%02i.xml", counter, local_time.tm_mon + 1,
                      local_time.tm_mday, local_time.tm_hour, local_time.tm_min, local_time.tm_sec);
    return path;
}

void CProfilerUtil::RequestTrace(const std::string& name)
{
    const size_t length = std::min<size_t>(name.size(), MAX_NAME_LENGTH);
    std::memcpy(m_TraceFileName, name.data(), length);
    m_TraceFileName[length] = '\0';
    m_TraceRequested = true;
}

void CProfilerUtil::UpdateTrace()
{
    SProfiler* profiler = ProfilerGet();
    if (!profiler)
        return;
    if (m_TraceRequested && !ProfilerIsTracing(profiler))
    {
        ProfilerTraceBegin(profiler);
        m_TraceRequested = false;
        m_TraceFrames = 0;
    }
    if (m_TraceFrames < TRACE_FRAMES)
    {
        ProfilerTraceFrame(profiler);
        ++m_TraceFrames;
    }
    else if (m_TraceFrames == TRACE_FRAMES)
    {
        ProfilerTraceEnd(profiler);
        ++m_TraceFrames;
        const std::time_t now = std::time(nullptr);
        struct tm local_time = {};
        localtime_r(&now, &local_time);
        const std::string path = MakeTracePath(m_TraceFileName, m_TraceFileName[0] ? 0 : s_TraceCounter, local_time);
        if (!m_TraceFileName[0])
            ++s_TraceCounter;
        m_TraceFileName[0] = '\0';
        // The trace is written to memory, then saved whole or not at all beside any earlier one.
        CFileSaver saver(path.c_str());
        char* text = nullptr;
        size_t length = 0;
        FILE* memory = saver.GetHandle() ? open_memstream(&text, &length) : nullptr;
        if (memory)
        {
            ProfilerWriteTrace(profiler, memory);
            if (std::fclose(memory) != 0)
                saver.Fail(E_FILE_OUT_OF_MEMORY);
            saver.Write(text, length);
            std::free(text);
        }
        if (!memory || saver.Commit() != E_FILE_OK)
            VD_LOG_WARNING("DEFAULT", "Trace file %s could not be saved!", path.c_str());
        if (CEventSystem::Instance)
            PostEventByName("debug_DumpProfilerTrace_done");
    }
}

// ---- Frame ----

void CProfilerUtil::ToggleFrameProfiler()
{
    m_FrameProfilerOn = !m_FrameProfilerOn;
    if (m_FrameProfilerOn && CDebugMenu::Instance && CDebugMenu::Instance->IsShown())
        CDebugMenu::Instance->SetShown(false);
    if (m_FrameProfiler)
    {
        m_FrameProfiler->SetEnabled(m_FrameProfilerOn || m_NofBudgets > 0);
        m_FrameProfiler->SetVisible(m_FrameProfilerOn);
    }
}

void CProfilerUtil::Update()
{
    if (m_MainThreadBudgets)
        DrawMainThreadBudgets();
    else
        CheckBudgets();
    if (m_ShowBudgetScopes)
        DrawScopeViolations();
    if (SProfiler* profiler = ProfilerGet())
        ProfilerNewFrame(profiler);
    UpdateTrace();
    if (m_FrameProfiler)
    {
        m_FrameProfiler->UpdateCategories();
        m_FrameProfiler->EndFrame();
    }
}

// ---- The trace command ----

void CProfilerUtil::CDumpProfilerTraceCmd::Execute(const std::vector<std::string>& arguments, std::string&)
{
    m_Owner->RequestTrace(arguments.empty() ? std::string() : arguments[0]);
}

void CProfilerUtil::CDumpProfilerTraceCmd::GetHelp(std::string& help) const
{
    help = "Dumps a profiler trace to argument-file. If empty default.";
}
