// The offline host, its one local player and the always-ready account.
#include "game/online/networkmanager.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "game/character/charactermanager.h"
#include "game/network/networksessionclock.h"

CBaseNetworkManager::CBaseNetworkManager() = default;

CBaseNetworkManager::~CBaseNetworkManager() = default;

bool CBaseNetworkManager::Init(const Base::SAppSystemStartup*)
{
    m_Players.clear();
    SNetworkPlayer local;
    local.m_IsLocal = true;
    m_Players.push_back(local);
    m_SessionClock = std::make_unique<CNetworkSessionClock>();
    m_SessionClock->Start();
    return true;
}

void CBaseNetworkManager::Shutdown()
{
    m_Players.clear();
    m_SessionClock.reset();
}

void CBaseNetworkManager::UpdatePreGame(f32 dt)
{
    if (m_SessionClock)
        m_SessionClock->Update(dt);
}

void CBaseNetworkManager::UpdatePostSim(f32)
{
}

void CBaseNetworkManager::SyncPostSimThread()
{
}

bool CBaseNetworkManager::SpawnLocalPlayer(const CMatrix4f& start)
{
    if (m_Players.empty() || !CCharacterManager::Instance)
        return false;
    CCharacter* character = CCharacterManager::Instance->SpawnLocalPlayerCharacter(start);
    m_Players[0].m_Character = character;
    return character != nullptr;
}

const SNetworkPlayer* CBaseNetworkManager::GetLocalPlayer() const
{
    return m_Players.empty() ? nullptr : &m_Players[0];
}

void CBaseNetworkManager::GetNetworkStatistics(SNetworkStatistics* out) const
{
    if (out)
        *out = SNetworkStatistics();
}

void OnlineRegisterSystems()
{
    GameSystemSetCreatorFactory("COnlinePlatformSystemBase", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<COnlinePlatformSystemBase>(name);
    });
    GameSystemSetCreatorFactory("CBaseNetworkManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CBaseNetworkManager>(name);
    });
}
