// Stands in for network sessions and online services until they exist: an offline host with one local
// player, whose character is spawned at the start transform, and an account that is always ready.
#pragma once

#include <vector>

#include "components/appsystem/appsystem.h"
#include "engine/math/matrix.h"
#include "libs/corelibs/base/types.h"

class CCharacter;

/// The local account: logged on and ready, no platform behind it.
class CAccountManager
{
public:
    bool IsLoggedOn() const { return true; }
    bool IsAccountReady() const { return true; }
    /// The local user's platform id: 1, the one offline user.
    u64 GetUserId() const { return 1; }
};

/// The online platform system: owns the account.
class COnlinePlatformSystemBase : public Base::IAppSystem, public Base::CSingle<COnlinePlatformSystemBase>
{
public:
    const char* GetName() const override { return "COnlinePlatformSystemBase"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
    CAccountManager& GetAccountManager() { return m_Account; }

private:
    CAccountManager m_Account;
};

/// A player in the session.
struct SNetworkPlayer
{
    u8 m_PeerIndex = 0;
    bool m_IsLocal = false;
    CCharacter* m_Character = nullptr; ///< owned by the character manager; null until spawned
};

struct SNetworkStatistics
{
    u8 m_Connections = 0;
    u32 m_BytesSent = 0;
    u32 m_BytesReceived = 0;
    u32 m_PeakBytesSent = 0;
    u32 m_PeakBytesReceived = 0;
    f32 m_PacketLossPercent = 0.0f;
};

/// The network manager: no network game, so the local peer hosts and is offline.
class CBaseNetworkManager : public Base::IAppSystem, public Base::CSingle<CBaseNetworkManager>
{
public:
    const char* GetName() const override { return "CBaseNetworkManager"; }
    /// Adds the one local player (without a character yet).
    bool Init(const Base::SAppSystemStartup* params) override;
    void Shutdown() override { m_Players.clear(); }

    bool IsHost() const { return true; }
    bool IsOffline() const { return true; }
    /// Spawns the local player's character at `start` through the character manager; false when the
    /// manager is missing or could not spawn it.
    bool SpawnLocalPlayer(const CMatrix4f& start);
    const std::vector<SNetworkPlayer>& GetPlayers() const { return m_Players; }
    /// The local player, or null before Init.
    const SNetworkPlayer* GetLocalPlayer() const;
    /// All zero: nothing is sent.
    void GetNetworkStatistics(SNetworkStatistics* out) const;

private:
    std::vector<SNetworkPlayer> m_Players;
};

/// Puts the stand-ins' creators in for "COnlinePlatformSystemBase" and "CBaseNetworkManager".
void OnlineRegisterSystems();
