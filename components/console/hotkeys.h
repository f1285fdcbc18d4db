// Hot keys: single keys bound to console commands, events, debug-menu items and steps of numeric
// console variables, with the "bind" commands, feedback texts and the on-screen legend.
#pragma once

#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/base/iconsole.h"
#include "components/console/keyboardrouter.h"

/// The action of one binding.
class IHotKeyCommand
{
public:
    virtual ~IHotKeyCommand() {}
    /// Runs the action; `feedback` gets a text to show (empty for none).
    virtual void Execute(std::string& feedback) = 0;
    virtual void GetLegendText(std::string& text) const = 0;
    /// The binding written back as command text.
    virtual void GetCommandText(std::string& text) const = 0;
};

/// One row of the binding table.
struct SHotKeyBinding
{
    i32 m_Key;
    IHotKeyCommand* m_Command;
    bool m_Owned;
    bool m_Reserved;
};

/// What hot keys need from the rest of the program; every member may be null.
struct SHotKeyHooks
{
    /// Sends every registered event named in the space-separated text.
    void (*m_SendEventsByName)(const char* names) = nullptr;
    /// Seconds of the frame step (null: the clock's, or 0.01 without a clock).
    f32 (*m_GetFrameStep)() = nullptr;
    /// Draws text at a normalised screen position in colour (r, g, b, a).
    void (*m_DrawText)(f32 x, f32 y, const f32* colour, const char* text) = nullptr;
    /// Asks the debug menu to go to the item or page at the path.
    void (*m_GoToDebugMenu)(const char* path) = nullptr;
    /// True while the debug menu is shown.
    bool (*m_IsDebugMenuShown)() = nullptr;
};

constexpr i32 HOTKEY_F11 = 0x807A;
/// Rows the legend shows at most.
constexpr u32 HOTKEY_LEGEND_ROWS = 26;

class CHotKeys final : public Base::IAppSystem, public Base::IKeyboardRouter::IListener
{
public:
    explicit CHotKeys(const SHotKeyHooks& hooks = SHotKeyHooks());
    ~CHotKeys() override;
    CHotKeys(const CHotKeys&) = delete;
    CHotKeys& operator=(const CHotKeys&) = delete;

    /// The process-wide hot keys, or null.
    static CHotKeys* Instance;

    const char* GetName() const override { return "CHotKeys"; }
    bool Init(const Base::SAppSystemStartup* /*params*/) override { return true; }
    /// Listens to the router, binds F11 to the legend (reserved) and registers the four commands.
    bool PostInit() override;
    /// Deletes every owned binding, unregisters the commands and stops listening.
    void Shutdown() override;

    bool OnKey(i32 key) override;
    /// Once per frame: runs the binding of the pending key, scrolls and draws the legend, fades the
    /// feedback text.
    void Update();

    /// Binds the key; false when its existing binding is reserved.
    bool AddBinding(i32 key, IHotKeyCommand* command, bool owned);
    /// Removes the key's binding; true when there is none left, false when it is reserved.
    bool RemoveBinding(i32 key);
    IHotKeyCommand* FindBinding(i32 key) const;
    bool BindConsoleCommand(i32 key, const char* command_name, const std::vector<std::string>& arguments,
                            const char* legend);
    bool BindDebugMenu(i32 key, const char* menu_name, const char* legend);
    bool BindScalar(i32 decrease_key, i32 increase_key, const char* name, const char* legend);

    /// The key code of a key name (case-insensitive) or of one printable character; 0 when none.
    static i32 GetKeyFromName(const char* name);
    /// The key's name; false (and `name` untouched) for a code without one.
    static bool GetKeyName(i32 key, std::string& name);

    // Read-outs.
    const std::vector<SHotKeyBinding>& GetBindings() const { return m_Bindings; }
    bool IsLegendVisible() const { return m_LegendVisible; }
    u32 GetLegendFirstRow() const { return m_LegendFirstRow; }
    const std::string& GetFeedbackText() const { return m_FeedbackText; }
    f32 GetFeedbackTime() const { return m_FeedbackTime; }
    const SHotKeyHooks& GetHooks() const { return m_Hooks; }

private:
    class CBindCommand;
    class CBindScalarCommand;
    class CBindMenuCommand;
    class CUnbindCommand;

    void DrawLegend();

    SHotKeyHooks m_Hooks;
    i32 m_PendingKey = 0;
    i32 m_LastKey = 0;
    f32 m_FeedbackTime = 0.0f;
    std::string m_FeedbackText;
    bool m_LegendVisible = false;
    u32 m_LegendFirstRow = 0;
    std::vector<SHotKeyBinding> m_Bindings;
    std::vector<Base::IConsoleCommand*> m_Commands;
    bool m_Listening = false;
};
