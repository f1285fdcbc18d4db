// A session of network connections over one loopback hub for the tests: a host and clients, each
// with its peer records filled as the join handshake would fill them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/network/loopbacktransport.h"
#include "game/network/networkconnection.h"
#include "game/network/tests/networktestclock.h"

class CTestNetworkSession
{
public:
    /// A host (peer 0) and `clients` clients (peers 1, 2, ...): each client connects to the host and
    /// to the clients before it, so every peer reaches every other one.
    explicit CTestNetworkSession(u32 clients, u32 seed = 1) : m_Hub(seed)
    {
        for (u32 i = 0; i <= clients; ++i)
        {
            m_Transports.push_back(std::make_unique<CLoopbackTransport>(&m_Hub));
            m_Connections.push_back(std::make_unique<CNetworkConnection>(m_Transports.back().get()));
        }
        EXPECT_TRUE(m_Connections[0]->Start(0));
        for (u32 i = 1; i <= clients; ++i)
        {
            EXPECT_TRUE(m_Connections[i]->Connect(Address(0)));
            m_Connections[i]->SetLocalPeerIndex(u8(i));
            m_Connections[i]->SetHostPeerIndex(0);
            for (u32 j = 1; j < i; ++j)
                EXPECT_TRUE(m_Transports[i]->Connect(Address(j)));
        }
        Pump(2);
        Drain();
        // Every peer knows every other one, as after the join handshake.
        for (u32 i = 0; i <= clients; ++i)
            for (u32 j = 0; j <= clients; ++j)
                if (i != j)
                    m_Connections[i]->OpenPeerSlot(u8(j), Address(j), m_Transports[j]->GetGUID());
    }

    SNetworkAddress Address(u32 peer) const { return m_Transports[peer]->GetLocalAddress(); }
    CNetworkConnection& Connection(u32 peer) { return *m_Connections[peer]; }
    CLoopbackTransport& Transport(u32 peer) { return *m_Transports[peer]; }
    CLoopbackHub& Hub() { return m_Hub; }
    CTestNetworkClock& Clock() { return m_Clock; }

    /// Runs `rounds` updates of every transport, 10 ms apart.
    void Pump(u32 rounds)
    {
        for (u32 r = 0; r < rounds; ++r)
        {
            m_Clock.Advance(10);
            for (auto& transport : m_Transports)
                transport->Update();
        }
    }

    /// Throws away every packet waiting at every connection.
    void Drain()
    {
        for (auto& connection : m_Connections)
        {
            CNetworkBitStream record;
            while (connection->Receive(&record, nullptr))
            {
            }
        }
    }

private:
    CTestNetworkClock m_Clock{1000};
    CLoopbackHub m_Hub;
    std::vector<std::unique_ptr<CLoopbackTransport>> m_Transports;
    std::vector<std::unique_ptr<CNetworkConnection>> m_Connections;
};
