// The developer tools as the game states run them: the keyboard router, the debug menu, the hot keys
// and the console, created and initialised in that order and updated once per frame.
#pragma once

#include <memory>
#include <string>

#include "components/console/console.h"
#include "components/console/debugmenu.h"
#include "components/console/hotkeys.h"
#include "components/console/keyboardrouter.h"

struct SDeveloperToolsParams
{
    SConsoleHooks m_ConsoleHooks;
    SHotKeyHooks m_HotKeyHooks;
    /// The start-up script ("-buttfile="), run at once by Start; empty for none.
    std::string m_StartupButtfile;
    /// A script read into the pending queue by Start and run one line per frame; empty for none.
    std::string m_AutorunButtfile;
};

class CDeveloperTools
{
public:
    /// Creates the router, the console, the hot keys and the menu and initialises them.
    explicit CDeveloperTools(const SDeveloperToolsParams& params);
    /// Shuts them down in reverse order.
    ~CDeveloperTools();
    CDeveloperTools(const CDeveloperTools&) = delete;
    CDeveloperTools& operator=(const CDeveloperTools&) = delete;

    /// Runs the start-up script and queues the autorun script.
    void Start();
    /// Once per frame: the router, the hot keys, then the console (which advances scripts).
    void Update(f32 dt);
    /// Draws the console overlay.
    void Render();

    CKeyboardRouter& GetRouter() { return *m_Router; }
    CConsole& GetConsole() { return *m_Console; }
    CHotKeys& GetHotKeys() { return *m_HotKeys; }
    CDebugMenu& GetMenu() { return *m_Menu; }

private:
    std::string m_Autorun;
    std::unique_ptr<CKeyboardRouter> m_Router;
    std::unique_ptr<CConsole> m_Console;
    std::unique_ptr<CHotKeys> m_HotKeys;
    std::unique_ptr<CDebugMenu> m_Menu;
};

/// One frame of the developer tools that the game system manager created: the router, the hot keys,
/// then the console; a missing system is skipped.
void DeveloperToolsUpdate(f32 dt);
/// Installs the creators of the keyboard router, the console, the hot keys and the debug menu with the
/// game system manager (call before it registers its core systems).
void GameConsoleInstallSystemCreators();
