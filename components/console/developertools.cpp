// Creation, per-frame update and shutdown of the developer tools.
#include "components/console/developertools.h"

#include "components/gamesystem/gamesystemmanager.h"

CDeveloperTools::CDeveloperTools(const SDeveloperToolsParams& params)
    : m_Autorun(params.m_AutorunButtfile), m_Router(std::make_unique<CKeyboardRouter>()),
      m_Console(std::make_unique<CConsole>(params.m_ConsoleHooks)),
      m_HotKeys(std::make_unique<CHotKeys>(params.m_HotKeyHooks)), m_Menu(std::make_unique<CDebugMenu>())
{
    m_Router->Init(nullptr);
    m_Router->PostInit();
    m_Console->Init(nullptr);
    m_Console->PostInit();
    m_HotKeys->Init(nullptr);
    m_HotKeys->PostInit();
    m_Menu->Init(nullptr);
    m_Menu->PostInit();
    m_Console->SetStartupButtfile(params.m_StartupButtfile);
}

CDeveloperTools::~CDeveloperTools()
{
    m_Menu.reset();
    m_HotKeys->Shutdown();
    m_HotKeys.reset();
    m_Console->Shutdown();
    m_Console.reset();
    m_Router->Shutdown();
    m_Router.reset();
}

void CDeveloperTools::Start()
{
    m_Console->RunStartupButtfile();
    if (!m_Autorun.empty())
        m_Console->ReadButtfile(m_Autorun);
}

void CDeveloperTools::Update(f32 dt)
{
    DeveloperToolsUpdate(dt);
}

void DeveloperToolsUpdate(f32 dt)
{
    if (Base::IKeyboardRouter::Instance)
        Base::IKeyboardRouter::Instance->Update();
    if (CHotKeys::Instance)
        CHotKeys::Instance->Update();
    if (CConsole::Instance)
        CConsole::Instance->Update(dt);
}

void GameConsoleInstallSystemCreators()
{
    GameSystemSetCreatorFactory("CKeyboardRouter", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CKeyboardRouter, Base::IKeyboardRouter>(name);
    });
    GameSystemSetCreatorFactory("CConsole", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CConsole>(name);
    });
    GameSystemSetCreatorFactory("CHotKeys", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CHotKeys>(name);
    });
    GameSystemSetCreatorFactory("CDebugMenu", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CDebugMenu>(name);
    });
}

void CDeveloperTools::Render()
{
    m_Console->Render();
}
