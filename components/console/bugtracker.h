// Console commands of the bug-tracker client ("ZUZ"): query bugs by user, show all open issues,
// teleport to a bug and hide the bugs. The tracker's web service is reached through IBugTracker.
#pragma once

#include <string>

#include "libs/corelibs/base/types.h"

/// The tracker client the commands drive.
class IBugTracker
{
public:
    virtual ~IBugTracker() {}
    /// Loads the bugs of a user (with an optional password and filter); sets the show flag; the
    /// result text reports what happened.
    virtual std::string QueryBugs(const std::string& user, const std::string& password,
                                  const std::string& filter) = 0;
    /// Moves the player to a loaded bug with that number; false when there is none.
    virtual bool TeleportToBug(i32 number) = 0;
    virtual void SetShowBugs(bool show) = 0;
};

/// The client of a program without the tracker service: every query fails with its text.
class CUnavailableBugTracker final : public IBugTracker
{
public:
    std::string QueryBugs(const std::string& user, const std::string& password, const std::string& filter) override;
    bool TeleportToBug(i32 number) override;
    void SetShowBugs(bool show) override { m_Show = show; }
    bool m_Show = false;
};

/// Settings of the commands.
struct SBugTrackerSettings
{
    /// Account the "bugsshow_allopen" query runs under.
    std::string m_AllOpenAccount = "soap_user";
};

/// Registers the six commands with the console the first time it is called, and never again; the
/// tracker and settings must outlive the console's use of the commands.
void BugTrackerUpdate(IBugTracker* tracker, const SBugTrackerSettings& settings);
/// Lets the next BugTrackerUpdate register again (after the console was replaced).
void BugTrackerResetRegistration();
/// The decimal number at the start of the text (blanks, optional sign, digits); false when there is
/// none or it is outside the signed 32-bit range.
bool BugTrackerParseNumber(const std::string& text, i32* number);
