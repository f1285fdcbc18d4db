// The update queue's profile display: per priority and class the entries' call times of the last pass,
// and per-frame averages of the tracked classes, printed as debug text down the screen in columns.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "components/base/consoleregistry.h"
#include "components/devtools/debugdraw.h"
#include "components/console/debugmenu.h"
#include "game/gameobject/gameobject.h"
#include "game/gameworld/updatequeue.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/timer.h"
#include "libs/console/console.h"

namespace
{
constexpr const char* PROFILE_VARIABLE = "perf.gameobject.show";
constexpr const char* PROFILE_MENU_PATH = "Dev|Performance|CPU|Display GO Update Profile";
constexpr f32 PROFILE_LINE_HEIGHT = 0.015f;
constexpr f32 PROFILE_BOTTOM = 0.95f;
constexpr f32 PROFILE_TOP = 0.02f;
constexpr f32 PROFILE_COLUMN_WIDTH = 0.31f;
} // namespace

bool& UpdateQueueProfileDisplayFlag()
{
    static bool s_Display = false;
    return s_Display;
}

void UpdateQueueRegisterProfileDisplay()
{
    // The switch is process-wide, so the console variable and the menu entry never outlive it.
    if (CDebugMenu::Instance && !CDebugMenu::Instance->FindEntry(PROFILE_MENU_PATH))
        CDebugMenu::Instance->AddBool(&UpdateQueueProfileDisplayFlag(), PROFILE_MENU_PATH);
    SConsoleItemInfo info;
    if (g_ConsoleContext && ConsoleVarFind(g_ConsoleContext, PROFILE_VARIABLE, &info) != E_CONSOLE_RESULT_OK)
    {
        [[maybe_unused]] const EConsoleResult r =
            ConsoleVarAdd(g_ConsoleContext, PROFILE_VARIABLE, 1, &UpdateQueueProfileDisplayFlag(), E_CONSOLE_VAR_BOOL,
                          "Display GO Update Profile", "checkbox");
        VD_ASSERT(r == E_CONSOLE_RESULT_OK);
    }
}

const SUpdateClassStats* CUpdateQueue::GetClassStats(const char* name) const
{
    auto it = m_TrackedClasses.find(name ? name : "");
    return it == m_TrackedClasses.end() ? nullptr : &it->second;
}

void CUpdateQueue::ProfileLine(const char* format, ...)
{
    char text[DEBUG_PRINT_MAX + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    DebugPrintNormalized(CVector2f(m_ProfileX, m_ProfileY), CVector4f(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, "%s", text);
    m_ProfileY += PROFILE_LINE_HEIGHT;
    if (m_ProfileY > PROFILE_BOTTOM)
    {
        m_ProfileY = PROFILE_TOP;
        m_ProfileX += PROFILE_COLUMN_WIDTH;
    }
}

void CUpdateQueue::DisplayProfile(u32 first_prio, u32 last_prio)
{
    const u32 update_type = UpdateTypeFromFirstPriority(first_prio);
    VD_ASSERT(update_type != UPDATE_TYPE_COUNT);
    ProfileLine("%13s priority range [%4d,%4d]   avg  real   tot", UpdateTypeName(update_type), i32(first_prio),
                i32(last_prio));

    SUpdateQueueEntry* first = nullptr;
    SUpdateQueueEntry* last = nullptr;
    FindRange(first_prio, last_prio, &first, &last);
    for (const SUpdateQueueEntry* run = first; run < last;)
    {
        const SUpdateQueueEntry* run_end = run;
        u64 total = 0;
        u64 earliest = ~0ull;
        u64 latest = 0;
        const char* class_name = nullptr;
        while (run_end < last && run_end->m_Priority == run->m_Priority && run_end->m_TypeId == run->m_TypeId)
        {
            total += run_end->m_EndTick - run_end->m_StartTick;
            if (run_end->IsDue(m_FrameCounter))
            {
                earliest = std::min(earliest, run_end->m_StartTick);
                latest = std::max(latest, run_end->m_EndTick);
            }
            if (!class_name && run_end->m_Object)
                class_name = run_end->m_Object->GetTypeId().m_Name;
            ++run_end;
        }
        const u64 count = u64(run_end - run);
        const i32 real = latest >= earliest ? i32(TimerTicksToUs(latest - earliest)) : 0;
        const i32 total_us = i32(TimerTicksToUs(total));
        const i32 average = i32(total_us / i64(count));
        if (class_name)
        {
            auto tracked = m_TrackedClasses.find(class_name);
            if (tracked != m_TrackedClasses.end() && update_type < UPDATE_TYPE_COUNT)
                tracked->second.m_Types[update_type].m_Accumulator += real;
        }
        const char* parallel = run->IsParallel() ? "P" : "";
        const char* anytime = run->IsAnytime() ? "A" : "";
        if (run->GetFrequency() != 0)
            ProfileLine(" %4d %28s x%3llu  %5d %5d %5d %s%s/%d", i32(run->m_Priority), class_name ? class_name : "",
                        static_cast<unsigned long long>(count), average, real, total_us, parallel, anytime,
                        i32(run->GetFrequency()));
        else
            ProfileLine(" %4d %28s x%3llu  %5d %5d %5d %s%s", i32(run->m_Priority), class_name ? class_name : "",
                        static_cast<unsigned long long>(count), average, real, total_us, parallel, anytime);
        run = run_end;
    }

    if (update_type >= UPDATE_TYPE_COUNT)
        return;
    for (auto& [name, stats] : m_TrackedClasses)
    {
        SUpdateClassStats::SType& type = stats.m_Types[update_type];
        if (type.m_Count == UPDATE_CLASS_STATS_SAMPLES)
            type.m_Sum -= type.m_Samples[type.m_Next];
        else
            ++type.m_Count;
        type.m_Samples[type.m_Next] = type.m_Accumulator;
        type.m_Sum += type.m_Accumulator;
        type.m_Next = (type.m_Next + 1) % UPDATE_CLASS_STATS_SAMPLES;
        type.m_Accumulator = 0;
        ProfileLine("Average %s (%zu samples): %5dus", name.c_str(), size_t(type.m_Count),
                    i32(type.m_Sum / i64(type.m_Count)));
    }
}
