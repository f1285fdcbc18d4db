// Stands in for network sessions and online services until they exist: an offline host with one local
// player, whose character is spawned at the start transform, and an account that is always ready.
#pragma once

#include <memory>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "engine/math/matrix.h"
#include "libs/corelibs/base/types.h"

class CCharacter;
class CNetworkSessionClock;
class CNetworkStatistics;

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
    CBaseNetworkManager();
    ~CBaseNetworkManager() override;
    const char* GetName() const override { return "CBaseNetworkManager"; }
    /// Adds the one local player (without a character yet) and sets up the message layer: the session
    /// clock is made and, as the offline host's session is committed at once, started.
    bool Init(const Base::SAppSystemStartup* params) override;
    /// Drops the players and the session clock.
    void Shutdown() override;

    /// Once per simulation step before the game: steps the session clock while the session is active.
    void UpdatePreGame(f32 dt);
    /// Starts the post-simulation job; offline it has nothing to send, so it is done at once.
    void UpdatePostSim(f32 dt);
    /// Waits for the post-simulation job started by UpdatePostSim (returns at once offline).
    void SyncPostSimThread();
    /// The session clock, or null before Init and after Shutdown.
    CNetworkSessionClock* GetSessionClock() const { return m_SessionClock.get(); }
    /// The traffic statistics (made by Init, its window driven once a frame by UpdatePreGame), or null.
    CNetworkStatistics* GetStatistics() const { return m_Statistics.get(); }

    bool IsHost() const { return true; }
    bool IsOffline() const { return true; }
    /// Spawns the local player's character at `start` through the character manager; false when the
    /// manager is missing or could not spawn it.
    bool SpawnLocalPlayer(const CMatrix4f& start);
    const std::vector<SNetworkPlayer>& GetPlayers() const { return m_Players; }
    /// The local player, or null before Init.
    const SNetworkPlayer* GetLocalPlayer() const;
    /// The last second's bytes sent and received over all message types (all zero offline).
    void GetNetworkStatistics(SNetworkStatistics* out) const;

private:
    std::vector<SNetworkPlayer> m_Players;
    std::unique_ptr<CNetworkSessionClock> m_SessionClock;
    std::unique_ptr<CNetworkStatistics> m_Statistics;
};

/// Puts the stand-ins' creators in for "COnlinePlatformSystemBase" and "CBaseNetworkManager".
void OnlineRegisterSystems();
