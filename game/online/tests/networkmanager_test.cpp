// Tests of the offline host: one local player whose character spawns at the start transform.
#include <gtest/gtest.h>

#include "game/character/charactermanager.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/network/networkcomponent.h"
#include "game/network/networksessionclock.h"
#include "game/network/networkstatistics.h"
#include "game/online/networkmanager.h"

namespace
{
TEST(NetworkManager, OfflineHostWithOneLocalPlayerAndItsCharacter)
{
    CGameObjectFactory factory;
    CCharacterManager characters;
    CCharacterManager::Instance = &characters;
    {
        CBaseNetworkManager network;
        EXPECT_EQ(nullptr, network.GetLocalPlayer());
        ASSERT_TRUE(network.Init(nullptr));
        EXPECT_TRUE(network.IsHost());
        EXPECT_TRUE(network.IsOffline());
        ASSERT_EQ(1u, network.GetPlayers().size());
        ASSERT_NE(nullptr, network.GetLocalPlayer());
        EXPECT_TRUE(network.GetLocalPlayer()->m_IsLocal);
        EXPECT_EQ(nullptr, network.GetLocalPlayer()->m_Character);

        CMatrix4f start;
        start.SetTranslation(CVector3f(10, 0, 20));
        ASSERT_TRUE(network.SpawnLocalPlayer(start));
        CCharacter* character = network.GetLocalPlayer()->m_Character;
        ASSERT_NE(nullptr, character);
        EXPECT_EQ(characters.GetLocalPlayerCharacter(), character);
        EXPECT_EQ(CVector3f(10, 0, 20), character->GetPosition());

        SNetworkStatistics statistics;
        statistics.m_Connections = 5;
        network.GetNetworkStatistics(&statistics);
        EXPECT_EQ(0u, statistics.m_Connections);
        network.Shutdown();
        EXPECT_TRUE(network.GetPlayers().empty());
    }
    characters.Shutdown();
    CCharacterManager::Instance = nullptr;
}

TEST(NetworkManager, NoCharacterManagerNoSpawn)
{
    CBaseNetworkManager network;
    network.Init(nullptr);
    EXPECT_FALSE(network.SpawnLocalPlayer(CMatrix4f()));
}

TEST(OnlinePlatform, AccountIsAlwaysReady)
{
    COnlinePlatformSystemBase online;
    EXPECT_TRUE(online.GetAccountManager().IsLoggedOn());
    EXPECT_TRUE(online.GetAccountManager().IsAccountReady());
    EXPECT_NE(0u, online.GetAccountManager().GetUserId());
}
} // namespace

TEST(NetworkManager, TheSessionClockLivesWithTheMessageLayerAndCountsFromInit)
{
    CBaseNetworkManager network;
    EXPECT_EQ(nullptr, CNetworkSessionClock::GetInstance());
    ASSERT_TRUE(network.Init(nullptr));
    ASSERT_NE(nullptr, network.GetSessionClock());
    EXPECT_EQ(network.GetSessionClock(), CNetworkSessionClock::GetInstance());
    EXPECT_NE(0u, network.GetSessionClock()->GetStartTime()) << "the offline host's session starts at once";
    network.UpdatePreGame(0.4f);
    network.UpdatePreGame(0.4f);
    network.UpdatePreGame(0.4f);
    EXPECT_NEAR(network.GetSessionClock()->GetAccumulator(), 0.2f, 1e-5f) << "a time sync was due (no peers)";
    network.UpdatePostSim(0.4f);
    network.SyncPostSimThread();
    network.Shutdown();
    EXPECT_EQ(nullptr, CNetworkSessionClock::GetInstance());
}

TEST(NetworkManager, TheTrafficStatisticsLiveWithTheManagerAndReportTheLastSecond)
{
    CBaseNetworkManager network;
    EXPECT_EQ(nullptr, network.GetStatistics());
    ASSERT_TRUE(network.Init(nullptr));
    ASSERT_NE(nullptr, network.GetStatistics());
    const CBaseNetworkMessage message(3);
    network.GetStatistics()->OnMessageSent(&message, 100);
    network.GetStatistics()->OnMessageReceived(&message, 40);
    network.UpdatePreGame(1.0f / 30.0f);
    SNetworkStatistics statistics;
    network.GetNetworkStatistics(&statistics);
    EXPECT_EQ(100u, statistics.m_BytesSent);
    EXPECT_EQ(40u, statistics.m_BytesReceived);
    network.Shutdown();
    EXPECT_EQ(nullptr, network.GetStatistics());
}
