// The start-up identity values and the benchmark-automation state.
#include "application/usageidentity.h"

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/uuid.h"

char s_UserName[261] = {};
char s_SessionUuid[37] = {};
u64 s_UserSteamId = 0;

void UsageIdentityInit()
{
    s_UserName[0] = '\0';
    char buffer[1024];
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name)
        SNPrintf(s_UserName, sizeof(s_UserName), "%s", found->pw_name);
    SUuid uuid;
    UuidCreate(&uuid);
    UuidToString(&uuid, s_SessionUuid);
    s_SessionUuid[UUID_STRING_LENGTH] = '\0';
}

COpenAutomateImpl& COpenAutomateImpl::Instance()
{
    static COpenAutomateImpl s_Instance;
    return s_Instance;
}

bool COpenAutomateImpl::Check() const
{
    if (!m_Mode)
        return false;
    if (!m_Initialized)
    {
        std::fprintf(stderr, "ERROR: %s\n", "OA not initialized.");
        return false;
    }
    return true;
}

void COpenAutomateImpl::BenchmarkStarted()
{
    Check();
}

void COpenAutomateImpl::BenchmarkEnded()
{
    Check();
}

void COpenAutomateImpl::FrameDisplayed(u32)
{
    Check();
}
