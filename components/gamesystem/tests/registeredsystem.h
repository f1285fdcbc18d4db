// Test helper: runs the system that a registration installed for a listed name through the life the
// game system manager gives it: create, initialise, post-initialise, pre-shut down, shut down, destroy.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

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
/// `between(system)` runs after PostInit and before PreShutdown. The systems named in `made_before`
/// are made and initialised first, in that order, and destroyed last.
template <class FInstance, class FBetween>
SRegisteredSystemRun RunRegisteredSystem(const char* name, FInstance&& instance, FBetween&& between,
                                         std::initializer_list<const char*> made_before = {})
{
    SRegisteredSystemRun run;
    CGameSystemManager manager;
    manager.RegisterCoreGameSystems();
    manager.RegisterGameSystems();
    auto find_creator = [&](const char* wanted) -> Base::IAppSystemCreator* {
        for (const SGameSystemCreatorEntry& entry : manager.GetCreators())
            if (std::string(entry.m_Name) == wanted)
                return entry.m_Creator;
        return nullptr;
    };
    SAppSystemInitParams params;
    std::vector<std::pair<Base::IAppSystemCreator*, Base::IAppSystem*>> earlier;
    for (const char* before : made_before)
        if (Base::IAppSystemCreator* creator = find_creator(before))
            if (Base::IAppSystem* system = creator->Create())
            {
                system->Init(&params);
                earlier.emplace_back(creator, system);
            }
    Base::IAppSystemCreator* creator = find_creator(name);
    run.m_CreatorFound = creator != nullptr;
    Base::IAppSystem* system = creator ? creator->Create() : nullptr;
    run.m_Created = system != nullptr;
    if (system)
    {
        run.m_Name = system->GetName();
        run.m_InstanceWhileAlive = instance() == system;
        run.m_Init = system->Init(&params);
        system->SetHasBeenInitialized(true);
        run.m_PostInit = system->PostInit();
        between(system);
        system->PreShutdown();
        system->Shutdown();
        system->SetHasBeenInitialized(false);
        creator->Destroy(system);
        run.m_InstanceClearedAfter = instance() == nullptr;
    }
    for (auto it = earlier.rbegin(); it != earlier.rend(); ++it)
    {
        it->second->Shutdown();
        it->first->Destroy(it->second);
    }
    return run;
}

template <class FInstance>
SRegisteredSystemRun RunRegisteredSystem(const char* name, FInstance&& instance)
{
    return RunRegisteredSystem(name, instance, [](Base::IAppSystem*) {});
}
