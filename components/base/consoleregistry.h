// The console's registry of commands and variables by name: the one Base::IConsole implementation
// that the game console extends with its overlay, scripts and built-in commands.
#pragma once

#include <string>
#include <vector>

#include "components/base/consolevariable.h"
#include "components/base/iconsole.h"

struct SConsoleContext;
/// The console library's context through which variables are published to remote tools; null when
/// the program runs without one (then nothing is published).
extern SConsoleContext* g_ConsoleContext;

namespace Base
{
/// Commands and variables share one name space and one list in registration order; the first
/// registration of a name wins.
class CConsoleRegistry : public IConsole
{
public:
    CConsoleRegistry();
    ~CConsoleRegistry() override;
    CConsoleRegistry(const CConsoleRegistry&) = delete;
    CConsoleRegistry& operator=(const CConsoleRegistry&) = delete;

    bool RegisterBool(bool* variable, const char* name, const char* help, const char* menu_path) override;
    bool RegisterFloat(f32* variable, const char* name, const char* help, const char* menu_path, f32 step,
                       f32 minimum, f32 maximum) override;
    bool RegisterUInt8(u8* variable, const char* name, const char* help, const char* menu_path, u8 step, u8 minimum,
                       u8 maximum) override;
    bool RegisterUInt16(u16* variable, const char* name, const char* help, const char* menu_path, u16 step,
                        u16 minimum, u16 maximum) override;
    bool RegisterUInt32(u32* variable, const char* name, const char* help, const char* menu_path, u32 step,
                        u32 minimum, u32 maximum) override;
    bool RegisterInt(i32* variable, const char* name, const char* help, const char* menu_path, i32 step, i32 minimum,
                     i32 maximum) override;
    bool UnregisterVariable(const void* variable) override;
    bool RegisterCommand(IConsoleCommand* command) override;

    bool RegisterVariable(bool* value, const std::string& name, const std::string& help, bool add_to_menu) override;
    bool RegisterVariable(u8* value, const std::string& name, const std::string& help, u8 step,
                          bool add_to_menu) override;
    bool RegisterVariable(u16* value, const std::string& name, const std::string& help, u16 step,
                          bool add_to_menu) override;
    bool RegisterVariable(u32* value, const std::string& name, const std::string& help, u32 step,
                          bool add_to_menu) override;
    bool RegisterVariable(i32* value, const std::string& name, const std::string& help, i32 step,
                          bool add_to_menu) override;
    bool RegisterVariable(f32* value, const std::string& name, const std::string& help, f32 step,
                          bool add_to_menu) override;
    bool RegisterVariable(std::string* value, const std::string& name, const std::string& help,
                          bool add_to_menu) override;
    bool RegisterRangedVariable(bool* value, const char* name, const char* help, const char* menu_path) override;
    bool RegisterRangedVariable(u8* value, const char* name, const char* help, const char* menu_path, u8 step,
                                u8 minimum, u8 maximum) override;
    bool RegisterRangedVariable(u16* value, const char* name, const char* help, const char* menu_path, u16 step,
                                u16 minimum, u16 maximum) override;
    bool RegisterRangedVariable(u32* value, const char* name, const char* help, const char* menu_path, u32 step,
                                u32 minimum, u32 maximum) override;
    bool RegisterRangedVariable(i32* value, const char* name, const char* help, const char* menu_path, i32 step,
                                i32 minimum, i32 maximum) override;
    bool RegisterRangedVariable(f32* value, const char* name, const char* help, const char* menu_path, f32 step,
                                f32 minimum, f32 maximum) override;
    bool UnregisterVariable(const std::string& name) override;
    bool RegisterCommandUnowned(IConsoleCommand* command) override;
    void UnregisterCommand(IConsoleCommand* command) override;
    bool RegisterSimpleCommand(ConsoleSimpleCallback callback, const std::string& name,
                               const std::string& help) override;
    IConsoleCommand* FindCommand(const char* name) const override;
    bool ConsumeVariableChanged(const std::string& name) override;

    /// Puts a new variable (plain form) in place of the registry's own variable of the same name, which
    /// is deleted, and publishes it again; without such a variable it is a plain registration.
    bool ReplaceVariable(bool* value, const std::string& name, const std::string& help, bool add_to_menu);
    bool ReplaceVariable(u8* value, const std::string& name, const std::string& help, u8 step, bool add_to_menu);
    bool ReplaceVariable(u16* value, const std::string& name, const std::string& help, u16 step, bool add_to_menu);
    bool ReplaceVariable(u32* value, const std::string& name, const std::string& help, u32 step, bool add_to_menu);
    bool ReplaceVariable(i32* value, const std::string& name, const std::string& help, i32 step, bool add_to_menu);
    bool ReplaceVariable(f32* value, const std::string& name, const std::string& help, f32 step, bool add_to_menu);
    bool ReplaceVariable(std::string* value, const std::string& name, const std::string& help, bool add_to_menu);
    /// Takes the named entry off the list without deleting it (an owned one is still deleted with the
    /// registry); returns it, or null when the name is not registered.
    IConsoleCommand* DetachCommand(const std::string& name);
    /// True when the console library knows the (converted) name.
    bool IsVariablePublished(const std::string& name) const;
    /// The variable of that name, or null.
    const SConsoleVariable* FindVariable(const char* name) const;
    /// True when a variable or a command has the name.
    bool IsNameTaken(const char* name) const;
    /// Every registered entry in registration order.
    std::vector<IConsoleCommand*> GetCommands() const;
    u32 GetVariableCount() const;
    /// Number of registered entries that are not variables.
    u32 GetCommandCount() const;

private:
    struct SEntry
    {
        IConsoleCommand* m_Command;
        bool m_Owned;
    };
    template <class T>
    bool AddPlain(T* value, const std::string& name, const std::string& help, T step, bool add_to_menu);
    template <class T>
    bool AddRanged(T* value, const char* name, const char* help, const char* menu_path, T step, T minimum,
                   T maximum);
    template <class T>
    bool Replace(T* value, const std::string& name, const std::string& help, T step, bool add_to_menu);
    bool AddEntry(IConsoleCommand* command, bool owned);

    std::vector<SEntry> m_Commands;
    std::vector<IConsoleCommand*> m_DetachedOwned;
};
} // namespace Base
