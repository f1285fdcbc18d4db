// Profiler utilities: frame-time budgets read from a settings file and checked every frame (with a
// violations log), the main-thread and over-limit scope overlays, profiler traces and the frame profiler.
#pragma once

#include <string>
#include <vector>

#include "components/base/iconsole.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/types.h"

class CFrameProfiler;
struct SFile;
struct SProfilerScopeReport;

/// One line of the budget file.
struct SBudgetEntry
{
    const char* m_Context; ///< interned context name, shared by the entries of one context
    char* m_Scope;         ///< owned copy of the scope name
    f32 m_Budget;          ///< milliseconds; 1.0 when the line gave none
    f32 m_Worst;           ///< highest time of the current run over budget, milliseconds
    u32 m_FirstFrame;      ///< frame the current run over budget began; 0 when none runs
    u32 m_LastFrame;       ///< last frame over budget (0 at start)
};

/// An on-screen row of the two scope overlays.
struct SBudgetDisplaySlot
{
    i32 m_Index = -1; ///< profiler scope index shown; -1 when free
    i32 m_TimeToLive = 0;
    f32 m_Budget = 0.0f;  ///< milliseconds
    f32 m_Elapsed = 0.0f; ///< milliseconds
    const char* m_Name = nullptr;
};

/// Where the budget file is read from and the violations are written to.
struct SProfilerUtilParams
{
    std::string m_BudgetPath = "settings/budgetscopes.txt";
    /// The application's home folder on Linux is the working folder the program runs in.
    std::string m_ViolationsPath = "budget_violations.json";
};

class CProfilerUtil
{
public:
    static constexpr u32 MAX_BUDGET_ENTRIES = 64;
    static constexpr u32 MAX_CONTEXT_NAMES = 64;
    static constexpr u32 SCOPE_VIOLATION_SLOTS = 16;
    static constexpr u32 MAIN_THREAD_SLOTS = 2048;
    static constexpr u32 TRACE_FRAMES = 16;
    static constexpr u32 MAX_NAME_LENGTH = 255;

    /// Registers the console entries and the over-limit callback, creates the frame profiler and
    /// loads the budget file.
    explicit CProfilerUtil(const SProfilerUtilParams& params = SProfilerUtilParams());
    ~CProfilerUtil();
    CProfilerUtil(const CProfilerUtil&) = delete;
    CProfilerUtil& operator=(const CProfilerUtil&) = delete;

    /// Once a frame: overlays or budget check, new profiler frame, trace steps, frame-profiler steps.
    void Update();
    bool IsFrameProfilerOn() const { return m_FrameProfilerOn; }
    /// Inverts the frame profiler switch; switching on closes a shown debug menu.
    void ToggleFrameProfiler();
    /// Asks for a trace of 16 frames; an empty name takes the default name.
    void RequestTrace(const std::string& name);

    /// Re-reads the budget file (entries, contexts and the violations file start afresh).
    void LoadBudgets();
    /// The over-limit report of the profile library (any thread).
    void OnScopeOverLimit(const SProfilerScopeReport& report);

    // Switches the game and the debug menu set.
    bool m_ShowBudgetScopes = false;
    bool m_MainThreadBudgets = false;
    bool m_MainThreadBudgetsAll = false;

    // Inspection.
    u32 GetBudgetCount() const { return m_NofBudgets; }
    const SBudgetEntry& GetBudget(u32 index) const { return m_Budgets[index]; }
    u32 GetContextCount() const { return m_NofContextNames; }
    u32 GetFrameNumber() const { return m_FrameNumber; }
    bool HasViolationsFile() const { return m_ViolationsFile != nullptr; }
    const SBudgetDisplaySlot& GetScopeViolationSlot(u32 index) const { return m_ScopeViolations[index]; }
    const SBudgetDisplaySlot& GetMainThreadSlot(u32 index) const { return m_MainThreadSlots[index]; }
    bool IsTraceRequested() const { return m_TraceRequested; }
    u32 GetTraceFrames() const { return m_TraceFrames; }
    CFrameProfiler* GetFrameProfiler() const { return m_FrameProfiler; }

    /// Milliseconds of the events named `scope` in the context (thread) named `context` recorded by
    /// the frame profiler in the frame that is open now.
    static f32 FrameProfilerTime(const CFrameProfiler& profiler, const char* context, const char* scope);
    /// The trace file name: "<name>.xml" for a requested name, else the counted default name made from
    /// the local time.
    static std::string MakeTracePath(const std::string& requested, u32 counter, const struct tm& local_time);
    /// One violation object as written to the file, texts escaped for JSON.
    static std::string FormatViolation(bool first, const SBudgetEntry& entry);

private:
    class CDumpProfilerTraceCmd : public Base::IConsoleCommand
    {
    public:
        explicit CDumpProfilerTraceCmd(CProfilerUtil* owner) : m_Owner(owner) {}
        const char* GetName() const override { return "debug_DumpProfilerTrace"; }
        void Execute(const std::vector<std::string>& arguments, std::string& result) override;
        void GetHelp(std::string& help) const override;
        u32 GetCommandType() const override { return CT_Command; }
        std::string GetDefaultValue() const override { return std::string(); }

    private:
        CProfilerUtil* m_Owner;
    };

    void FreeBudgets();
    const char* InternContext(const char* name);
    void CheckBudgets();
    void DrawBudgetListing() const;
    void DrawScopeViolations();
    void DrawMainThreadBudgets();
    void UpdateTrace();

    SProfilerUtilParams m_Params;
    SBudgetEntry m_Budgets[MAX_BUDGET_ENTRIES] = {};
    u32 m_NofBudgets = 0;
    char* m_ContextNames[MAX_CONTEXT_NAMES] = {};
    u32 m_NofContextNames = 0;
    SFile* m_ViolationsFile = nullptr;
    bool m_ViolationWritten = false; ///< the open violations file holds an object already
    u32 m_FrameNumber = 1;
    CMutex m_Mutex;
    SBudgetDisplaySlot m_ScopeViolations[SCOPE_VIOLATION_SLOTS];
    std::vector<SBudgetDisplaySlot> m_MainThreadSlots;
    bool m_TraceRequested = false;
    char m_TraceFileName[MAX_NAME_LENGTH + 1] = {};
    u32 m_TraceFrames = 0xFFFF;
    CFrameProfiler* m_FrameProfiler = nullptr;
    bool m_FrameProfilerOn = false;
    CDumpProfilerTraceCmd m_DumpProfilerTraceCmd;
};
