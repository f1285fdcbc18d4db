// Console variables: a name bound to a value in its owner's storage, for bool, unsigned char,
// unsigned short, int, unsigned int, float and std::string, read and set as text.
#pragma once

#include <string>
#include <vector>

#include "components/base/iconsole.h"

namespace Base
{
/// Description of one registered variable: where it lives, its kind, texts and numeric limits (as
/// doubles, unused for bools and strings).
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
    /// Name given to the console library; empty when it was published under m_Name or not at all.
    std::string m_PublishedName;
};

/// The part every console variable shares: its description and the changed mark.
class CConsoleVariableBase : public IConsoleCommand
{
public:
    const char* GetName() const override { return m_Record.m_Name.c_str(); }
    void GetHelp(std::string& help) const override { help = m_Record.m_Help; }
    const std::string& GetDebugMenuPath() const override { return m_Record.m_MenuPath; }
    bool ConsumeChanged() override
    {
        const bool changed = m_Changed;
        m_Changed = false;
        return changed;
    }
    std::string GetDefaultValue() const override;
    const SConsoleVariable& GetRecord() const { return m_Record; }
    /// Clamps the value into the variable's range (not for bools and strings).
    virtual void Clamp() = 0;
    /// The value as the console writes it.
    virtual std::string ValueText() const = 0;

protected:
    SConsoleVariable m_Record{};
    bool m_Changed = false;
};

/// Creates a variable over `value` (one of the seven value types) with its limits; the name is used
/// as given. The caller owns the result.
template <class T>
CConsoleVariableBase* ConsoleVariableCreate(T* value, const std::string& name, const std::string& help,
                                            const std::string& menu_path, T step, T minimum, T maximum);

/// The full range of a value type: the plain form's limits.
template <class T>
T ConsoleVariableTypeMinimum();
template <class T>
T ConsoleVariableTypeMaximum();
} // namespace Base
