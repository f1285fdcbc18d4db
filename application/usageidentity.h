// Values set once at program start that usage reports and the benchmark automation read: the account
// name, the session id, the Steam id, and the benchmark-automation state.
#pragma once

#include "libs/corelibs/base/types.h"

/// The operating-system account name (up to 260 bytes); "" when it cannot be read.
extern char s_UserName[261];
/// This run's id: 36 lower-case hexadecimal characters 8-4-4-4-12 joined by "-" (all zero when no
/// random id could be made).
extern char s_SessionUuid[37];
/// The signed-in Steam account's 64-bit id; 0 without an account.
extern u64 s_UserSteamId;

/// Reads the account name into s_UserName and makes s_SessionUuid.
void UsageIdentityInit();

/// The benchmark-automation state. The automation kit does not exist on this platform, so the program
/// never runs in its mode and these calls do nothing; in its mode without an initialised kit they
/// print "ERROR: OA not initialized." to standard error.
class COpenAutomateImpl
{
public:
    static COpenAutomateImpl& Instance();
    void SetMode(bool open_automate) { m_Mode = open_automate; }
    bool IsMode() const { return m_Mode; }
    bool IsInitialized() const { return m_Initialized; }
    void BenchmarkStarted();
    void BenchmarkEnded();
    void FrameDisplayed(u32 frame);

private:
    bool Check() const;
    bool m_Mode = false;
    bool m_Initialized = false;
};
