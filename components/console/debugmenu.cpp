// The least debug menu and the list of static debug-menu variables.
#include "components/console/debugmenu.h"

#include <algorithm>

CDebugMenu* CDebugMenu::Instance = nullptr;

namespace
{
CStaticDebugMenuVariable* s_StaticHead = nullptr;

std::string LastPart(const std::string& path)
{
    const size_t bar = path.rfind('|');
    return bar == std::string::npos ? path : path.substr(bar + 1);
}
} // namespace

CStaticDebugMenuBool g_LogGameobjectWarnings("Dev|Sequence|LogGameobjectWarnings", false);

CStaticDebugMenuVariable::CStaticDebugMenuVariable(const char* path) : m_Path(path), m_Next(s_StaticHead)
{
    s_StaticHead = this;
}

CStaticDebugMenuVariable** GetStaticDebugMenuVariables()
{
    return &s_StaticHead;
}

CDebugMenu::CDebugMenu()
{
    Instance = this;
}

CDebugMenu::~CDebugMenu()
{
    // The console variables point at the values of their owners; they go with the menu.
    if (Base::IConsole* console = Base::GetConsole())
        for (const std::string& name : m_VariableNames)
            console->UnregisterVariable(name);
    if (Instance == this)
        Instance = nullptr;
}

void CDebugMenu::Initialize()
{
    for (CStaticDebugMenuVariable* entry = *GetStaticDebugMenuVariables(); entry; entry = entry->m_Next)
        entry->AddToDebugMenu(*this);
}

template <class T, class... TStep>
bool CDebugMenu::AddValue(T* value, const std::string& path, SDebugMenuEntry::EKind kind, TStep... step)
{
    Base::IConsole* console = Base::GetConsole();
    if (!console || !console->RegisterVariable(value, path, "", step..., true))
        return false;
    Base::IConsoleCommand* variable = console->FindCommand(Base::ConsoleNameFromPath(path).c_str());
    m_VariableNames.push_back(variable->GetName());
    m_Entries.push_back({path, kind, LastPart(path), variable});
    return true;
}

bool CDebugMenu::AddBool(bool* value, const std::string& path)
{
    return AddValue(value, path, SDebugMenuEntry::E_KIND_BOOL);
}

bool CDebugMenu::AddFloat(f32* value, const std::string& path, f32 step)
{
    return AddValue(value, path, SDebugMenuEntry::E_KIND_FLOAT, step);
}

bool CDebugMenu::AddInt(i32* value, const std::string& path, i32 step)
{
    return AddValue(value, path, SDebugMenuEntry::E_KIND_INT, step);
}

bool CDebugMenu::AddCommand(const std::string& path, const char* command_name)
{
    Base::IConsole* console = Base::GetConsole();
    Base::IConsoleCommand* command = console ? console->FindCommand(command_name) : nullptr;
    if (!command)
        return false;
    m_Entries.push_back({path, SDebugMenuEntry::E_KIND_COMMAND, LastPart(path), command});
    return true;
}

bool CDebugMenu::RemoveEntry(const std::string& path)
{
    for (auto entry = m_Entries.begin(); entry != m_Entries.end(); ++entry)
    {
        if (entry->m_Path != path)
            continue;
        if (entry->m_Kind != SDebugMenuEntry::E_KIND_COMMAND && entry->m_Command)
        {
            const std::string name = entry->m_Command->GetName();
            m_VariableNames.erase(std::remove(m_VariableNames.begin(), m_VariableNames.end(), name),
                                  m_VariableNames.end());
            if (Base::IConsole* console = Base::GetConsole())
                console->UnregisterVariable(name);
        }
        m_Entries.erase(entry);
        return true;
    }
    return false;
}

bool CDebugMenu::SetEntryText(const std::string& path, const std::string& text)
{
    for (SDebugMenuEntry& entry : m_Entries)
    {
        if (entry.m_Path == path)
        {
            entry.m_Text = text;
            return true;
        }
    }
    return false;
}

const SDebugMenuEntry* CDebugMenu::FindEntry(const std::string& path) const
{
    for (const SDebugMenuEntry& entry : m_Entries)
        if (entry.m_Path == path)
            return &entry;
    return nullptr;
}

void CDebugMenu::GoTo(const std::string& path)
{
    if (path.empty())
        return;
    for (const SDebugMenuEntry& entry : m_Entries)
    {
        // A page is any path prefix ending at a bar.
        if (entry.m_Path == path || entry.m_Path.compare(0, path.size() + 1, path + "|") == 0)
        {
            m_CurrentPath = path;
            m_Shown = true;
            return;
        }
    }
}
