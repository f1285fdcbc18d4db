// Hot keys: the key-name table, the binding table, the three kinds of bound actions, the four
// console commands that edit the table, and the per-frame step with its feedback and legend.
#include "components/console/hotkeys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "components/appsystem/clock.h"
#include "components/events/event.h"
#include "libs/corelibs/base/assert.h"

CHotKeys* CHotKeys::Instance = nullptr;

namespace
{
struct SKeyName
{
    i32 m_Code;
    const char* m_Name;
};

// Searched from the first row; "+" and "-" are the numeric-pad keys.
const SKeyName KEY_NAMES[] = {
    {0x8008, "BACK"}, {0x8009, "TAB"},    {0x800D, "RET"},  {0x801B, "ESC"},   {0x8020, "SPC"},   {0x8021, "PREV"},
    {0x8022, "NEXT"}, {0x802E, "DEL"},    {0x8023, "END"},  {0x8027, "RIGHT"}, {0x8025, "LEFT"},  {0x8028, "DOWN"},
    {0x8026, "UP"},   {0x8024, "HOME"},   {0x8060, "KP0"},  {0x8061, "KP1"},   {0x8062, "KP2"},   {0x8063, "KP3"},
    {0x8064, "KP4"},  {0x8065, "KP5"},    {0x8066, "KP6"},  {0x8067, "KP7"},   {0x8068, "KP8"},   {0x8069, "KP9"},
    {0x806A, "KP_MUL"}, {0x806B, "+"},    {0x806D, "-"},    {0x806F, "KP_DIV"}, {0x8070, "F1"},   {0x8071, "F2"},
    {0x8072, "F3"},   {0x8073, "F4"},     {0x8074, "F5"},   {0x8075, "F6"},    {0x8076, "F7"},    {0x8077, "F8"},
    {0x8078, "F9"},   {0x8079, "F10"},    {0x807A, "F11"},  {0x807B, "F12"},   {0, nullptr},
};
static_assert(ARRAY_LENGTH(KEY_NAMES) == 41, "40 key names and the end row");

constexpr i32 KEY_UP = 0x8026;
constexpr i32 KEY_DOWN = 0x8028;

/// printf into a fixed-size buffer, as the feedback and legend texts are cut.
template <size_t N, class... TArgs>
std::string Format(const char* format, TArgs... args)
{
    char buffer[N];
    std::snprintf(buffer, N, format, args...);
    return buffer;
}

/// Runs a console command of that name, or sends the name as events when there is none.
class CHotKeyConsoleCommand final : public IHotKeyCommand
{
public:
    CHotKeyConsoleCommand(const char* name, const std::vector<std::string>& arguments, const char* legend)
        : m_Name(name), m_Legend(legend ? legend : ""), m_Arguments(arguments)
    {
    }
    void Execute(std::string& feedback) override
    {
        Base::IConsole* console = Base::GetConsole();
        if (Base::IConsoleCommand* command = console ? console->FindCommand(m_Name.c_str()) : nullptr)
        {
            command->Execute(m_Arguments, feedback);
            return;
        }
        if (CHotKeys::Instance && CHotKeys::Instance->GetHooks().m_SendEventsByName)
            CHotKeys::Instance->GetHooks().m_SendEventsByName(m_Name.c_str());
        else if (CEventSystem::Instance)
            NEvent::SendEventsByName(m_Name.c_str());
        feedback = m_Legend.empty() ? Format<128>("Posted event %s", m_Name.c_str()) : m_Legend;
    }
    void GetLegendText(std::string& text) const override { text = m_Legend.empty() ? m_Name : m_Legend; }
    void GetCommandText(std::string& text) const override
    {
        std::string full = m_Name;
        for (const std::string& argument : m_Arguments)
            full += " " + argument;
        text = full.substr(0, 511);
    }

private:
    std::string m_Name;
    std::string m_Legend;
    std::vector<std::string> m_Arguments;
};

/// Steps a numeric console variable up or down.
class CHotKeyConsoleVarNumeric final : public IHotKeyCommand
{
public:
    CHotKeyConsoleVarNumeric(const char* name, const std::string& legend, f32 scale)
        : m_Name(name), m_Legend(legend), m_Scale(scale)
    {
    }
    void Execute(std::string& feedback) override
    {
        Base::IConsole* console = Base::GetConsole();
        Base::IConsoleCommand* variable = console ? console->FindCommand(m_Name.c_str()) : nullptr;
        if (!variable)
        {
            feedback = Format<256>("Unknown command: %s", m_Name.c_str());
            return;
        }
        if (m_Scale > 0.0f)
            variable->Increase(1.0f);
        else
            variable->Decrease(1.0f);
        std::string value;
        variable->Execute({}, value);
        feedback = Format<256>("%s = %s", m_Name.c_str(), value.c_str());
    }
    void GetLegendText(std::string& text) const override { text = m_Legend.empty() ? m_Name : m_Legend; }
    void GetCommandText(std::string& text) const override { text = m_Name; }

private:
    std::string m_Name;
    std::string m_Legend;
    f32 m_Scale;
};

/// Opens the debug menu at an item or page.
class CHotKeyDebugMenuCommand final : public IHotKeyCommand
{
public:
    CHotKeyDebugMenuCommand(const char* legend, const char* path) : m_Legend(legend ? legend : ""), m_Path(path) {}
    void Execute(std::string& /*feedback*/) override
    {
        if (!m_Path.empty() && CHotKeys::Instance && CHotKeys::Instance->GetHooks().m_GoToDebugMenu)
            CHotKeys::Instance->GetHooks().m_GoToDebugMenu(m_Path.c_str());
    }
    void GetLegendText(std::string& text) const override
    {
        text = m_Legend.empty() ? Format<128>("Menu %s", m_Path.c_str()) : m_Legend;
    }
    void GetCommandText(std::string& text) const override { text = m_Path; }

private:
    std::string m_Legend;
    std::string m_Path;
};

/// The shared part of the four binding commands: name, help format and argument counts.
class CHotKeyEditCommand : public Base::IConsoleCommand
{
public:
    CHotKeyEditCommand(CHotKeys& keys, const char* name, const char* help, size_t fewest, size_t most)
        : m_Keys(keys), m_Name(name), m_Help(help), m_Fewest(fewest), m_Most(most)
    {
    }
    const char* GetName() const override { return m_Name; }
    void GetHelp(std::string& help) const override { help = Format<512>(m_Help, m_Name, m_Name); }
    u32 GetCommandType() const override { return CT_Command; }
    std::string GetDefaultValue() const override { return std::string(); }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.size() < m_Fewest || arguments.size() > m_Most)
        {
            GetHelp(result);
            return;
        }
        const i32 key = CHotKeys::GetKeyFromName(arguments[0].c_str());
        if (key == 0)
        {
            result = Format<128>("Unknown key '%s'", arguments[0].c_str());
            return;
        }
        Run(key, arguments, result);
    }

protected:
    virtual void Run(i32 key, const std::vector<std::string>& arguments, std::string& result) = 0;
    CHotKeys& m_Keys;

private:
    const char* m_Name;
    const char* m_Help;
    size_t m_Fewest;
    size_t m_Most;
};
} // namespace

class CHotKeys::CBindCommand final : public CHotKeyEditCommand
{
public:
    explicit CBindCommand(CHotKeys& keys)
        : CHotKeyEditCommand(keys, "bind",
                             "The %s command binds a key to an event or a console command.\nUsage: %s key "
                             "event/command [arg1 .. argN]",
                             1, size_t(-1))
    {
    }

private:
    void Run(i32 key, const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.size() == 1)
        {
            if (IHotKeyCommand* command = m_Keys.FindBinding(key))
                command->GetCommandText(result);
            else if (key == HOTKEY_F11)
                result = "toggle_hotkey_legend";
            else
                result = Format<128>("The key '%s' is unbound", arguments[0].c_str());
            return;
        }
        const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
        if (m_Keys.BindConsoleCommand(key, arguments[1].c_str(), rest, ""))
            result = "Ok";
        else
            result = Format<128>("The key '%s' is reserved and can not be rebound", arguments[0].c_str());
    }
};

class CHotKeys::CBindMenuCommand final : public CHotKeyEditCommand
{
public:
    explicit CBindMenuCommand(CHotKeys& keys)
        : CHotKeyEditCommand(keys, "bind_menu",
                             "The %s command binds a key to a debug menu item or page.\nUsage: %s key menu "
                             "[legend text]",
                             2, 3)
    {
    }

private:
    void Run(i32 key, const std::vector<std::string>& arguments, std::string& result) override
    {
        const char* legend = arguments.size() > 2 ? arguments[2].c_str() : nullptr;
        result = m_Keys.BindDebugMenu(key, arguments[1].c_str(), legend) ? "Ok"
                                                                           : "The key is reserved and can not be rebound";
    }
};

class CHotKeys::CBindScalarCommand final : public CHotKeyEditCommand
{
public:
    explicit CBindScalarCommand(CHotKeys& keys)
        : CHotKeyEditCommand(keys, "bind_scalar",
                             "The %s command binds two keys to a scalar console variable.\nUsage: %s key_dec "
                             "key_inc variable [legend text]",
                             3, 4)
    {
    }

private:
    void Run(i32 key, const std::vector<std::string>& arguments, std::string& result) override
    {
        const i32 increase = CHotKeys::GetKeyFromName(arguments[1].c_str());
        if (increase == 0)
        {
            result = Format<128>("Unknown key '%s'", arguments[1].c_str());
            return;
        }
        const char* legend = arguments.size() > 3 ? arguments[3].c_str() : nullptr;
        result = m_Keys.BindScalar(key, increase, arguments[2].c_str(), legend)
                     ? "Ok"
                     : "The key is reserved and can not be rebound";
    }
};

class CHotKeys::CUnbindCommand final : public CHotKeyEditCommand
{
public:
    explicit CUnbindCommand(CHotKeys& keys)
        : CHotKeyEditCommand(keys, "unbind", "The unbind command unbinds a previously bound hot key.\nUsage: %s key",
                             1, 1)
    {
    }

private:
    void Run(i32 key, const std::vector<std::string>& arguments, std::string& result) override
    {
        result = Format<128>(m_Keys.RemoveBinding(key) ? "The key '%s' was unbound"
                                                       : "The key '%s' is reserved and can not be unbound",
                             arguments[0].c_str());
    }
};

CHotKeys::CHotKeys(const SHotKeyHooks& hooks) : m_Hooks(hooks)
{
    m_Commands = {new CBindCommand(*this), new CBindScalarCommand(*this), new CBindMenuCommand(*this),
                  new CUnbindCommand(*this)};
    Instance = this;
}

CHotKeys::~CHotKeys()
{
    Shutdown();
    for (Base::IConsoleCommand* command : m_Commands)
        delete command;
    if (Instance == this)
        Instance = nullptr;
}

bool CHotKeys::PostInit()
{
    VD_ASSERT(Base::IKeyboardRouter::Instance);
    if (Base::IKeyboardRouter::Instance && !m_Listening)
    {
        Base::IKeyboardRouter::Instance->AddListener(this);
        m_Listening = true;
    }
    BindConsoleCommand(HOTKEY_F11, "toggle_hotkey_legend", {}, "Toggle show/hide hotkey legend");
    for (SHotKeyBinding& binding : m_Bindings)
        binding.m_Reserved = true;
    Base::IConsole* console = Base::GetConsole();
    VD_ASSERT_MSG(console, "CConsole::Instance");
    if (console)
        for (Base::IConsoleCommand* command : m_Commands)
            console->RegisterCommandUnowned(command);
    return true;
}

void CHotKeys::Shutdown()
{
    for (SHotKeyBinding& binding : m_Bindings)
        if (binding.m_Owned)
            delete binding.m_Command;
    m_Bindings.clear();
    if (Base::IConsole* console = Base::GetConsole())
        for (Base::IConsoleCommand* command : m_Commands)
            console->UnregisterCommand(command);
    if (m_Listening && Base::IKeyboardRouter::Instance)
        Base::IKeyboardRouter::Instance->RemoveListener(this);
    m_Listening = false;
}

namespace
{
std::vector<SHotKeyBinding>::const_iterator LowerBound(const std::vector<SHotKeyBinding>& bindings, i32 key)
{
    return std::lower_bound(bindings.begin(), bindings.end(), key,
                            [](const SHotKeyBinding& binding, i32 k) { return binding.m_Key < k; });
}
} // namespace

IHotKeyCommand* CHotKeys::FindBinding(i32 key) const
{
    auto it = LowerBound(m_Bindings, key);
    return (it != m_Bindings.end() && it->m_Key == key) ? it->m_Command : nullptr;
}

bool CHotKeys::RemoveBinding(i32 key)
{
    auto it = LowerBound(m_Bindings, key);
    if (it == m_Bindings.end() || it->m_Key != key)
        return true;
    if (it->m_Reserved)
        return false;
    if (it->m_Owned)
        delete it->m_Command;
    m_Bindings.erase(it);
    return true;
}

bool CHotKeys::AddBinding(i32 key, IHotKeyCommand* command, bool owned)
{
    VD_ASSERT(command);
    if (!command || !RemoveBinding(key))
        return false;
    m_Bindings.insert(LowerBound(m_Bindings, key), SHotKeyBinding{key, command, owned, false});
    return true;
}

bool CHotKeys::BindConsoleCommand(i32 key, const char* command_name, const std::vector<std::string>& arguments,
                                  const char* legend)
{
    VD_ASSERT(command_name);
    if (!command_name)
        return false;
    IHotKeyCommand* command = new CHotKeyConsoleCommand(command_name, arguments, legend);
    if (AddBinding(key, command, true))
        return true;
    delete command;
    return false;
}

bool CHotKeys::BindDebugMenu(i32 key, const char* menu_name, const char* legend)
{
    VD_ASSERT(menu_name);
    if (!menu_name)
        return false;
    IHotKeyCommand* command = new CHotKeyDebugMenuCommand(legend, menu_name);
    if (AddBinding(key, command, true))
        return true;
    delete command;
    return false;
}

bool CHotKeys::BindScalar(i32 decrease_key, i32 increase_key, const char* name, const char* legend)
{
    VD_ASSERT(name);
    if (!name)
        return false;
    const char* label = (legend && *legend) ? legend : name;
    IHotKeyCommand* decrease = new CHotKeyConsoleVarNumeric(name, Format<128>("Decrease %s", label), -1.0f);
    if (!AddBinding(decrease_key, decrease, true))
    {
        delete decrease;
        return false;
    }
    IHotKeyCommand* increase = new CHotKeyConsoleVarNumeric(name, Format<128>("Increase %s", label), 1.0f);
    if (!AddBinding(increase_key, increase, true))
    {
        delete increase;
        RemoveBinding(decrease_key);
        return false;
    }
    return true;
}

i32 CHotKeys::GetKeyFromName(const char* name)
{
    VD_ASSERT(name);
    if (!name)
        return 0;
    for (const SKeyName* row = KEY_NAMES; row->m_Code != 0; ++row)
        if (strcasecmp(row->m_Name, name) == 0)
            return row->m_Code;
    if (name[0] >= '!' && name[0] <= '~' && name[1] == '\0')
        return std::toupper(static_cast<unsigned char>(name[0]));
    return 0;
}

bool CHotKeys::GetKeyName(i32 key, std::string& name)
{
    for (const SKeyName* row = KEY_NAMES; row->m_Code != 0; ++row)
    {
        if (row->m_Code == key)
        {
            name = row->m_Name;
            return true;
        }
    }
    if (key >= 33 && key <= 126)
    {
        name = std::string(1, char(std::toupper(key)));
        return true;
    }
    return false;
}

bool CHotKeys::OnKey(i32 key)
{
    if (key >= 'a' && key <= 'z')
        key = key - 'a' + 'A';
    if (!m_LegendVisible && !FindBinding(key))
        return false;
    m_PendingKey = key;
    return true;
}

void CHotKeys::Update()
{
    const i32 key = m_PendingKey;
    if (key != 0)
    {
        m_LastKey = key;
        m_PendingKey = 0;
        if (IHotKeyCommand* command = FindBinding(key))
        {
            m_FeedbackText.clear();
            command->Execute(m_FeedbackText);
            m_FeedbackTime = m_FeedbackText.empty() ? 0.0f : 2.0f;
        }
        if (key == HOTKEY_F11)
        {
            m_LegendVisible = !m_LegendVisible;
            m_FeedbackTime = 0.0f;
        }
        if (m_LegendVisible)
        {
            if (key == KEY_UP && m_LegendFirstRow > 0)
                --m_LegendFirstRow;
            else if (key == KEY_DOWN)
                ++m_LegendFirstRow;
            if (m_Bindings.size() < size_t(m_LegendFirstRow) + HOTKEY_LEGEND_ROWS)
                m_LegendFirstRow = u32(std::max<i64>(0, i64(m_Bindings.size()) - HOTKEY_LEGEND_ROWS));
        }
    }
    if (m_LegendVisible)
    {
        Base::IConsole* console = Base::GetConsole();
        if ((console && console->IsEnabled()) || (m_Hooks.m_IsDebugMenuShown && m_Hooks.m_IsDebugMenuShown()))
            m_LegendVisible = false;
        else
            DrawLegend();
    }
    if (m_FeedbackTime > 0.0f)
    {
        if (m_FeedbackText.empty())
        {
            m_FeedbackTime = 0.0f;
            return;
        }
        const f32 alpha = std::min(m_FeedbackTime, 1.0f);
        VD_ASSERT((0.0f <= alpha) && (alpha <= 1.0f));
        const f32 colour[4] = {1.0f, 1.0f, 1.0f, alpha};
        if (m_Hooks.m_DrawText)
            m_Hooks.m_DrawText(0.015f, 0.026666665f, colour, m_FeedbackText.c_str());
        if (m_Hooks.m_GetFrameStep)
            m_FeedbackTime -= m_Hooks.m_GetFrameStep();
        else
            m_FeedbackTime -= Base::CClock::Instance ? Base::CClock::Instance->GetFrameStep() : 0.01f;
        if (m_FeedbackTime < 0.0f)
            m_FeedbackTime = 0.0f;
    }
}

void CHotKeys::DrawLegend()
{
    if (!m_Hooks.m_DrawText)
        return;
    const f32 white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_Hooks.m_DrawText(0.015f, 0.08f, white, "Keyboard Shortcuts");
    u32 line = 0;
    for (size_t row = m_LegendFirstRow; row < m_Bindings.size() && line < HOTKEY_LEGEND_ROWS; ++row, ++line)
    {
        const f32 y = 0.14f + 0.03f * f32(line);
        std::string name;
        if (GetKeyName(m_Bindings[row].m_Key, name))
            m_Hooks.m_DrawText(0.015f, y, white, name.c_str());
        std::string legend;
        m_Bindings[row].m_Command->GetLegendText(legend);
        if (!legend.empty())
            m_Hooks.m_DrawText(0.065f, y, white, legend.c_str());
    }
    char last_key_name[128] = "Last key pressed: ";
    std::string key_name;
    if (m_LastKey == 0)
        key_name = "NONE";
    else
        GetKeyName(m_LastKey, key_name);
    VD_ASSERT(strlen(last_key_name) + key_name.length() < sizeof(last_key_name));
    std::strncat(last_key_name, key_name.c_str(), sizeof(last_key_name) - std::strlen(last_key_name) - 1);
    m_Hooks.m_DrawText(0.015f, 0.95f, white, last_key_name);
}
