// The console interfaces base code reaches: Base::IConsole (variables and commands by name) and
// Base::IConsoleCommand, with the process-wide console instance and the registration helpers.
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/types.h"

namespace Base
{
/// One run of a command: its arguments, the result text it answers with, and the word still being
/// typed (cleared when the command finishes).
struct SConsoleExecution
{
    std::vector<std::string> m_Arguments;
    std::string m_Result;
    std::string m_PendingWord;
};

/// A console command. The console owns registered commands and deletes them.
class IConsoleCommand
{
public:
    virtual ~IConsoleCommand() {}
    /// The name the command is typed as.
    virtual const char* GetName() const = 0;
    /// Runs the command with its arguments and writes its answer to `result`.
    virtual void Execute(const std::vector<std::string>& arguments, std::string& result) = 0;
    /// One step of a running command; true when it has finished. The default runs Execute once with
    /// the execution's arguments and result, clears the pending word and is finished.
    virtual bool ExecuteUpdate(SConsoleExecution& execution);
    /// Called by the console once per frame while the command is registered; does nothing by default.
    virtual void Update() {}
    /// Writes the command's help to `help`; a command without help leaves it untouched.
    virtual void GetHelp(std::string& help) const = 0;
    /// The kind of console entry this command is (its number is the console's to interpret).
    virtual u32 GetCommandType() const = 0;
    /// The text the debug menu shows as the command's value.
    virtual std::string GetDefaultValue() const = 0;
    /// Debug-menu step up; does nothing by default.
    virtual void Increase() {}
    /// Debug-menu step down; does nothing by default.
    virtual void Decrease() {}
    /// True once after the command's value changed; false by default.
    virtual bool ConsumeChanged() { return false; }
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
};

/// The console: variables live at their owners' addresses and are registered by name, with help text
/// and a "|"-separated debug-menu path; numeric variables also take a step, a minimum and a maximum.
/// Every registration answers false when the name is taken or an argument is null.
class IConsole
{
public:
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
};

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
