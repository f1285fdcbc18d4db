// The console registry, the process-wide console pointer, variable publication to the console
// library, the command defaults, simple commands, loading locks and the registration helpers.
#include "components/base/consoleregistry.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "libs/console/console.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"

SConsoleContext* g_ConsoleContext = nullptr;

namespace Base
{
namespace
{
IConsole* s_Console = nullptr;
std::atomic<u32> s_LoadingLocks{0};
constexpr const char* CONSOLE_CHANNEL = "CONSOLE";

/// Allocation tag of the console's commands and variables.
constexpr u8 CONSOLE_MEMORY_TAG = 23;

/// The console's memory scope for one registration.
class CMemoryScope
{
public:
    explicit CMemoryScope(u8 tag) { MemoryScopePush(tag); }
    ~CMemoryScope() { MemoryScopePop(); }
    CMemoryScope(const CMemoryScope&) = delete;
    CMemoryScope& operator=(const CMemoryScope&) = delete;
};

/// A command made from a plain function by RegisterSimpleCommand.
class CSimpleConsoleCommand final : public IConsoleCommand
{
public:
    CSimpleConsoleCommand(ConsoleSimpleCallback callback, const std::string& name, const std::string& help)
        : m_Callback(callback), m_Name(name), m_Help(help)
    {
    }
    const char* GetName() const override { return m_Name.c_str(); }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        m_Callback(this, arguments, result);
    }
    void GetHelp(std::string& help) const override { help = m_Help; }
    u32 GetCommandType() const override { return CT_Simple; }
    std::string GetDefaultValue() const override { return std::string(); }

private:
    ConsoleSimpleCallback m_Callback;
    std::string m_Name;
    std::string m_Help;
};

template <class T>
i32 LibraryType()
{
    if constexpr (std::is_same_v<T, bool>)
        return E_CONSOLE_VAR_BOOL;
    else if constexpr (std::is_same_v<T, u8>)
        return E_CONSOLE_VAR_UINT8;
    else if constexpr (std::is_same_v<T, u16>)
        return E_CONSOLE_VAR_UINT16;
    else if constexpr (std::is_same_v<T, u32>)
        return E_CONSOLE_VAR_UINT32;
    else if constexpr (std::is_same_v<T, i32>)
        return E_CONSOLE_VAR_INT32;
    else
        return E_CONSOLE_VAR_FLOAT;
}
} // namespace

std::string ConsoleNameFromPath(const std::string& path)
{
    std::string name = path;
    for (char& c : name)
    {
        if (c == '|')
            c = '.';
        else if (c == ' ')
            c = '_';
    }
    return name;
}

IConsole* GetConsole()
{
    return s_Console;
}

void SetConsole(IConsole* console)
{
    s_Console = console;
}

IConsole::SLoadingLock::SLoadingLock()
{
    ++s_LoadingLocks;
}

IConsole::SLoadingLock::~SLoadingLock()
{
    --s_LoadingLocks;
}

u32 IConsole::SLoadingLock::GetLiveCount()
{
    return s_LoadingLocks.load();
}

bool IConsoleCommand::ExecuteUpdate(SConsoleExecution& execution)
{
    Execute(execution.m_Arguments, execution.m_Result);
    execution.m_Status = 0;
    execution.m_PendingWord.clear();
    return true;
}

const std::string& IConsoleCommand::GetDebugMenuPath() const
{
    static const std::string s_Empty;
    return s_Empty;
}

CConsoleRegistry::CConsoleRegistry() {}

CConsoleRegistry::~CConsoleRegistry()
{
    if (s_Console == this)
        s_Console = nullptr;
    for (const SEntry& entry : m_Commands)
        if (entry.m_Owned)
            delete entry.m_Command;
    for (IConsoleCommand* command : m_DetachedOwned)
        delete command;
}

bool CConsoleRegistry::IsNameTaken(const char* name) const
{
    return FindCommand(name) != nullptr;
}

IConsoleCommand* CConsoleRegistry::FindCommand(const char* name) const
{
    if (!name)
        return nullptr;
    for (const SEntry& entry : m_Commands)
        if (std::strcmp(entry.m_Command->GetName(), name) == 0)
            return entry.m_Command;
    return nullptr;
}

const SConsoleVariable* CConsoleRegistry::FindVariable(const char* name) const
{
    const CConsoleVariableBase* variable = dynamic_cast<const CConsoleVariableBase*>(FindCommand(name));
    return variable ? &variable->GetRecord() : nullptr;
}

std::vector<IConsoleCommand*> CConsoleRegistry::GetCommands() const
{
    std::vector<IConsoleCommand*> commands;
    commands.reserve(m_Commands.size());
    for (const SEntry& entry : m_Commands)
        commands.push_back(entry.m_Command);
    return commands;
}

u32 CConsoleRegistry::GetVariableCount() const
{
    u32 count = 0;
    for (const SEntry& entry : m_Commands)
        count += dynamic_cast<const CConsoleVariableBase*>(entry.m_Command) != nullptr ? 1 : 0;
    return count;
}

u32 CConsoleRegistry::GetCommandCount() const
{
    return u32(m_Commands.size()) - GetVariableCount();
}

bool CConsoleRegistry::AddEntry(IConsoleCommand* command, bool owned)
{
    const char* name = command->GetName();
    if (!name || !*name || IsNameTaken(name))
    {
        VD_LOG_WARNING(CONSOLE_CHANNEL, "Console name '%s' is already registered", name ? name : "");
        return false;
    }
    m_Commands.push_back({command, owned});
    return true;
}

bool CConsoleRegistry::RegisterCommand(IConsoleCommand* command)
{
    if (!command)
        return false;
    if (!AddEntry(command, true))
    {
        delete command;
        return false;
    }
    return true;
}

bool CConsoleRegistry::RegisterCommandUnowned(IConsoleCommand* command)
{
    return command && AddEntry(command, false);
}

void CConsoleRegistry::UnregisterCommand(IConsoleCommand* command)
{
    for (auto it = m_Commands.begin(); it != m_Commands.end();)
    {
        if (it->m_Command == command)
        {
            if (it->m_Owned)
                m_DetachedOwned.push_back(it->m_Command);
            it = m_Commands.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

IConsoleCommand* CConsoleRegistry::DetachCommand(const std::string& name)
{
    IConsoleCommand* command = FindCommand(name.c_str());
    if (command)
        UnregisterCommand(command);
    return command;
}

bool CConsoleRegistry::RegisterSimpleCommand(ConsoleSimpleCallback callback, const std::string& name,
                                             const std::string& help)
{
    VD_ASSERT_TEXT(callback != nullptr, "m_Callback != nullptr");
    VD_ASSERT_TEXT(FindCommand(name.c_str()) == nullptr, "CConsole::Instance->FindCommand(m_Name.c_str()) == nullptr");
    if (!callback || name.empty() || FindCommand(name.c_str()))
        return false;
    CMemoryScope scope(CONSOLE_MEMORY_TAG);
    return RegisterCommand(new CSimpleConsoleCommand(callback, name, help));
}

bool CConsoleRegistry::ConsumeVariableChanged(const std::string& name)
{
    IConsoleCommand* command = FindCommand(name.c_str());
    return command && command->ConsumeChanged();
}

template <class T>
bool CConsoleRegistry::AddPlain(T* value, const std::string& name, const std::string& help, T step,
                                bool add_to_menu)
{
    VD_ASSERT(std::find(help.begin(), help.end(), '\n') == help.end());
    if (!value || name.empty())
        return false;
    CMemoryScope scope(CONSOLE_MEMORY_TAG);
    const std::string console_name = ConsoleNameFromPath(name);
    CConsoleVariableBase* variable =
        ConsoleVariableCreate<T>(value, console_name, help, add_to_menu ? name : std::string(), step,
                                 ConsoleVariableTypeMinimum<T>(), ConsoleVariableTypeMaximum<T>());
    if (!RegisterCommand(variable))
        return false;
    if constexpr (!std::is_same_v<T, std::string>)
    {
        if (g_ConsoleContext)
        {
            const EConsoleResult consoleresult = ConsoleVarAdd(g_ConsoleContext, console_name.c_str(), 1, value,
                                                               LibraryType<T>(), help.c_str(), nullptr);
            VD_ASSERT(consoleresult <= 1);
            (void)consoleresult;
        }
    }
    return true;
}

template <class T>
bool CConsoleRegistry::AddRanged(T* value, const char* name, const char* help, const char* menu_path, T step,
                                 T minimum, T maximum)
{
    if (!value || !name || !*name)
        return false;
    VD_ASSERT(strchr(name, '\n') == nullptr);
    VD_ASSERT(strchr(name, ' ') == nullptr);
    if (strchr(name, '\n') || strchr(name, ' '))
        return false;
    if (IsNameTaken(name))
    {
        VD_LOG_WARNING(CONSOLE_CHANNEL, "Console name '%s' is already registered", name);
        return false;
    }
    CMemoryScope scope(CONSOLE_MEMORY_TAG);
    CConsoleVariableBase* variable = ConsoleVariableCreate<T>(value, name, help ? help : "",
                                                              menu_path ? menu_path : "", step, minimum, maximum);
    variable->Clamp();
    if (g_ConsoleContext)
    {
        const EConsoleResult consoleresult =
            ConsoleVarAddWithRange(g_ConsoleContext, name, 1, value, LibraryType<T>(), help ? help : "", nullptr,
                                   f64(minimum), f64(maximum), f64(step));
        VD_ASSERT_TEXT(consoleresult <= 1, "consoleresult<= 1");
        (void)consoleresult;
    }
    return RegisterCommand(variable);
}

bool CConsoleRegistry::RegisterVariable(bool* value, const std::string& name, const std::string& help,
                                        bool add_to_menu)
{
    return AddPlain<bool>(value, name, help, false, add_to_menu);
}
bool CConsoleRegistry::RegisterVariable(u8* value, const std::string& name, const std::string& help, u8 step,
                                        bool add_to_menu)
{
    return AddPlain(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::RegisterVariable(u16* value, const std::string& name, const std::string& help, u16 step,
                                        bool add_to_menu)
{
    return AddPlain(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::RegisterVariable(u32* value, const std::string& name, const std::string& help, u32 step,
                                        bool add_to_menu)
{
    return AddPlain(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::RegisterVariable(i32* value, const std::string& name, const std::string& help, i32 step,
                                        bool add_to_menu)
{
    return AddPlain(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::RegisterVariable(f32* value, const std::string& name, const std::string& help, f32 step,
                                        bool add_to_menu)
{
    return AddPlain(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::RegisterVariable(std::string* value, const std::string& name, const std::string& help,
                                        bool add_to_menu)
{
    return AddPlain(value, name, help, std::string(), add_to_menu);
}

bool CConsoleRegistry::RegisterRangedVariable(bool* value, const char* name, const char* help, const char* menu_path)
{
    return AddRanged<bool>(value, name, help, menu_path, false, false, false);
}
bool CConsoleRegistry::RegisterRangedVariable(u8* value, const char* name, const char* help, const char* menu_path,
                                              u8 step, u8 minimum, u8 maximum)
{
    return AddRanged(value, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterRangedVariable(u16* value, const char* name, const char* help, const char* menu_path,
                                              u16 step, u16 minimum, u16 maximum)
{
    return AddRanged(value, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterRangedVariable(u32* value, const char* name, const char* help, const char* menu_path,
                                              u32 step, u32 minimum, u32 maximum)
{
    return AddRanged(value, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterRangedVariable(i32* value, const char* name, const char* help, const char* menu_path,
                                              i32 step, i32 minimum, i32 maximum)
{
    return AddRanged(value, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterRangedVariable(f32* value, const char* name, const char* help, const char* menu_path,
                                              f32 step, f32 minimum, f32 maximum)
{
    return AddRanged(value, name, help, menu_path, step, minimum, maximum);
}

template <class T>
bool CConsoleRegistry::Replace(T* value, const std::string& name, const std::string& help, T step, bool add_to_menu)
{
    const std::string console_name = ConsoleNameFromPath(name);
    for (auto it = m_Commands.begin(); it != m_Commands.end(); ++it)
    {
        if (it->m_Owned && console_name == it->m_Command->GetName() &&
            dynamic_cast<CConsoleVariableBase*>(it->m_Command))
        {
            delete it->m_Command;
            m_Commands.erase(it);
            break;
        }
    }
    if constexpr (!std::is_same_v<T, std::string>)
    {
        if (g_ConsoleContext)
            ConsoleRemove(g_ConsoleContext, console_name.c_str());
    }
    return AddPlain(value, name, help, step, add_to_menu);
}

bool CConsoleRegistry::ReplaceVariable(bool* value, const std::string& name, const std::string& help,
                                       bool add_to_menu)
{
    return Replace<bool>(value, name, help, false, add_to_menu);
}
bool CConsoleRegistry::ReplaceVariable(u8* value, const std::string& name, const std::string& help, u8 step,
                                       bool add_to_menu)
{
    return Replace(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::ReplaceVariable(u16* value, const std::string& name, const std::string& help, u16 step,
                                       bool add_to_menu)
{
    return Replace(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::ReplaceVariable(u32* value, const std::string& name, const std::string& help, u32 step,
                                       bool add_to_menu)
{
    return Replace(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::ReplaceVariable(i32* value, const std::string& name, const std::string& help, i32 step,
                                       bool add_to_menu)
{
    return Replace(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::ReplaceVariable(f32* value, const std::string& name, const std::string& help, f32 step,
                                       bool add_to_menu)
{
    return Replace(value, name, help, step, add_to_menu);
}
bool CConsoleRegistry::ReplaceVariable(std::string* value, const std::string& name, const std::string& help,
                                       bool add_to_menu)
{
    return Replace(value, name, help, std::string(), add_to_menu);
}

// The older registration names are the ranged form with the bool's range left empty.
bool CConsoleRegistry::RegisterBool(bool* variable, const char* name, const char* help, const char* menu_path)
{
    return AddRanged<bool>(variable, name, help, menu_path, false, false, true);
}
bool CConsoleRegistry::RegisterFloat(f32* variable, const char* name, const char* help, const char* menu_path,
                                     f32 step, f32 minimum, f32 maximum)
{
    return AddRanged(variable, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterUInt8(u8* variable, const char* name, const char* help, const char* menu_path,
                                     u8 step, u8 minimum, u8 maximum)
{
    return AddRanged(variable, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterUInt16(u16* variable, const char* name, const char* help, const char* menu_path,
                                      u16 step, u16 minimum, u16 maximum)
{
    return AddRanged(variable, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterUInt32(u32* variable, const char* name, const char* help, const char* menu_path,
                                      u32 step, u32 minimum, u32 maximum)
{
    return AddRanged(variable, name, help, menu_path, step, minimum, maximum);
}
bool CConsoleRegistry::RegisterInt(i32* variable, const char* name, const char* help, const char* menu_path, i32 step,
                                   i32 minimum, i32 maximum)
{
    return AddRanged(variable, name, help, menu_path, step, minimum, maximum);
}

bool CConsoleRegistry::UnregisterVariable(const std::string& name)
{
    const std::string console_name = ConsoleNameFromPath(name);
    if (g_ConsoleContext)
    {
        const EConsoleResult result = ConsoleRemove(g_ConsoleContext, console_name.c_str());
        if (result != E_CONSOLE_RESULT_OK && result != E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST)
            VD_LOG_WARNING(CONSOLE_CHANNEL, "Failed to UnregisterVariable '%s' error code %d", console_name.c_str(),
                           i32(result));
    }
    for (auto it = m_Commands.begin(); it != m_Commands.end(); ++it)
    {
        if (it->m_Owned && console_name == it->m_Command->GetName() &&
            dynamic_cast<CConsoleVariableBase*>(it->m_Command))
        {
            delete it->m_Command;
            m_Commands.erase(it);
            return true;
        }
    }
    return false;
}

bool CConsoleRegistry::UnregisterVariable(const void* variable)
{
    for (const SEntry& entry : m_Commands)
    {
        const CConsoleVariableBase* record = dynamic_cast<const CConsoleVariableBase*>(entry.m_Command);
        if (record && record->GetRecord().m_Address == variable)
            return UnregisterVariable(std::string(record->GetName()));
    }
    return false;
}

bool CConsoleRegistry::IsVariablePublished(const std::string& name) const
{
    if (!g_ConsoleContext)
        return false;
    SConsoleItemInfo info;
    return ConsoleGetItemInfoByName(g_ConsoleContext, ConsoleNameFromPath(name).c_str(), &info) ==
           E_CONSOLE_RESULT_OK;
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
