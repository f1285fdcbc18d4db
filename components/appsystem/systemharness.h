// The frame harness: creates application systems in order through their creators, initialises each
// once, runs the per-frame services (clock, posted events, TDF notifications) and shuts down.
#pragma once

#include <vector>

#include "components/appsystem/appsystem.h"

class CSystemHarness
{
public:
    CSystemHarness() = default;
    /// Shuts down whatever is still running.
    ~CSystemHarness();
    CSystemHarness(const CSystemHarness&) = delete;
    CSystemHarness& operator=(const CSystemHarness&) = delete;

    /// Appends a creator (owned from now on) with the name it reports.
    void AddCreator(const char* name, Base::IAppSystemCreator* creator);
    /// Creates one system per creator not yet used, in order; returns the number created. A creator
    /// that returns no system leaves its entry empty.
    u32 CreateSystems();
    /// Initialises each created system once (Init with the start-up block, then the initialised flag),
    /// then runs every PostInit; false when some Init or PostInit failed.
    bool InitializeSystems();
    /// One frame: the clock's update, the dispatch of posted events, the TDF notifications.
    void Frame();
    /// PreShutdown and Shutdown of every initialised system, then Destroy, last created first.
    void Shutdown();

    /// The system made by entry i, or null.
    Base::IAppSystem* GetSystem(u32 i) const { return i < m_Entries.size() ? m_Entries[i].m_System : nullptr; }
    u32 GetEntryCount() const { return u32(m_Entries.size()); }
    Base::SAppSystemStartup& GetStartup() { return m_Startup; }

private:
    struct SEntry
    {
        const char* m_Name;
        Base::IAppSystemCreator* m_Creator;
        Base::IAppSystem* m_System;
        bool m_Created;
    };
    std::vector<SEntry> m_Entries;
    Base::SAppSystemStartup m_Startup;
};
