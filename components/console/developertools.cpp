// Creation, per-frame update and shutdown of the developer tools.
#include "components/console/developertools.h"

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
    m_Menu->Initialize();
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
    m_Router->Update();
    m_HotKeys->Update();
    m_Console->Update(dt);
}

void CDeveloperTools::Render()
{
    m_Console->Render();
}
