// The game console: command lines, output, history, built-in commands, the overlay and the library's
// "consolerun" function. Script files and their waits are in consolescript.cpp.
#include "components/console/console.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "libs/console/console.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/corelibs/memory/memory.h"

CConsole* CConsole::Instance = nullptr;

namespace
{
constexpr i32 KEY_BACK = 0x8008;
constexpr i32 KEY_TAB = 0x8009;
constexpr i32 KEY_RETURN = 0x800D;
constexpr i32 KEY_SPACE = 0x8020;
constexpr i32 KEY_PAGE_UP = 0x8021;
constexpr i32 KEY_PAGE_DOWN = 0x8022;
constexpr i32 KEY_END = 0x8023;
constexpr i32 KEY_HOME = 0x8024;
constexpr i32 KEY_LEFT = 0x8025;
constexpr i32 KEY_UP = 0x8026;
constexpr i32 KEY_RIGHT = 0x8027;
constexpr i32 KEY_DOWN = 0x8028;
constexpr i32 KEY_DELETE = 0x802E;
constexpr i32 KEY_CONSOLE_1 = 0x80C0;
constexpr i32 KEY_CONSOLE_2 = 0x80DC;

std::string ToLower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// Runs a command line for a remote tool over the console library, as a script line would run.
EConsoleResult ConsoleRunConsoleCommand(SConsoleFunctionContext& context)
{
    CConsole* console = static_cast<CConsole*>(context.m_UserData);
    if (!console || context.m_NumArguments < 1 || !context.m_Arguments[0].m_String)
        return E_CONSOLE_RESULT_ARGS_TOO_FEW;
    const std::string output = console->ExecuteRemote(context.m_Arguments[0].m_String);
    if (context.m_Output && context.m_OutputSize > 0)
        std::snprintf(context.m_Output, context.m_OutputSize, "%s", output.c_str());
    return E_CONSOLE_RESULT_OK;
}
} // namespace

// ---- Built-in commands ----------------------------------------------------------------------------

class CConsole::CHelpCommand final : public Base::IConsoleCommand
{
public:
    explicit CHelpCommand(CConsole& console) : m_Console(console) {}
    const char* GetName() const override { return "help"; }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.empty())
        {
            m_Console.PrintHelpLines();
            result.clear();
            return;
        }
        if (Base::IConsoleCommand* command = m_Console.FindCommand(arguments[0].c_str()))
            command->GetHelp(result);
        else
            result = "Command " + arguments[0] + " not found";
    }
    void GetHelp(std::string& help) const override { help = "help <command>"; }
    u32 GetCommandType() const override { return CT_Command; }
    std::string GetDefaultValue() const override { return std::string(); }

private:
    CConsole& m_Console;
};

class CConsole::CListCommand final : public Base::IConsoleCommand
{
public:
    explicit CListCommand(CConsole& console) : m_Console(console) {}
    const char* GetName() const override { return "list"; }
    void Execute(const std::vector<std::string>& arguments, std::string& /*result*/) override
    {
        const std::string search = arguments.empty() ? std::string() : ToLower(arguments[0]);
        for (Base::IConsoleCommand* command : m_Console.GetCommands())
            if (search.empty() || ToLower(command->GetName()).find(search) != std::string::npos)
                m_Console.Print(command->GetName());
    }
    void GetHelp(std::string& help) const override
    {
        help = "list <search string>: lists all commands including <search string>";
    }
    u32 GetCommandType() const override { return CT_Command; }
    std::string GetDefaultValue() const override { return std::string(); }

private:
    CConsole& m_Console;
};

class CConsole::CToggleCommand final : public Base::IConsoleCommand
{
public:
    explicit CToggleCommand(CConsole& console) : m_Console(console) {}
    const char* GetName() const override { return "toggle"; }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.empty())
        {
            result = "Please specify a variable name";
            return;
        }
        Base::IConsoleCommand* variable = m_Console.FindCommand(arguments[0].c_str());
        if (!variable)
            return;
        const std::vector<std::string> none;
        switch (variable->GetCommandType())
        {
        case CT_Bool:
            variable->Execute(none, result);
            if (result == "true")
                variable->Decrease(1.0f);
            else if (result == "false")
                variable->Increase(1.0f);
            variable->Execute(none, result);
            break;
        case CT_Int:
        case CT_UShort:
        case CT_UChar:
            variable->Execute(none, result);
            if (std::atoll(result.c_str()) <= 0)
                variable->Increase(1.0f);
            else
                variable->Decrease(1.0f);
            variable->Execute(none, result);
            break;
        default:
            result = "This type of variable is not supported";
            break;
        }
    }
    void GetHelp(std::string& help) const override { help = "toggle <variable name>: toggle value of a <variable name>"; }
    u32 GetCommandType() const override { return CT_Command; }
    std::string GetDefaultValue() const override { return std::string(); }

private:
    CConsole& m_Console;
};

class CConsole::CExecuteCommand final : public Base::IConsoleCommand
{
public:
    explicit CExecuteCommand(CConsole& console) : m_Console(console) {}
    const char* GetName() const override { return "execute"; }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.empty())
            result = "Which buttfile do you want to execute?";
        else
            m_Console.ReadButtfile(arguments[0]);
    }
    void GetHelp(std::string& help) const override { help = "execute <buttfile>"; }
    u32 GetCommandType() const override { return CT_Command; }
    std::string GetDefaultValue() const override { return std::string(); }

private:
    CConsole& m_Console;
};

// ---- Construction and lifecycle -------------------------------------------------------------------

namespace
{
/// The console's allocations (its lines, history and overlay text) are charged to tag 23.
struct SConsoleMemoryScope
{
    SConsoleMemoryScope() { MemoryScopePush(23); }
    ~SConsoleMemoryScope() { MemoryScopePop(); }
    SConsoleMemoryScope(const SConsoleMemoryScope&) = delete;
    SConsoleMemoryScope& operator=(const SConsoleMemoryScope&) = delete;
};
} // namespace

CConsole::CConsole(const SConsoleHooks& hooks) : m_Hooks(hooks)
{
    m_History.push_back("send_event ");
    m_BuiltIns = {new CHelpCommand(*this), new CListCommand(*this), new CToggleCommand(*this),
                  new CExecuteCommand(*this)};
    for (Base::IConsoleCommand* command : m_BuiltIns)
        RegisterCommandUnowned(command);
    if (g_ConsoleContext)
    {
        const EConsoleResult result =
            ConsoleFuncAdd(g_ConsoleContext, "consolerun", ConsoleRunConsoleCommand, this,
                           "Runs a command in the console like a butt file", 1, i32(E_CONSOLE_VAR_STRING));
        VD_ASSERT(result == E_CONSOLE_RESULT_OK);
        (void)result;
    }
    Instance = this;
    Base::SetConsole(this);
}

CConsole::~CConsole()
{
    if (m_Listening && Base::IKeyboardRouter::Instance)
        Base::IKeyboardRouter::Instance->RemoveListener(this);
    if (m_Subscribed)
        UnsubscribeAwaitedEvent();
    // The library must not call back into a console that is gone.
    if (g_ConsoleContext)
        ConsoleRemove(g_ConsoleContext, "consolerun");
    for (Base::IConsoleCommand* command : m_BuiltIns)
    {
        UnregisterCommand(command);
        delete command;
    }
    if (Instance == this)
        Instance = nullptr;
}

bool CConsole::PostInit()
{
    VD_ASSERT(Base::IKeyboardRouter::Instance);
    if (Base::IKeyboardRouter::Instance && !m_Listening)
    {
        Base::IKeyboardRouter::Instance->AddListener(this);
        m_Listening = true;
    }
    ResetLayout();
    return true;
}

void CConsole::Shutdown()
{
    if (m_Listening && Base::IKeyboardRouter::Instance)
        Base::IKeyboardRouter::Instance->RemoveListener(this);
    m_Listening = false;
    Stop();
}

void CConsole::ResetLayout()
{
    m_LineHeight = 0.02f;
    m_RunCommand = nullptr;
}

void CConsole::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    if (m_Hooks.m_SetActionMapInput)
        m_Hooks.m_SetActionMapInput(!enabled);
    if (enabled)
    {
        m_Output.push_front("Debug console v1.0");
        std::string ignored;
        m_BuiltIns[0]->Execute({}, ignored); // help: the three usage lines
    }
    else
    {
        m_Output.clear();
    }
}

void CConsole::PrintHelpLines()
{
    Print("Use: execute <buttfile> to execute a buttfile");
    Print("Use: list <search string> to list available commands");
    Print("Use: help <command> to show command options");
}

u32 CConsole::NowMs() const
{
    if (m_Hooks.m_GetTimeMs)
        return m_Hooks.m_GetTimeMs();
    return u32(TimerGetTicks() / (TIMER_FREQUENCY / 1000));
}

// ---- Output and command lines ---------------------------------------------------------------------

void CConsole::Print(const std::string& text)
{
    if (!m_Enabled)
        return;
    m_ScrollOffset = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            m_Output.push_front(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string> CConsole::Tokenize(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n')
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

std::string CConsole::DisplayLine(const std::string& line) const
{
    const std::vector<std::string> tokens = Tokenize(line);
    if (tokens.empty())
        return line;
    const Base::IConsoleCommand* command = FindCommand(tokens[0].c_str());
    const i32 secret = command ? command->GetSecretArgumentIndex() : -1;
    if (secret < 0 || size_t(secret) + 1 >= tokens.size())
        return line;
    std::string shown;
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (i > 0)
            shown += ' ';
        shown += (i == size_t(secret) + 1) ? std::string("****") : tokens[i];
    }
    return shown;
}

void CConsole::StartCommand(Base::IConsoleCommand* command, std::vector<std::string>&& arguments, bool echo)
{
    m_RunCommand = command;
    m_Echo = echo;
    m_Execution.m_Step = 0;
    m_Execution.m_Status = 0;
    m_Execution.m_Arguments.swap(arguments);
    m_Execution.m_Result.clear();
}

bool CConsole::ContinueCommand(std::string* copy)
{
    const bool complete = m_RunCommand->ExecuteUpdate(m_Execution);
    if (!complete)
    {
        VD_ASSERT(complete == true || m_RunCommand->GetType() == Base::IConsoleCommand::CT_ExecuteUpdate);
        return false;
    }
    if (!m_Execution.m_Result.empty())
    {
        Print(m_Execution.m_Result);
        if (m_Echo)
            VD_LOG_WARNING("BUTTCMD", "%s", m_Execution.m_Result.c_str());
    }
    if (copy)
        *copy = m_Execution.m_Result;
    m_RunCommand = nullptr;
    m_Execution.m_Arguments.clear();
    m_Execution.m_Result.clear();
    return true;
}

std::string CConsole::ExecuteInputLine(bool add_to_history)
{
    std::string result;
    if (!m_Enabled)
        return result;
    std::vector<std::string> tokens = Tokenize(m_InputLine);
    if (tokens.empty())
        return result;
    if (add_to_history)
    {
        const std::string shown = DisplayLine(m_InputLine);
        Print(shown);
        m_History.push_front(shown);
        m_HistoryIndex = -1;
    }
    const std::string name = tokens[0];
    m_InputLine.clear();
    m_Cursor = 0;
    if (Base::IConsoleCommand* command = FindCommand(name.c_str()))
    {
        tokens.erase(tokens.begin());
        StartCommand(command, std::move(tokens), false);
        ContinueCommand(&result);
    }
    else
    {
        Print("Illegal command: " + name);
    }
    return result;
}

std::string CConsole::ExecuteImmediate(const std::string& line)
{
    if (!m_Enabled)
        return std::string();
    std::vector<std::string> tokens = Tokenize(line);
    if (tokens.empty())
        return std::string();
    Base::IConsoleCommand* command = FindCommand(tokens[0].c_str());
    if (!command)
        return std::string();
    Base::SConsoleExecution execution;
    execution.m_Arguments.assign(tokens.begin() + 1, tokens.end());
    const bool complete = command->ExecuteUpdate(execution);
    VD_ASSERT(complete == true || command->GetType() == Base::IConsoleCommand::CT_ExecuteUpdate);
    (void)complete;
    return execution.m_Result;
}

std::string CConsole::ExecuteRemote(const std::string& line)
{
    const bool was_enabled = m_Enabled;
    m_Enabled = true;
    const std::string output = ExecuteImmediate(line);
    m_Enabled = was_enabled;
    return output;
}

// ---- Frame update, keys and the overlay -----------------------------------------------------------

void CConsole::Update(f32 dt)
{
    SConsoleMemoryScope scope;
    if (m_RunCommand)
    {
        ContinueCommand(nullptr);
    }
    else
    {
        const i32 key = m_PendingKey;
        m_PendingKey = 0;
        if (key != 0)
            HandleKey(key);
        if (GetPendingCount() > 0)
            ProcessPendingCommand(true);
    }
    m_Openness = std::clamp(m_Openness + (m_Enabled ? 6.0f : -6.0f) * dt, 0.0f, 1.0f);
}

bool CConsole::OnKey(i32 key)
{
    if (!m_Enabled && key != KEY_CONSOLE_1 && key != KEY_CONSOLE_2)
        return false;
    m_PendingKey = key;
    m_LastKey = key;
    return true;
}

i32 CConsole::ConsumeLastKey()
{
    const i32 key = m_LastKey;
    m_LastKey = 0;
    return key;
}

void CConsole::SetInputLine(const char* text)
{
    if (!m_Enabled || !text)
        return;
    SConsoleMemoryScope scope;
    m_InputLine = text;
    m_Cursor = i32(m_InputLine.size());
}

void CConsole::HandleKey(i32 key)
{
    if (key == 96 || key == 167 || key == KEY_CONSOLE_1 || key == KEY_CONSOLE_2)
    {
        SetEnabled(!IsEnabled());
        return;
    }
    if (!m_Enabled)
        return;
    const i32 length = i32(m_InputLine.size());
    const auto set_cursor = [this](i32 cursor) { m_Cursor = std::clamp(cursor, 0, i32(m_InputLine.size())); };
    if ((key >= 32 && key <= 127) || key == KEY_SPACE)
    {
        const char c = key == KEY_SPACE ? ' ' : char(key);
        m_InputLine.insert(size_t(std::clamp(m_Cursor, 0, length)), 1, c);
        set_cursor(m_Cursor + 1);
        return;
    }
    const i32 page = m_LineHeight > 0.0f ? i32(m_Height / m_LineHeight) : 0;
    switch (key)
    {
    case KEY_BACK:
        if (m_Cursor > 0 && m_Cursor <= length)
        {
            m_InputLine.erase(size_t(m_Cursor - 1), 1);
            set_cursor(m_Cursor - 1);
        }
        break;
    case KEY_DELETE:
        if (m_Cursor >= 0 && m_Cursor < length)
            m_InputLine.erase(size_t(m_Cursor), 1);
        break;
    case KEY_TAB:
        Complete();
        break;
    case KEY_RETURN:
        ExecuteInputLine(true);
        break;
    case KEY_PAGE_UP:
        if (m_LineHeight > 0.0f && size_t(m_ScrollOffset + page) < m_Output.size())
            m_ScrollOffset += page;
        break;
    case KEY_PAGE_DOWN:
        if (m_LineHeight > 0.0f)
            m_ScrollOffset = std::max(0, m_ScrollOffset - page);
        break;
    case KEY_END:
        set_cursor(m_Cursor + 1024);
        break;
    case KEY_HOME:
        set_cursor(m_Cursor - 1023);
        break;
    case KEY_LEFT:
        set_cursor(m_Cursor - 1);
        break;
    case KEY_RIGHT:
        set_cursor(m_Cursor + 1);
        break;
    case KEY_UP:
    case KEY_DOWN:
        if (!m_History.empty())
        {
            m_HistoryIndex = std::clamp(m_HistoryIndex + (key == KEY_UP ? 1 : -1), 0, i32(m_History.size()) - 1);
            m_InputLine = m_History[size_t(m_HistoryIndex)];
            set_cursor(i32(m_InputLine.size()));
        }
        break;
    default:
        break;
    }
}

namespace
{
/// Longest common prefix of the texts, character for character.
std::string CommonPrefix(const std::vector<std::string>& texts)
{
    if (texts.empty())
        return std::string();
    std::string prefix = texts[0];
    for (const std::string& text : texts)
    {
        size_t n = 0;
        while (n < prefix.size() && n < text.size() && prefix[n] == text[n])
            ++n;
        prefix.resize(n);
    }
    return prefix;
}
} // namespace

void CConsole::Complete()
{
    Print("------------");
    if (m_Cursor > 0 && m_InputLine.find(' ') != std::string::npos)
    {
        const std::vector<std::string> tokens = Tokenize(m_InputLine);
        if (tokens.empty())
            return;
        Base::IConsoleCommand* command = FindCommand(tokens[0].c_str());
        if (!command)
            return;
        const std::string partial = tokens.size() == 2 ? tokens[1] : std::string();
        std::vector<std::string> candidates;
        command->AutoCompleteArgument(partial, candidates);
        for (const std::string& candidate : candidates)
            Print(candidate);
        m_InputLine = tokens[0] + " " + CommonPrefix(candidates);
        m_Cursor = i32(m_InputLine.size());
        return;
    }
    const std::string typed = ToLower(m_InputLine);
    std::vector<std::string> names;
    for (Base::IConsoleCommand* command : GetCommands())
    {
        const std::string name = command->GetName();
        if (ToLower(name.substr(0, typed.size())) == typed)
        {
            Print(name);
            names.push_back(name);
        }
    }
    std::string result = CommonPrefix(names);
    if (!result.empty() && FindCommand(result.c_str()))
        result += ' ';
    if (!result.empty())
    {
        m_InputLine = result;
        m_Cursor = i32(m_InputLine.size());
    }
}

std::string CConsole::BuildOverlayText() const
{
    const size_t cursor = size_t(std::clamp(m_Cursor, 0, i32(m_InputLine.size())));
    std::vector<std::string> lines;
    lines.push_back("# " + m_InputLine.substr(0, cursor) + "|" + m_InputLine.substr(cursor));
    size_t index = size_t(std::max(0, m_ScrollOffset));
    for (f32 room = m_Height - 2.0f * m_LineHeight; m_LineHeight > 0.0f && m_LineHeight < room; room -= m_LineHeight)
    {
        lines.push_back(index < m_Output.size() ? "> " + m_Output[index] : std::string(">"));
        ++index;
    }
    std::string text;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    {
        text += *it;
        if (it + 1 != lines.rend())
            text += '\n';
    }
    return text;
}

void CConsole::Render()
{
    if (!(m_Openness > 0.0f) || !(m_LineHeight > 0.0f))
        return;
    SConsoleMemoryScope scope;
    const std::string text = BuildOverlayText();
    if (m_Hooks.m_DrawRect)
    {
        const f32 panel[4] = {0.1f, 0.0f, 0.0f, 0.5f};
        const f32 edge[4] = {0.7f, 0.7f, 0.7f, 1.0f};
        m_Hooks.m_DrawRect(0.0f, 0.795f * m_Openness - 0.795f, 1.5f, 0.795f, panel);
        m_Hooks.m_DrawRect(0.0f, 0.795f * m_Openness, 1.5f, 0.002f, edge);
    }
    if (m_Hooks.m_DrawText)
        m_Hooks.m_DrawText(10.0f, 10.0f, 0.6f * m_Openness, text.c_str());
}
