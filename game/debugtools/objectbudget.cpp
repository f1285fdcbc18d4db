// The character and vehicle budget print.
#include "game/debugtools/objectbudget.h"

#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "libs/corelibs/base/timer.h"

namespace
{
const CVector4f WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const CVector4f RED(1.0f, 0.0f, 0.0f, 1.0f);
} // namespace

CObjectBudgetTable::CObjectBudgetTable() : m_Frequency(TimerGetFrequency())
{
    Instance = this;
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->RegisterVariable(&m_PrintOn, "debug_PrintBudget", "Prints characters and vehicle budget", false);
        console->RegisterVariable(&m_PrintAtPosition, "debug_PrintBudgetOnPosition",
                                  "Prints characters and vehicle budget in 3d", false);
        console->RegisterVariable(&m_DrawVehicles, "debug_DrawVehicles", "Should we draw vehicles while profiling?", false);
    }
}

CObjectBudgetTable::~CObjectBudgetTable()
{
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->UnregisterVariable(&m_PrintOn);
        console->UnregisterVariable(&m_PrintAtPosition);
        console->UnregisterVariable(&m_DrawVehicles);
    }
    if (Instance == this)
        Instance = nullptr;
}

const char* CObjectBudgetTable::GetCategoryName(i32 category)
{
    static const char* const names[E_CATEGORY_COUNT] = {"Civilian", "Combatant", "Vehicles"};
    return category >= 0 && category < E_CATEGORY_COUNT ? names[category] : "";
}

void CObjectBudgetTable::AddSample(i32 category, u64 key, u64 ticks)
{
    if (!m_PrintOn || category < 0 || category >= E_CATEGORY_COUNT)
        return;
    std::lock_guard<std::mutex> lock(m_SampleMutex);
    m_Samples[category].push_back({key, ticks});
}

u64 CObjectBudgetTable::GetSampleCount(i32 category) const
{
    if (category < 0 || category >= E_CATEGORY_COUNT)
        return 0;
    std::lock_guard<std::mutex> lock(m_SampleMutex);
    return m_Samples[category].size();
}

void CObjectBudgetTable::SetObjectName(u64 key, const char* name)
{
    m_Names[key] = name;
}

void CObjectBudgetTable::SetObjectPosition(u64 key, const CVector3f& position)
{
    m_Positions[key] = position;
}

void CObjectBudgetTable::FrameStep()
{
    std::lock_guard<std::mutex> lock(m_SampleMutex);
    Print();
    for (std::vector<SBudgetSample>& samples : m_Samples)
        samples.clear();
}

void CObjectBudgetTable::Print()
{
    if (!m_PrintOn)
        return;
    u64 all_ticks = 0;
    for (i32 category = 0; category < E_CATEGORY_COUNT; ++category)
    {
        const i32 x = FIRST_X + COLUMN_STEP * category;
        i32 y = FIRST_Y;
        std::vector<SBudgetSample>& samples = m_Samples[category];
        // Objects without a name are neither printed nor counted.
        for (size_t i = samples.size(); i-- > 0;)
            if (m_Names.find(samples[i].m_Key) == m_Names.end())
            {
                samples[i] = samples.back();
                samples.pop_back();
            }
        std::map<u64, u64> per_key;
        u64 total = 0;
        for (const SBudgetSample& sample : samples)
        {
            per_key[sample.m_Key] += sample.m_Ticks;
            total += sample.m_Ticks;
        }
        all_ticks += total;
        const size_t count = per_key.size();
        const i32 total_us = i32(f64(total) / f64(m_Frequency) * 1000000.0);
        DebugPrintScreen(x, y, WHITE, 1.0f, "%zu %s: %d us  (%zu)", count, GetCategoryName(category), total_us,
                         count ? size_t(total_us) / count : size_t(0));
        for (const auto& [key, ticks] : per_key)
        {
            y += LINE_STEP;
            const i32 us = i32(f64(ticks) / f64(m_Frequency) * 1000000.0);
            const char* name = m_Names[key];
            if (!m_PrintAtPosition)
                DebugPrintScreen(x, y, WHITE, 1.0f, "%4d: %s", us, name ? name : "");
            else
            {
                const auto position = m_Positions.find(key);
                if (position != m_Positions.end())
                    DebugPrintWorld(position->second, WHITE, 1.0f, "%4d: %s", us, name ? name : "");
            }
        }
    }
    m_LastTotal = i32(f64(all_ticks) / f64(m_Frequency) * 1000000.0);
    const f32 all_ms = f32(f64(all_ticks) / f64(m_Frequency) * 1000.0);
    m_CpuPercentage = 0.9f * m_CpuPercentage + 0.1f * (all_ms / CPU_BUDGET_MS * 100.0f);
    DebugPrintScreen(70, 10, m_CpuPercentage > 100.0f ? RED : WHITE, 1.0f,
                     "TOTAL: CPU: %d us (%.1f%% of %.1f ms budget)", m_LastTotal, f64(m_CpuPercentage),
                     f64(CPU_BUDGET_MS));
    const f32 gpu_percentage = (m_GpuCharacters + m_GpuVehicles) * GPU_BUDGET_FACTOR;
    DebugPrintScreen(570, 10, gpu_percentage > 100.0f ? RED : WHITE, 1.0f,
                     "GPU: chars: %02.2f ms vehicles: %02.2f ms (%.1f%% of budget)", f64(m_GpuCharacters),
                     f64(m_GpuVehicles), f64(gpu_percentage));
}

SBudgetScopeTimer::SBudgetScopeTimer(i32 category, u64 key)
    : m_Category(category), m_Key(key), m_Start(i64(TimerGetTicks()))
{
}

SBudgetScopeTimer::~SBudgetScopeTimer()
{
    if (CObjectBudgetTable* table = CObjectBudgetTable::Instance)
        table->AddSample(m_Category, m_Key, u64(i64(TimerGetTicks()) - m_Start));
}
