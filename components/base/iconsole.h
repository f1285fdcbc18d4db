// The console interfaces base code reaches: Base::IConsole (variables and commands by name) and
// Base::IConsoleCommand, with the process-wide console instance and the registration helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

namespace Base
{
/// One run of a command: its step counter (0 when the run starts), its arguments, the result text
/// it answers with, its status code (0 success, -1 failure) and the word still being typed.
struct SConsoleExecution
{
    std::vector<std::string> m_Arguments;
    std::string m_Result;
    std::string m_PendingWord;
    i64 m_Step = 0;
    i32 m_Status = 0;
};

/// A console command or variable.
class IConsoleCommand
{
public:
    /// Kinds of console entries, as GetCommandType reports them.
    enum ECommandType : u32
    {
        CT_Bool = 0,
        CT_Int = 1,
        CT_Float = 2,
        CT_Command = 3,
        CT_UShort = 4,
        CT_UChar = 5,
        CT_String = 6,
        CT_Simple = 7,
        CT_ExecuteUpdate = 8,
    };

    virtual ~IConsoleCommand() {}
    /// The name the command is typed as.
    virtual const char* GetName() const = 0;
    /// Runs the command with its arguments and writes its answer to `result`.
    virtual void Execute(const std::vector<std::string>& arguments, std::string& result) = 0;
    /// One step of a running command; true when it has finished. The default runs Execute once with
    /// the execution's arguments and result, clears the pending word and is finished.
    virtual bool ExecuteUpdate(SConsoleExecution& execution);
    /// Appends the completions of a partly typed argument; none by default.
    virtual void AutoCompleteArgument(const std::string& /*partial*/, std::vector<std::string>& /*candidates*/) {}
    /// Called by the console once per frame while the command is registered; does nothing by default.
    virtual void Update() {}
    /// Writes the command's help to `help`; a command without help leaves it untouched.
    virtual void GetHelp(std::string& help) const = 0;
    /// The kind of console entry this command is (ECommandType).
    virtual u32 GetCommandType() const = 0;
    /// The text the debug menu shows as the command's value.
    virtual std::string GetDefaultValue() const = 0;
    /// The "|"-separated debug-menu path; empty when the entry is not in the menu.
    virtual const std::string& GetDebugMenuPath() const;
    /// Debug-menu step up by `factor` steps; does nothing by default.
    virtual void Increase(f32 /*factor*/ = 1.0f) {}
    /// Debug-menu step down by `factor` steps; does nothing by default.
    virtual void Decrease(f32 /*factor*/ = 1.0f) {}
    /// True once after the command's value changed; false by default.
    virtual bool ConsumeChanged() { return false; }
    /// Index of an argument that is secret (a password): the console never shows, logs or keeps it
    /// in its history. -1 (the default) when there is none.
    virtual i32 GetSecretArgumentIndex() const { return -1; }

    u32 GetType() const { return GetCommandType(); }
};

/// Kinds of registered variables.
enum EConsoleVariableType : u32
{
    E_CONSOLE_VARIABLE_BOOL = 0,
    E_CONSOLE_VARIABLE_FLOAT = 1,
    E_CONSOLE_VARIABLE_UINT8 = 2,
    E_CONSOLE_VARIABLE_UINT16 = 3,
    E_CONSOLE_VARIABLE_UINT32 = 4,
    E_CONSOLE_VARIABLE_INT32 = 5,
    E_CONSOLE_VARIABLE_STRING = 6,
};

/// Callback of a simple command: the command, its arguments and its answer.
typedef void (*ConsoleSimpleCallback)(IConsoleCommand* command, const std::vector<std::string>& arguments,
                                      std::string& output);

/// The console: variables live at their owners' addresses and are registered by name, with help text
/// and a "|"-separated debug-menu path; numeric variables also take a step, a minimum and a maximum.
/// Every registration answers false when the name is taken or an argument is null.
class IConsole
{
public:
    /// A token that code holds (through a shared pointer) while it loads; script waits do not end
    /// while any token is alive.
    struct SLoadingLock
    {
        SLoadingLock();
        ~SLoadingLock();
        SLoadingLock(const SLoadingLock&) = delete;
        SLoadingLock& operator=(const SLoadingLock&) = delete;
        /// Number of live tokens.
        static u32 GetLiveCount();
    };

    virtual ~IConsole() {}
    virtual bool RegisterBool(bool* variable, const char* name, const char* help, const char* menu_path) = 0;
    virtual bool RegisterFloat(f32* variable, const char* name, const char* help, const char* menu_path, f32 step,
                               f32 minimum, f32 maximum) = 0;
    virtual bool RegisterUInt8(u8* variable, const char* name, const char* help, const char* menu_path, u8 step,
                               u8 minimum, u8 maximum) = 0;
    virtual bool RegisterUInt16(u16* variable, const char* name, const char* help, const char* menu_path, u16 step,
                                u16 minimum, u16 maximum) = 0;
    virtual bool RegisterUInt32(u32* variable, const char* name, const char* help, const char* menu_path, u32 step,
                                u32 minimum, u32 maximum) = 0;
    virtual bool RegisterInt(i32* variable, const char* name, const char* help, const char* menu_path, i32 step,
                             i32 minimum, i32 maximum) = 0;
    /// Removes the variable registered at this address; false when there is none.
    virtual bool UnregisterVariable(const void* variable) = 0;
    /// Takes ownership of a command made with operator new: it is added unless its name is taken, in
    /// which case it is deleted and the answer is false.
    virtual bool RegisterCommand(IConsoleCommand* command) = 0;

    // Plain form: the name may be a menu path ("Dev|Graphics|Fog"): "|" becomes "." and a blank "_";
    // the path is kept as the debug-menu path when add_to_menu is set. Full range of the type.
    virtual bool RegisterVariable(bool* value, const std::string& name, const std::string& help,
                                  bool add_to_menu) = 0;
    virtual bool RegisterVariable(u8* value, const std::string& name, const std::string& help, u8 step,
                                  bool add_to_menu) = 0;
    virtual bool RegisterVariable(u16* value, const std::string& name, const std::string& help, u16 step,
                                  bool add_to_menu) = 0;
    virtual bool RegisterVariable(u32* value, const std::string& name, const std::string& help, u32 step,
                                  bool add_to_menu) = 0;
    virtual bool RegisterVariable(i32* value, const std::string& name, const std::string& help, i32 step,
                                  bool add_to_menu) = 0;
    virtual bool RegisterVariable(f32* value, const std::string& name, const std::string& help, f32 step,
                                  bool add_to_menu) = 0;
    virtual bool RegisterVariable(std::string* value, const std::string& name, const std::string& help,
                                  bool add_to_menu) = 0;
    // Ranged form: a dotted name used unchanged (no blank, no newline), an optional menu path, and a
    // range the value is clamped into at once.
    virtual bool RegisterRangedVariable(bool* value, const char* name, const char* help, const char* menu_path) = 0;
    virtual bool RegisterRangedVariable(u8* value, const char* name, const char* help, const char* menu_path,
                                        u8 step, u8 minimum, u8 maximum) = 0;
    virtual bool RegisterRangedVariable(u16* value, const char* name, const char* help, const char* menu_path,
                                        u16 step, u16 minimum, u16 maximum) = 0;
    virtual bool RegisterRangedVariable(u32* value, const char* name, const char* help, const char* menu_path,
                                        u32 step, u32 minimum, u32 maximum) = 0;
    virtual bool RegisterRangedVariable(i32* value, const char* name, const char* help, const char* menu_path,
                                        i32 step, i32 minimum, i32 maximum) = 0;
    virtual bool RegisterRangedVariable(f32* value, const char* name, const char* help, const char* menu_path,
                                        f32 step, f32 minimum, f32 maximum) = 0;
    /// Removes and deletes the variable of that name (menu-style names are converted); false when none.
    virtual bool UnregisterVariable(const std::string& name) = 0;
    /// Adds a command that its caller keeps owning (it must be unregistered before it goes); false,
    /// and nothing changes, when the name is taken.
    virtual bool RegisterCommandUnowned(IConsoleCommand* command) = 0;
    /// Takes every entry equal to the pointer off the command list; an owned command is deleted.
    virtual void UnregisterCommand(IConsoleCommand* command) = 0;
    /// Registers a function as a command of kind CT_Simple, owned by the console.
    virtual bool RegisterSimpleCommand(ConsoleSimpleCallback callback, const std::string& name,
                                       const std::string& help) = 0;
    /// The first registered command or variable of exactly that name, or null.
    virtual IConsoleCommand* FindCommand(const char* name) const = 0;
    /// The changed mark of the named entry, cleared; false when there is none.
    virtual bool ConsumeVariableChanged(const std::string& name) = 0;

    // The console proper; the plain registry has no overlay and no scripts.
    virtual bool IsEnabled() const { return false; }
    virtual void SetEnabled(bool /*enabled*/) {}
    /// Adds the text to the console's output, one line per line break; dropped while closed.
    virtual void Print(const std::string& /*text*/) {}
    /// Appends a command line to the pending queue (any thread); true.
    virtual bool QueueCommand(const char* /*line*/) { return false; }
    /// Reads a script file into the pending queue; true when it was read.
    virtual bool ReadButtfile(const std::string& /*name*/) { return false; }
};

/// Console name of a menu-style name: "|" becomes "." and a blank "_".
std::string ConsoleNameFromPath(const std::string& path);

/// The process-wide console, or null before one is installed.
IConsole* GetConsole();
/// Installs the process-wide console (null removes it); the caller keeps ownership.
void SetConsole(IConsole* console);
} // namespace Base

// Registration helpers: forward to the process-wide console; false when there is none.
bool RegisterConsoleBool(bool* variable, const char* name, const char* help, const char* menu_path);
bool RegisterConsoleFloat(f32* variable, const char* name, const char* help, const char* menu_path, f32 step,
                          f32 minimum, f32 maximum);
bool RegisterConsoleUInt8(u8* variable, const char* name, const char* help, const char* menu_path, u8 step,
                          u8 minimum, u8 maximum);
bool RegisterConsoleUInt16(u16* variable, const char* name, const char* help, const char* menu_path, u16 step,
                           u16 minimum, u16 maximum);
bool RegisterConsoleUInt32(u32* variable, const char* name, const char* help, const char* menu_path, u32 step,
                           u32 minimum, u32 maximum);
bool RegisterConsoleInt(i32* variable, const char* name, const char* help, const char* menu_path, i32 step,
                        i32 minimum, i32 maximum);
bool UnregisterConsoleVariable(const void* variable);
