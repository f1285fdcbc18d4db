// The physics system's error object for the kit: it swallows every kit message (counting them per id so
// that checks can see them), and the fixed lists of message ids the physics system disables.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "libs/corelibs/base/types.h"

/// Installed as the kit's error object while the physics system lives: kit asserts, warnings and errors
/// neither stop the program nor reach the log.
class CBaseAssertHKError
{
public:
    /// `report` gets texts handed to ShowMessage (HavokReportToLog in the program).
    explicit CBaseAssertHKError(void (*report)(const char* text));

    /// Does nothing visible and answers 0 (never a break); the message is counted under its id.
    i32 Message(i32 kind, u32 id, const char* text, const char* file, i32 line);
    /// Enables or disables a message id in the kit (a disabled id never reaches Message).
    void SetEnabled(u32 id, bool enabled);
    bool IsEnabled(u32 id) const;
    /// Hands a finished text to the report function.
    void ShowMessage(const char* text) const;

    /// How many messages of the id reached this object, and the text of the last one ("" for none).
    u32 GetMessageCount(u32 id) const;
    std::string GetLastText(u32 id) const;
    u32 GetTotalMessageCount() const;

private:
    struct SCount
    {
        u32 m_Count = 0;
        std::string m_LastText;
    };
    void (*m_Report)(const char* text);
    mutable std::mutex m_Lock;
    std::unordered_map<u32, SCount> m_Counts;
    u32 m_Total = 0;
};

/// Makes `error` the kit's error object (null: none, kit texts go to the report function again).
void ReplaceHavokErrorInstance(CBaseAssertHKError* error);

/// The message ids the physics system disables while it is built, in three groups.
extern const u32 g_PhysicsSilencedMessagesGroup1[13];
extern const u32 g_PhysicsSilencedMessagesGroup2[16];
extern const u32 g_PhysicsSilencedMessagesGroup3[3];
/// Disables every id of a group on the error object.
void PhysicsSilenceMessages(CBaseAssertHKError* error, const u32* ids, u32 count);
