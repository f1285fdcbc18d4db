// The performance log: an XML snapshot of what the running game holds (general information, live game
// objects by class, a memory overview, graphics memory per resource type), written on request by the
// "mem.dump" console commands and the debug menu.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "components/base/iconsole.h"
#include "libs/corelibs/base/types.h"

/// The file name of a dump: "<folder>memory_dumps/<name>_MMDD_HHMM.xml", the name cut to 28 characters
/// and the whole path to 255.
std::string PerformanceLogMakePath(const std::string& folder, const std::string& dump_name, const struct tm& local_time);
/// The dump name of a console argument: every character that is not an ASCII letter, digit or '-' is
/// replaced, '/' by '\\' and any other by '_'.
std::string PerformanceLogSanitizeName(const std::string& name);
/// The whole log text.
std::string PerformanceLogBuild();
/// Writes the log for `dump_name` below `folder` (which ends in a separator) at the local time; creates
/// the folder and its "memory_dumps" folder when missing. False, after an error line, when the file
/// cannot be opened.
bool WritePerformanceLogTo(const std::string& folder, const std::string& dump_name);
/// WritePerformanceLogTo the debug output folder (asserted to exist).
bool WritePerformanceLog(const std::string& dump_name);

/// "mem.dump" [name]: writes the performance log ("Dump" without a name).
class CDumpMemoryUse : public Base::IConsoleCommand
{
public:
    /// Registers itself with the console (a taken name is kept by its first owner).
    CDumpMemoryUse();
    ~CDumpMemoryUse() override;
    CDumpMemoryUse(const CDumpMemoryUse&) = delete;
    CDumpMemoryUse& operator=(const CDumpMemoryUse&) = delete;

    const char* GetName() const override { return m_Name; }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override;
    void GetHelp(std::string& help) const override { help = "Dump memory use"; }
    u32 GetCommandType() const override { return m_Type; }
    std::string GetDefaultValue() const override { return std::string(); }

protected:
    /// Registers the command under its own name and kind.
    CDumpMemoryUse(const char* name, u32 type);

    const char* m_Name;
    u32 m_Type;
    bool m_Registered = false;
};

/// "mem.dump.menu": the same as a simple command, with the debug-menu item
/// "Dev|Performance|Memory|Dump report" that runs it.
class CDumpMemoryUseDebugMenu : public CDumpMemoryUse
{
public:
    CDumpMemoryUseDebugMenu();
    ~CDumpMemoryUseDebugMenu() override;

private:
    bool m_MenuRegistered = false;
};
