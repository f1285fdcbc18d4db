// The game code's registration names, each a thin layer over the registry's own operations.
#include <cstring>

#include "components/console/console.h"

namespace
{
bool IsMenuPath(const char* name)
{
    return name && std::strchr(name, '|') != nullptr;
}

/// A command over a function of zero, one or two text arguments.
class CFunctionCommand final : public Base::IConsoleCommand
{
public:
    CFunctionCommand(const char* name, const char* help, void (*plain)(),
                     std::string (*one)(const std::string&),
                     std::string (*two)(const std::string&, const std::string&), i32 secret)
        : m_Name(name), m_Help(help ? help : ""), m_Plain(plain), m_One(one), m_Two(two), m_Secret(secret)
    {
    }
    const char* GetName() const override { return m_Name.c_str(); }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (m_Plain)
            m_Plain();
        else if (m_One && arguments.size() == 1)
            result = m_One(arguments[0]);
        else if (m_Two && arguments.size() == 2)
            result = m_Two(arguments[0], arguments[1]);
        else
            result = m_Help;
    }
    void GetHelp(std::string& help) const override { help = m_Help; }
    u32 GetCommandType() const override { return m_Plain ? CT_Simple : CT_String; }
    std::string GetDefaultValue() const override { return std::string(); }
    i32 GetSecretArgumentIndex() const override { return m_Secret; }

private:
    std::string m_Name;
    std::string m_Help;
    void (*m_Plain)();
    std::string (*m_One)(const std::string&);
    std::string (*m_Two)(const std::string&, const std::string&);
    i32 m_Secret;
};
} // namespace

bool CConsole::AddBoolVariable(bool* value, const char* name, const char* help, u32 /*flags*/)
{
    return name && RegisterVariable(value, name, help ? help : "", IsMenuPath(name));
}

bool CConsole::AddFloatVariable(f32* value, const char* name, f32 step)
{
    return name && RegisterVariable(value, name, "", step, IsMenuPath(name));
}

bool CConsole::AddIntVariable(i32* value, const char* name, i32 step)
{
    return name && RegisterVariable(value, name, "", step, IsMenuPath(name));
}

bool CConsole::AddFloatSlider(f32* value, const char* name, const char* label, f32 minimum, f32 maximum, f32 step)
{
    if (!name)
        return false;
    const std::string console_name = Base::ConsoleNameFromPath(name);
    return RegisterRangedVariable(value, console_name.c_str(), label, IsMenuPath(name) ? name : nullptr, step,
                                  minimum, maximum);
}

bool CConsole::RemoveVariable(const char* name)
{
    return name && UnregisterVariable(std::string(name));
}

bool CConsole::RegisterCommand(const char* name, const char* help, void (*callback)())
{
    return name && callback && RegisterCommand(new CFunctionCommand(name, help, callback, nullptr, nullptr, -1));
}

bool CConsole::RegisterCommand(const char* name, const char* help, std::string (*callback)(const std::string&))
{
    return name && callback && RegisterCommand(new CFunctionCommand(name, help, nullptr, callback, nullptr, -1));
}

bool CConsole::RegisterCommand(const char* name, const char* help,
                               std::string (*callback)(const std::string&, const std::string&), i32 secret_argument)
{
    return name && callback &&
           RegisterCommand(new CFunctionCommand(name, help, nullptr, nullptr, callback, secret_argument));
}
