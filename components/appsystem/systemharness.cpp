// The frame harness of the application systems.
#include "components/appsystem/systemharness.h"

#include "components/appsystem/clock.h"
#include "components/events/event.h"
#include "components/events/tdfsubscription.h"
#include "libs/corelibs/base/assert.h"

CSystemHarness::~CSystemHarness()
{
    Shutdown();
}

void CSystemHarness::AddCreator(const char* name, Base::IAppSystemCreator* creator)
{
    m_Entries.push_back({name, creator, nullptr, false});
}

u32 CSystemHarness::CreateSystems()
{
    u32 created = 0;
    for (SEntry& entry : m_Entries)
    {
        if (entry.m_Created || !entry.m_Creator)
            continue;
        entry.m_Created = true;
        entry.m_System = entry.m_Creator->Create();
        if (entry.m_System)
            ++created;
    }
    return created;
}

bool CSystemHarness::InitializeSystems()
{
    bool ok = true;
    for (SEntry& entry : m_Entries)
    {
        Base::IAppSystem* core_system = entry.m_System;
        if (!core_system)
            continue;
        VD_ASSERT(!core_system->GetHasBeenInitialized());
        if (core_system->GetHasBeenInitialized())
            continue;
        ok &= core_system->Init(&m_Startup);
        core_system->SetHasBeenInitialized(true);
    }
    for (SEntry& entry : m_Entries)
        if (entry.m_System)
            ok &= entry.m_System->PostInit();
    return ok;
}

void CSystemHarness::Frame()
{
    if (Base::CClock::Instance)
        Base::CClock::Instance->Update();
    if (CEventSystem::Instance)
        CEventSystem::Instance->DispatchPostedEvents();
    if (NTDFSubscription::TDFSubscriptionService::Instance)
        NTDFSubscription::TDFSubscriptionService::Instance->DispatchNotifications();
}

void CSystemHarness::Shutdown()
{
    for (auto it = m_Entries.rbegin(); it != m_Entries.rend(); ++it)
        if (it->m_System && it->m_System->GetHasBeenInitialized())
        {
            it->m_System->PreShutdown();
            it->m_System->Shutdown();
            it->m_System->SetHasBeenInitialized(false);
        }
    for (auto it = m_Entries.rbegin(); it != m_Entries.rend(); ++it)
    {
        if (it->m_System)
            it->m_Creator->Destroy(it->m_System);
        delete it->m_Creator;
    }
    m_Entries.clear();
}
