// The session clock: the host counts milliseconds since its session started and broadcasts the count
// once a second; clients turn each count into the local start time, corrected by half the round trip.
#pragma once

#include "game/network/networkbitstream.h"
#include "libs/corelibs/base/types.h"

/// Message id of the time-sync message: {u8 id, u32 session time in ms}.
constexpr u8 E_NMI_NETWORK_TIME_SYNC = 167;

/// Days, hours, minutes, seconds and milliseconds of a millisecond count.
struct SSplitMilliseconds
{
    u8 m_Days = 0;
    u8 m_Hours = 0;
    u8 m_Minutes = 0;
    u8 m_Seconds = 0;
    u16 m_Milliseconds = 0;
};

/// Splits a count of milliseconds into days, hours, minutes, seconds and milliseconds.
SSplitMilliseconds SplitMilliseconds(u32 milliseconds);

/// Half the round trip to the host of the current session: the host record's newest answered ping,
/// halved; 0 without a session, a host record or an answered ping.
u32 GetHalfRoundTripToHost();

class CNetworkSessionClock
{
public:
    /// Publishes itself as the process-wide instance; the accumulator starts at 0.
    CNetworkSessionClock();
    /// Clears the process-wide instance.
    ~CNetworkSessionClock();
    CNetworkSessionClock(const CNetworkSessionClock&) = delete;
    CNetworkSessionClock& operator=(const CNetworkSessionClock&) = delete;

    /// The process-wide instance, or null.
    static CNetworkSessionClock* GetInstance();

    /// Starts the session time now (the host's start); the accumulator returns to 0.
    void Start();
    /// Refreshes the session time; on the host (or without a session) sends the start time once the
    /// accumulated frame time reaches a second.
    void Update(f32 frame_seconds);
    /// Sends the time-sync message to every peer of the session; nothing without a session.
    void SendStartTime();

    /// Takes the session time of a handshake: the start time becomes now - session time - half the
    /// round trip to the host. False when the record holds fewer than 4 bytes (nothing read).
    bool ReadHandshakeTime(CNetworkBitStream* record);
    /// True when the record is the time-sync message. It resets the start time only when it comes from
    /// the session's host and carries the full session time; otherwise it is ignored. A record that is
    /// not the time-sync message, and an ignored one, keep their read offset.
    bool HandleTimeMessage(CNetworkBitStream* record);
    /// Writes the 4-byte session time (the handshake's stamp).
    void WriteStamp(CNetworkBitStream* record) const;

    u64 GetStartTime() const { return m_StartTime; }
    u32 GetSessionTime() const { return m_SessionTime; }
    f32 GetAccumulator() const { return m_Accumulator; }

private:
    void SetStartFromSessionTime(u32 session_time);

    u64 m_StartTime = 0;     // local time at which the session time was 0; 0 = not started
    u32 m_SessionTime = 0;
    f32 m_Accumulator = 0.0f;
};
