// A settable real-time clock for the network tests: installed for the fixture's lifetime.
#pragma once

#include "game/network/networkclock.h"

class CTestNetworkClock
{
public:
    explicit CTestNetworkClock(u64 now_ms = 1) : m_Now(now_ms) { NetworkClockSetSource(&Read, this); }
    ~CTestNetworkClock() { NetworkClockSetSource(nullptr, nullptr); }
    CTestNetworkClock(const CTestNetworkClock&) = delete;
    CTestNetworkClock& operator=(const CTestNetworkClock&) = delete;

    void Set(u64 now_ms) { m_Now = now_ms; }
    void Advance(u64 ms) { m_Now += ms; }
    u64 Now() const { return m_Now; }

private:
    static u64 Read(void* user) { return static_cast<CTestNetworkClock*>(user)->m_Now; }
    u64 m_Now;
};
