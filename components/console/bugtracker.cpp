// The bug-tracker console commands.
#include "components/console/bugtracker.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <climits>

#include "components/console/console.h"

namespace
{
IBugTracker* s_Tracker = nullptr;
const SBugTrackerSettings* s_Settings = nullptr;
bool s_Registered = false;

void Say(const std::string& text)
{
    if (CConsole::Instance)
        CConsole::Instance->Print(text);
}

/// The name of the user running the program.
std::string CurrentUserName()
{
    if (const passwd* entry = getpwuid(geteuid()))
        if (entry->pw_name)
            return entry->pw_name;
    return std::string();
}

void BugsMine()
{
    Say(s_Tracker->QueryBugs(CurrentUserName(), "", ""));
}

std::string BugsShow(const std::string& user)
{
    return s_Tracker->QueryBugs(user, "", "");
}

void BugsShowAllOpen()
{
    Say(s_Tracker->QueryBugs(s_Settings->m_AllOpenAccount, "", "All Open Issues"));
}

std::string BugsShowCustomPassword(const std::string& user, const std::string& password)
{
    return s_Tracker->QueryBugs(user, password, "");
}

std::string BugsTeleport(const std::string& text)
{
    i32 number = 0;
    if (!BugTrackerParseNumber(text, &number))
        return "FAIL Bug number must be a decimal number";
    return s_Tracker->TeleportToBug(number) ? "SUCCESS!" : "FAIL Bug must be open and have x,y,z fields set in ZUZ";
}

void BugsHide()
{
    s_Tracker->SetShowBugs(false);
}
} // namespace

std::string CUnavailableBugTracker::QueryBugs(const std::string& /*user*/, const std::string& /*password*/,
                                              const std::string& /*filter*/)
{
    m_Show = true;
    return "FAIL Could not reach ZUZ: the bug tracker service is not available";
}

bool CUnavailableBugTracker::TeleportToBug(i32 /*number*/)
{
    return false;
}

bool BugTrackerParseNumber(const std::string& text, i32* number)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return false;
    i64 value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    {
        value = value * 10 + (text[i] - '0');
        if (value > i64(INT_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    *number = i32(value);
    return true;
}

void BugTrackerResetRegistration()
{
    s_Registered = false;
}

void BugTrackerUpdate(IBugTracker* tracker, const SBugTrackerSettings& settings)
{
    s_Tracker = tracker;
    s_Settings = &settings;
    if (s_Registered || !tracker || !CConsole::Instance)
        return;
    s_Registered = true;
    CConsole& console = *CConsole::Instance;
    console.RegisterCommand("bugsmine", "", BugsMine);
    console.RegisterCommand("bugsshow", "bugsshow <zuz username>", BugsShow);
    console.RegisterCommand("bugsshow_allopen", "", BugsShowAllOpen);
    // The password is the second argument: the console never shows, logs or keeps it.
    console.RegisterCommand("bugsshow_custompassword", "bugsshow_custompassword <zuz username> <zuz password>",
                            BugsShowCustomPassword, 1);
    console.RegisterCommand("bugsteleport", "bugsteleport <bugnumber>", BugsTeleport);
    console.RegisterCommand("bugshide", "Hide bugs", BugsHide);
}
