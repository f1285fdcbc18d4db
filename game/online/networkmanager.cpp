// The offline host, its one local player and the always-ready account.
#include "game/online/networkmanager.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "game/character/charactermanager.h"
#include "game/network/networksessionclock.h"
#include "game/network/networkstatistics.h"
#include "libs/corelibs/base/lock.h"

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
    m_Statistics = std::make_unique<CNetworkStatistics>();
    return true;
}

void CBaseNetworkManager::Shutdown()
{
    m_Players.clear();
    m_SessionClock.reset();
    m_Statistics.reset();
}

void CBaseNetworkManager::UpdatePreGame(f32 dt)
{
    if (m_SessionClock)
        m_SessionClock->Update(dt);
    if (m_Statistics)
        m_Statistics->Update(dt);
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
    if (!out)
        return;
    *out = SNetworkStatistics();
    if (!m_Statistics)
        return;
    CScopedMutexLock lock(m_Statistics->GetLock());
    u64 sent = 0;
    u64 received = 0;
    THashTable<u32, SNetworkCategoryStats*, u32>& types = m_Statistics->GetMessageTypeTable();
    for (u64 it = types.GetFirst(); types.IsValid(it); it = types.GetNext(it))
    {
        const SNetworkCategoryStats* record = *types.GetValue(it);
        sent += record->m_SentLastSecond;
        received += record->m_ReceivedLastSecond;
    }
    out->m_BytesSent = u32(sent);
    out->m_BytesReceived = u32(received);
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
