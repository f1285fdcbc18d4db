// A least debug menu: entries under "|"-separated paths that edit a value (each also a console
// variable named by its path) or run a console command, and the static menu variables that code
// defines at namespace scope and the menu adds when it is initialised.
#pragma once

#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/base/iconsole.h"

/// One menu entry.
struct SDebugMenuEntry
{
    enum EKind : u8
    {
        E_KIND_BOOL,
        E_KIND_FLOAT,
        E_KIND_INT,
        E_KIND_COMMAND,
    };
    std::string m_Path;
    EKind m_Kind;
    /// What the menu shows; the path's last part unless set otherwise.
    std::string m_Text;
    /// The command the entry runs, or the console variable made for a value entry.
    Base::IConsoleCommand* m_Command;
};

class CDebugMenu final : public Base::IAppSystem
{
public:
    /// Becomes the process-wide menu.
    CDebugMenu();
    ~CDebugMenu() override;
    CDebugMenu(const CDebugMenu&) = delete;
    CDebugMenu& operator=(const CDebugMenu&) = delete;
    static CDebugMenu* Instance;

    const char* GetName() const override { return "CDebugMenu"; }
    bool Init(const Base::SAppSystemStartup* /*params*/) override { return true; }
    /// Adds the static menu variables.
    bool PostInit() override
    {
        Initialize();
        return true;
    }

    /// Adds every static menu variable (most recently constructed first).
    void Initialize();
    /// Value entries: a console variable named by the path ("|" → ".", blank → "_") is made first;
    /// when that name is taken nothing is added and the answer is false.
    bool AddBool(bool* value, const std::string& path);
    bool AddFloat(f32* value, const std::string& path, f32 step);
    bool AddInt(i32* value, const std::string& path, i32 step);
    bool AddNumber(f32* value, const std::string& path, f32 step) { return AddFloat(value, path, step); }
    bool AddNumber(i32* value, const std::string& path, i32 step) { return AddInt(value, path, step); }
    /// An entry that runs the named console command; nothing is added (false) when there is none.
    bool AddCommand(const std::string& path, const char* command_name);
    /// Takes the entry at the path out of the menu, with the console variable a value entry made; false
    /// when there is none. Owners whose values go before the menu take their entries out first.
    bool RemoveEntry(const std::string& path);
    /// Sets the display text of the entry at the path; false when there is none.
    bool SetEntryText(const std::string& path, const std::string& text);
    const SDebugMenuEntry* FindEntry(const std::string& path) const;
    const std::vector<SDebugMenuEntry>& GetEntries() const { return m_Entries; }
    bool IsShown() const { return m_Shown; }
    void SetShown(bool shown) { m_Shown = shown; }
    /// Opens the menu at an item or page; an empty or unknown path does nothing.
    void GoTo(const std::string& path);
    const std::string& GetCurrentPath() const { return m_CurrentPath; }

private:
    /// Registers the path's console variable over the value and adds the entry.
    template <class T, class... TStep>
    bool AddValue(T* value, const std::string& path, SDebugMenuEntry::EKind kind, TStep... step);

    std::vector<SDebugMenuEntry> m_Entries;
    std::vector<std::string> m_VariableNames;
    bool m_Shown = false;
    std::string m_CurrentPath;
};

/// A tweakable value with its own debug-menu path, defined at namespace scope; construction only
/// links it into a process-wide list, so it is safe during static initialisation.
class CStaticDebugMenuVariable
{
public:
    explicit CStaticDebugMenuVariable(const char* path);
    virtual void AddToDebugMenu(CDebugMenu& menu) = 0;
    const char* m_Path;
    CStaticDebugMenuVariable* m_Next;

protected:
    ~CStaticDebugMenuVariable() = default;
};

class CStaticDebugMenuBool final : public CStaticDebugMenuVariable
{
public:
    CStaticDebugMenuBool(const char* path, bool value) : CStaticDebugMenuVariable(path), m_Value(value) {}
    void AddToDebugMenu(CDebugMenu& menu) override { menu.AddBool(&m_Value, m_Path); }
    bool m_Value;
};

/// A number with a step: CStaticDebugMenuFloat and CStaticDebugMenuInt.
template <class T>
class TStaticDebugMenuNumber final : public CStaticDebugMenuVariable
{
public:
    TStaticDebugMenuNumber(const char* path, T value, T step)
        : CStaticDebugMenuVariable(path), m_Value(value), m_Step(step)
    {
    }
    void AddToDebugMenu(CDebugMenu& menu) override { menu.AddNumber(&m_Value, m_Path, m_Step); }
    T m_Value;
    T m_Step;
};
using CStaticDebugMenuFloat = TStaticDebugMenuNumber<f32>;
using CStaticDebugMenuInt = TStaticDebugMenuNumber<i32>;

/// The address of the list head; the list runs from the most recently constructed entry to the first.
CStaticDebugMenuVariable** GetStaticDebugMenuVariables();

/// The one static menu variable of the game: sequence warnings in the log.
extern CStaticDebugMenuBool g_LogGameobjectWarnings;
