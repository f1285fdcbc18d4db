// The console registry, the process-wide console pointer, the command defaults and the helpers.
#include "components/base/consoleregistry.h"

#include <cstring>

#include "libs/corelibs/log.h"

namespace Base
{
namespace
{
IConsole* s_Console = nullptr;
constexpr const char* CONSOLE_CHANNEL = "CONSOLE";
} // namespace

IConsole* GetConsole()
{
    return s_Console;
}

void SetConsole(IConsole* console)
{
    s_Console = console;
}

bool IConsoleCommand::ExecuteUpdate(SConsoleExecution& execution)
{
    Execute(execution.m_Arguments, execution.m_Result);
    execution.m_PendingWord.clear();
    return true;
}

CConsoleRegistry::CConsoleRegistry() {}

CConsoleRegistry::~CConsoleRegistry()
{
    if (s_Console == this)
        s_Console = nullptr;
}

bool CConsoleRegistry::IsNameTaken(const char* name) const
{
    return FindVariable(name) != nullptr || FindCommand(name) != nullptr;
}

const SConsoleVariable* CConsoleRegistry::FindVariable(const char* name) const
{
    if (!name)
        return nullptr;
    for (const SConsoleVariable& variable : m_Variables)
        if (variable.m_Name == name)
            return &variable;
    return nullptr;
}

IConsoleCommand* CConsoleRegistry::FindCommand(const char* name) const
{
    if (!name)
        return nullptr;
    for (const std::unique_ptr<IConsoleCommand>& command : m_Commands)
        if (std::strcmp(command->GetName(), name) == 0)
            return command.get();
    return nullptr;
}

bool CConsoleRegistry::AddVariable(void* address, EConsoleVariableType type, const char* name, const char* help,
                                   const char* menu_path, f64 step, f64 minimum, f64 maximum)
{
    if (!address || !name || !*name)
        return false;
    if (IsNameTaken(name))
    {
        VD_LOG_WARNING(CONSOLE_CHANNEL, "Console name '%s' is already registered", name);
        return false;
    }
    m_Variables.push_back({address, type, name, help ? help : "", menu_path ? menu_path : "", step, minimum, maximum});
    return true;
}

bool CConsoleRegistry::RegisterBool(bool* variable, const char* name, const char* help, const char* menu_path)
{
    return AddVariable(variable, E_CONSOLE_VARIABLE_BOOL, name, help, menu_path, 0, 0, 1);
}

bool CConsoleRegistry::RegisterFloat(f32* variable, const char* name, const char* help, const char* menu_path,
                                     f32 step, f32 minimum, f32 maximum)
{
    return AddVariable(variable, E_CONSOLE_VARIABLE_FLOAT, name, help, menu_path, step, minimum, maximum);
}

bool CConsoleRegistry::RegisterUInt8(u8* variable, const char* name, const char* help, const char* menu_path,
                                     u8 step, u8 minimum, u8 maximum)
{
    return AddVariable(variable, E_CONSOLE_VARIABLE_UINT8, name, help, menu_path, step, minimum, maximum);
}

bool CConsoleRegistry::RegisterUInt16(u16* variable, const char* name, const char* help, const char* menu_path,
                                      u16 step, u16 minimum, u16 maximum)
{
    return AddVariable(variable, E_CONSOLE_VARIABLE_UINT16, name, help, menu_path, step, minimum, maximum);
}

bool CConsoleRegistry::RegisterUInt32(u32* variable, const char* name, const char* help, const char* menu_path,
                                      u32 step, u32 minimum, u32 maximum)
{
    return AddVariable(variable, E_CONSOLE_VARIABLE_UINT32, name, help, menu_path, step, minimum, maximum);
}

bool CConsoleRegistry::RegisterInt(i32* variable, const char* name, const char* help, const char* menu_path, i32 step,
                                   i32 minimum, i32 maximum)
{
    return AddVariable(variable, E_CONSOLE_VARIABLE_INT32, name, help, menu_path, step, minimum, maximum);
}

bool CConsoleRegistry::UnregisterVariable(const void* variable)
{
    for (auto it = m_Variables.begin(); it != m_Variables.end(); ++it)
    {
        if (it->m_Address == variable)
        {
            m_Variables.erase(it);
            return true;
        }
    }
    return false;
}

bool CConsoleRegistry::RegisterCommand(IConsoleCommand* command)
{
    if (!command)
        return false;
    std::unique_ptr<IConsoleCommand> owned(command);
    const char* name = command->GetName();
    if (!name || !*name || IsNameTaken(name))
    {
        VD_LOG_WARNING(CONSOLE_CHANNEL, "Console command '%s' is already registered", name ? name : "");
        return false;
    }
    m_Commands.push_back(std::move(owned));
    return true;
}
} // namespace Base

bool RegisterConsoleBool(bool* variable, const char* name, const char* help, const char* menu_path)
{
    Base::IConsole* console = Base::GetConsole();
    return console && console->RegisterBool(variable, name, help, menu_path);
}

namespace
{
/// Hands a numeric registration to the process-wide console; false when there is none.
template <class T>
bool ForwardNumeric(bool (Base::IConsole::*operation)(T*, const char*, const char*, const char*, T, T, T), T* variable,
                    const char* name, const char* help, const char* menu_path, T step, T minimum, T maximum)
{
    Base::IConsole* console = Base::GetConsole();
    return console && (console->*operation)(variable, name, help, menu_path, step, minimum, maximum);
}
} // namespace

bool RegisterConsoleFloat(f32* variable, const char* name, const char* help, const char* menu_path, f32 step,
                          f32 minimum, f32 maximum)
{
    return ForwardNumeric(&Base::IConsole::RegisterFloat, variable, name, help, menu_path, step, minimum, maximum);
}

bool RegisterConsoleUInt8(u8* variable, const char* name, const char* help, const char* menu_path, u8 step,
                          u8 minimum, u8 maximum)
{
    return ForwardNumeric(&Base::IConsole::RegisterUInt8, variable, name, help, menu_path, step, minimum, maximum);
}

bool RegisterConsoleUInt16(u16* variable, const char* name, const char* help, const char* menu_path, u16 step,
                           u16 minimum, u16 maximum)
{
    return ForwardNumeric(&Base::IConsole::RegisterUInt16, variable, name, help, menu_path, step, minimum, maximum);
}

bool RegisterConsoleUInt32(u32* variable, const char* name, const char* help, const char* menu_path, u32 step,
                           u32 minimum, u32 maximum)
{
    return ForwardNumeric(&Base::IConsole::RegisterUInt32, variable, name, help, menu_path, step, minimum, maximum);
}

bool RegisterConsoleInt(i32* variable, const char* name, const char* help, const char* menu_path, i32 step,
                        i32 minimum, i32 maximum)
{
    return ForwardNumeric(&Base::IConsole::RegisterInt, variable, name, help, menu_path, step, minimum, maximum);
}

bool UnregisterConsoleVariable(const void* variable)
{
    Base::IConsole* console = Base::GetConsole();
    return console && console->UnregisterVariable(variable);
}
