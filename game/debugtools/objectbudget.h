// The character and vehicle budget print: objects time their own update into one of three categories
// and the table prints, once a frame, each category's objects and times against a fixed CPU budget.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// One timing: the timed object (its address) and its performance-counter ticks.
struct SBudgetSample
{
    u64 m_Key;
    u64 m_Ticks;
};

class CObjectBudgetTable : public Base::CSingle<CObjectBudgetTable>
{
public:
    enum ECategory : i32
    {
        E_CIVILIAN = 0,
        E_COMBATANT = 1,
        E_VEHICLES = 2,
        E_CATEGORY_COUNT = 3,
    };
    static constexpr i32 FIRST_X = 70;
    static constexpr i32 FIRST_Y = 70;
    static constexpr i32 LINE_STEP = 18;
    static constexpr i32 COLUMN_STEP = 250;
    static constexpr f32 CPU_BUDGET_MS = 6.5f;
    static constexpr f32 GPU_BUDGET_FACTOR = 16.129032f;

    /// Becomes the process-wide table and binds its switches to console variables (not in the menu).
    CObjectBudgetTable();
    ~CObjectBudgetTable();
    CObjectBudgetTable(const CObjectBudgetTable&) = delete;
    CObjectBudgetTable& operator=(const CObjectBudgetTable&) = delete;

    /// Keeps the timing while the print is on; any thread. A category outside 0-2 is ignored.
    void AddSample(i32 category, u64 key, u64 ticks);
    /// Inserts or replaces the name printed for the key (the text is not copied).
    void SetObjectName(u64 key, const char* name);
    /// Inserts or replaces the world position printed at for the key.
    void SetObjectPosition(u64 key, const CVector3f& position);
    /// Once a frame: prints (while on), then forgets the timings.
    void FrameStep();

    /// The category's row title: "Civilian", "Combatant", "Vehicles"; "" outside 0-2.
    static const char* GetCategoryName(i32 category);

    bool m_PrintOn = false;
    bool m_PrintAtPosition = false;
    bool m_DrawVehicles = true;
    f32 m_GpuCharacters = 0.0f;
    f32 m_GpuVehicles = 0.0f;

    f32 GetCpuPercentage() const { return m_CpuPercentage; }
    i32 GetLastTotal() const { return m_LastTotal; }
    u64 GetSampleCount(i32 category) const;

private:
    void Print();

    std::vector<SBudgetSample> m_Samples[E_CATEGORY_COUNT];
    mutable std::mutex m_SampleMutex;
    u64 m_Frequency;
    f32 m_CpuPercentage = 0.0f;
    std::map<u64, const char*> m_Names;
    std::map<u64, CVector3f> m_Positions;
    i32 m_LastTotal = 0;
};

/// Times the scope it lives in and hands the ticks to the table's AddSample (nothing without a table).
struct SBudgetScopeTimer
{
    SBudgetScopeTimer(i32 category, u64 key);
    ~SBudgetScopeTimer();
    SBudgetScopeTimer(const SBudgetScopeTimer&) = delete;
    SBudgetScopeTimer& operator=(const SBudgetScopeTimer&) = delete;

    i32 m_Category;
    u64 m_Key;
    i64 m_Start;
};
