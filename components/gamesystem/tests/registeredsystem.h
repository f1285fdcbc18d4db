// Test helper: runs the system that a registration installed for a listed name through the life the
// game system manager gives it: create, initialise, post-initialise, pre-shut down, shut down, destroy.
#pragma once

#include <string>

#include "components/gamesystem/gamesystemmanager.h"

struct SRegisteredSystemRun
{
    bool m_CreatorFound = false;
    bool m_Created = false;
    /// What the system's GetName answered.
    std::string m_Name;
    /// The singleton pointer named the made system while it lived.
    bool m_InstanceWhileAlive = false;
    bool m_Init = false;
    bool m_PostInit = false;
    /// The singleton pointer was null again after the creator destroyed the system.
    bool m_InstanceClearedAfter = false;
};

/// Finds the creator the manager registers for `name` (core or game list), makes the system and takes
/// it through its life. `instance()` reads the system's singleton pointer as a `Base::IAppSystem*`.
/// `between(system)` runs after PostInit and before PreShutdown.
template <class FInstance, class FBetween>
SRegisteredSystemRun RunRegisteredSystem(const char* name, FInstance&& instance, FBetween&& between)
{
    SRegisteredSystemRun run;
    CGameSystemManager manager;
    manager.RegisterCoreGameSystems();
    manager.RegisterGameSystems();
    Base::IAppSystemCreator* creator = nullptr;
    for (const SGameSystemCreatorEntry& entry : manager.GetCreators())
        if (std::string(entry.m_Name) == name)
            creator = entry.m_Creator;
    run.m_CreatorFound = creator != nullptr;
    if (!creator)
        return run;
    Base::IAppSystem* system = creator->Create();
    run.m_Created = system != nullptr;
    if (!system)
        return run;
    run.m_Name = system->GetName();
    run.m_InstanceWhileAlive = instance() == system;
    SAppSystemInitParams params;
    run.m_Init = system->Init(&params);
    system->SetHasBeenInitialized(true);
    run.m_PostInit = system->PostInit();
    between(system);
    system->PreShutdown();
    system->Shutdown();
    system->SetHasBeenInitialized(false);
    creator->Destroy(system);
    run.m_InstanceClearedAfter = instance() == nullptr;
    return run;
}

template <class FInstance>
SRegisteredSystemRun RunRegisteredSystem(const char* name, FInstance&& instance)
{
    return RunRegisteredSystem(name, instance, [](Base::IAppSystem*) {});
}
