// The game console: the registry of commands and variables with its output and history, the
// built-in commands, script files with their pending-command queue and waits, the overlay's keys,
// line editing and drawing, and the "consolerun" function of the console library.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/base/consoleregistry.h"
#include "components/console/keyboardrouter.h"

/// What the console needs from the rest of the program; every member may be null.
struct SConsoleHooks
{
    /// Real time of the engine clock in milliseconds (null: the performance counter).
    u32 (*m_GetTimeMs)() = nullptr;
    /// True while the streamer has outstanding requests.
    bool (*m_IsStreamerBusy)() = nullptr;
    /// Switches the action map's input on or off (the overlay takes the keyboard while open).
    void (*m_SetActionMapInput)(bool enabled) = nullptr;
    /// Subscribes the console to, or unsubscribes it from, a named event, which then arrives through
    /// CConsole::HandleEvent (null: the process-wide event system is used).
    void (*m_SubscribeEvent)(const char* name) = nullptr;
    void (*m_UnsubscribeEvent)(const char* name) = nullptr;
    /// Draws a filled rectangle in screen units (origin top left) in colour (r, g, b, a).
    void (*m_DrawRect)(f32 x, f32 y, f32 width, f32 height, const f32* colour) = nullptr;
    /// Draws white text at a pixel position with a scale.
    void (*m_DrawText)(f32 x, f32 y, f32 scale, const char* text) = nullptr;
};

class CConsoleEventWaiter;

class CConsole final : public Base::CConsoleRegistry, public Base::IAppSystem, public Base::IKeyboardRouter::IListener
{
public:
    /// Registers the built-in commands and, when the console library's context exists, "consolerun".
    explicit CConsole(const SConsoleHooks& hooks = SConsoleHooks());
    ~CConsole() override;

    /// The process-wide console (also Base::GetConsole while it lives), or null.
    static CConsole* Instance;

    // Application-system steps.
    const char* GetName() const override { return "CConsole"; }
    bool Init(const Base::SAppSystemStartup* /*params*/) override { return true; }
    /// Listens to the keyboard router and resets the layout.
    bool PostInit() override;
    void Shutdown() override;

    bool IsEnabled() const override { return m_Enabled; }
    /// Opening shows "Debug console v1.0" and the help lines and takes input from the action map;
    /// closing clears the output and gives input back.
    void SetEnabled(bool enabled) override;
    void ResetLayout();
    void Stop() {}
    /// Once per frame: continues a running command, or handles the last key and processes one pending
    /// line with waits allowed; slides the overlay.
    void Update(f32 dt);
    void Render();
    void Print(const std::string& text) override;
    bool QueueCommand(const char* line) override;

    /// Reads a script into the pending queue: autostart (0 none, 1, 2 "new_game", 3 "test") and demo
    /// are its directives' results. False for a refused name or a missing file.
    bool ReadButtfile(const std::string& name, i32* autostart, bool* demo);
    bool ReadButtfile(const std::string& name) override;
    /// The script that RunStartupButtfile runs ("-buttfile=" of the command line).
    void SetStartupButtfile(const std::string& name) { m_StartupButtfile = name; }
    /// Reads the start-up script (when named) and runs all of it at once, without waits.
    void RunStartupButtfile();

    /// Runs the input line (enter); with `add_to_history` the line is printed and kept in the history.
    std::string ExecuteInputLine(bool add_to_history);
    /// Runs a line's first step at once (while enabled) and returns its output; prints nothing.
    std::string ExecuteImmediate(const std::string& line);
    /// A remote tool's line ("consolerun"): runs as ExecuteImmediate with the console enabled for the
    /// call, leaving the overlay as it was.
    std::string ExecuteRemote(const std::string& line);
    /// Sets the input line while the overlay is open; the cursor moves to its end.
    void SetInputLine(const char* text);
    /// The event system's delivery: ends an event wait on the awaited event.
    void HandleEvent(const std::string& name);
    /// Runs one pending line (see Update); with waits not allowed wait commands are ordinary names.
    void ProcessPendingCommand(bool allow_wait);
    bool IsScriptWaiting();

    bool OnKey(i32 key) override;

    // Registration names of the game code, over the registry's own.
    /// A bool under a dotted name or a "|"-separated path (a path is also the menu path).
    bool AddBoolVariable(bool* value, const char* name, const char* help, u32 flags = 0);
    bool AddFloatVariable(f32* value, const char* name, f32 step);
    bool AddIntVariable(i32* value, const char* name, i32 step);
    /// A float with a range, shown as a slider labelled `label`.
    bool AddFloatSlider(f32* value, const char* name, const char* label, f32 minimum, f32 maximum, f32 step);
    bool RemoveVariable(const char* name);
    /// Plain commands: no arguments, output printed by the callback; or one or two text arguments whose
    /// callback returns the text the console shows. A wrong argument count answers the help text.
    bool RegisterCommand(const char* name, const char* help, void (*callback)());
    bool RegisterCommand(const char* name, const char* help, std::string (*callback)(const std::string&));
    bool RegisterCommand(const char* name, const char* help,
                         std::string (*callback)(const std::string&, const std::string&),
                         i32 secret_argument = -1);
    using Base::CConsoleRegistry::RegisterCommand;

    // Read-outs for the overlay, the debug menu and tests.
    const std::deque<std::string>& GetOutputLines() const { return m_Output; }
    const std::deque<std::string>& GetHistory() const { return m_History; }
    const std::string& GetInputLine() const { return m_InputLine; }
    i32 GetCursor() const { return m_Cursor; }
    f32 GetOpenness() const { return m_Openness; }
    i32 GetScrollOffset() const { return m_ScrollOffset; }
    size_t GetPendingCount();
    bool IsCommandRunning() const { return m_RunCommand != nullptr; }
    /// The last key taken, read and reset by the scripting bridge.
    i32 ConsumeLastKey();
    /// Builds the overlay's text as Render prints it.
    std::string BuildOverlayText() const;

    /// Splits a command line at blanks, tabs and newlines; no quoting.
    static std::vector<std::string> Tokenize(const std::string& line);

private:
    class CHelpCommand;
    class CListCommand;
    class CToggleCommand;
    class CExecuteCommand;

    void StartCommand(Base::IConsoleCommand* command, std::vector<std::string>&& arguments, bool echo);
    bool ContinueCommand(std::string* copy);
    void HandleKey(i32 key);
    void Complete();
    void PrintHelpLines();
    /// The line as it may be shown, logged and kept: a command's secret argument becomes "****".
    std::string DisplayLine(const std::string& line) const;
    u32 NowMs() const;
    /// Event waits through the hooks, or through the event system when there are none.
    void SubscribeAwaitedEvent();
    void UnsubscribeAwaitedEvent();

    SConsoleHooks m_Hooks;
    f32 m_Width = 0.75f;
    f32 m_Height = 0.75f;
    f32 m_LineHeight = 0.0f;
    i32 m_Cursor = 0;
    f32 m_Openness = 0.0f;
    bool m_Enabled = false;
    std::deque<std::string> m_History;
    std::deque<std::string> m_Output;
    i32 m_HistoryIndex = -1;
    std::string m_InputLine;

    // Script waits.
    bool m_Waiting = false;
    u32 m_FramesLeft = 60;
    u32 m_WaitUntilMs = 0;
    bool m_WaitingForLoading = false;
    bool m_WaitingForEvent = false;
    bool m_Subscribed = false;
    std::string m_AwaitedEvent;
    CConsoleEventWaiter* m_EventWaiter = nullptr;

    std::deque<std::string> m_Pending;
    std::mutex m_PendingMutex;
    i32 m_ScrollOffset = 0;
    std::string m_StartupButtfile;

    std::vector<Base::IConsoleCommand*> m_BuiltIns;
    Base::SConsoleExecution m_Execution;
    bool m_Echo = false;
    Base::IConsoleCommand* m_RunCommand = nullptr;
    i32 m_PendingKey = 0;
    i32 m_LastKey = 0;
    bool m_Listening = false;
};
