// The console's registry of variables and commands by name: the one Base::IConsole implementation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/base/iconsole.h"

namespace Base
{
/// One registered variable: where it lives, its kind, texts and numeric limits (as doubles, unused
/// for bools).
struct SConsoleVariable
{
    void* m_Address;
    EConsoleVariableType m_Type;
    std::string m_Name;
    std::string m_Help;
    std::string m_MenuPath;
    f64 m_Step;
    f64 m_Minimum;
    f64 m_Maximum;
};

/// Variables and commands share one name space; a name is registered once.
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

    /// The variable of that name, or null.
    const SConsoleVariable* FindVariable(const char* name) const;
    /// The command of that name, or null.
    IConsoleCommand* FindCommand(const char* name) const;
    /// True when a variable or a command has the name.
    bool IsNameTaken(const char* name) const;
    u32 GetVariableCount() const { return u32(m_Variables.size()); }
    u32 GetCommandCount() const { return u32(m_Commands.size()); }

private:
    bool AddVariable(void* address, EConsoleVariableType type, const char* name, const char* help,
                     const char* menu_path, f64 step, f64 minimum, f64 maximum);

    std::vector<SConsoleVariable> m_Variables;
    std::vector<std::unique_ptr<IConsoleCommand>> m_Commands;
};
} // namespace Base
