// The graphics console commands.
#include "game/debugtools/gfxconsolecommands.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "components/base/basehelpers.h"
#include "components/base/consoleregistry.h"
#include "components/devtools/debugdraw.h"
#include "components/console/debugmenu.h"
#include "components/graphics/graphicsengine.h"
#include "engine/camera/lodsettings.h"
#include "engine/math/vector.h"
#include "libs/console/console.h"
#include "libs/corelibs/base/assert.h"
#include "libs/profile/profiler.h"

bool CGfxConsoleCommands::s_ShowLightErrors = false;
bool CGfxConsoleCommands::s_ShowLightWarnings = false;
bool CGfxConsoleCommands::s_IndicateErrorLights = false;
bool CGfxConsoleCommands::s_IndicateWarningLights = false;
bool CGfxConsoleCommands::s_DebugTimeOfDay = true;

namespace
{
using NGraphicsEngine::CGraphicsEngine;

bool s_Registered = false;
GfxShaderBundleLoader s_ShaderBundleLoader = nullptr;
std::vector<Base::IConsoleCommand*> s_Commands;
std::vector<const char*> s_LibraryFunctions;
// The reference-image entries live as long as the debug menu that shows them.
i32 s_ReferenceImageIndex = 0;
bool s_ReferenceImageFull = false;

const char* const LIGHT_SWITCHES[4] = {
    "Dev|Graphics|Dynamic Lights|Debug|Show light errors",
    "Dev|Graphics|Dynamic Lights|Debug|Show light warnings",
    "Dev|Graphics|Dynamic Lights|Debug|Indicate error lights",
    "Dev|Graphics|Dynamic Lights|Debug|Indicate warning lights",
};

/// True when `name` contains `pattern` (case-sensitive); an empty pattern matches everything.
bool Matches(const char* name, const std::string& pattern)
{
    return pattern.empty() || std::strstr(name, pattern.c_str()) != nullptr;
}

class CLoadShaderBundleCommand : public CGfxCommandBase
{
public:
    CLoadShaderBundleCommand() : CGfxCommandBase("gfx.load.shaderbundle", CT_Command) {}
    void Execute(const std::vector<std::string>& arguments, std::string&) override
    {
        if (arguments.empty())
            return;
        if (CGraphicsEngine* engine = CGraphicsEngine::Instance)
            engine->WaitForDrawThread();
        const std::string bundle = arguments[0].empty() ? std::string("Shaders") : arguments[0];
        char file[1024];
        std::snprintf(file, sizeof(file), "%s%s%s", bundle.c_str(), "_R", ".shader_bundle");
        if (s_ShaderBundleLoader)
            s_ShaderBundleLoader(file);
    }
};

class CRenderBlockControlCommand : public CGfxCommandBase
{
public:
    CRenderBlockControlCommand() : CGfxCommandBase("gfx.renderblock", CT_Command) {}
    void GetHelp(std::string& help) const override { help = CGfxConsoleCommands::GetRenderBlockHelp(); }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.empty())
        {
            result = CGfxConsoleCommands::GetRenderBlockHelp();
            return;
        }
        CGraphicsEngine* engine = CGraphicsEngine::Instance;
        const std::string& command = arguments[0];
        const std::string pattern = arguments.size() > 1 ? arguments[1] : std::string();
        const bool has_pattern = arguments.size() > 1;
        enum EAction
        {
            E_LIST,
            E_ENABLE,
            E_DISABLE,
        } action;
        if (command == "list")
            action = E_LIST;
        else if (command == "disable" || command == "disable-all")
            action = E_DISABLE;
        else if (command == "enable" || command == "enable-all")
            action = E_ENABLE;
        else
        {
            result = "Unknown Command \"" + command + "\"";
            return;
        }
        const bool all = command == "enable-all" || command == "disable-all";
        if (action != E_LIST && !all && !has_pattern)
        {
            result = CGfxConsoleCommands::GetRenderBlockHelp();
            return;
        }
        if (!engine)
            return;
        for (u32 i = 0; i < CGraphicsEngine::RENDER_BLOCK_TYPE_COUNT; ++i)
        {
            NGraphicsEngine::SRenderBlockType* type = engine->GetRenderBlockType(i);
            if (!type || (!all && !Matches(type->m_Name, pattern)))
                continue;
            if (action == E_LIST)
                result += std::string(type->m_Name) + "\n";
            else if (action == E_DISABLE && type->m_Enabled)
            {
                type->m_Enabled = false;
                result += std::string("Disabling ") + type->m_Name + "\n";
            }
            else if (action == E_ENABLE && !type->m_Enabled)
            {
                type->m_Enabled = true;
                result += std::string("Enabling ") + type->m_Name + "\n";
            }
        }
    }
};

class CSetModeCommand : public CGfxCommandBase
{
public:
    CSetModeCommand() : CGfxCommandBase("setmode", CT_Simple) {}
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.size() < 2)
        {
            result = "Syntax: setmode Width Height {Fullscreen {RefreshRate }}";
            return;
        }
        CGraphicsEngine* engine = CGraphicsEngine::Instance;
        if (!engine)
            return;
        const i32 fullscreen = arguments.size() > 2 ? std::atoi(arguments[2].c_str()) : -1;
        const i32 refresh_rate = arguments.size() > 3 ? std::atoi(arguments[3].c_str()) : -1;
        if (!engine->ChangeMode(std::atoi(arguments[0].c_str()), std::atoi(arguments[1].c_str()), fullscreen,
                                refresh_rate, false))
            result = "Mode change failed";
    }
};

class CVSyncCommand : public CGfxCommandBase
{
public:
    CVSyncCommand() : CGfxCommandBase("vsync", CT_Simple) {}
    void Execute(const std::vector<std::string>& arguments, std::string&) override
    {
        if (CGraphicsEngine* engine = CGraphicsEngine::Instance)
            engine->SetVSync(arguments.empty() ? !engine->GetVSync() : std::atoi(arguments[0].c_str()) != 0);
    }
};

class CGammaCommand : public CGfxCommandBase
{
public:
    CGammaCommand() : CGfxCommandBase("gamma", CT_Simple) {}
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.empty())
        {
            result = "No gamma value specified";
            return;
        }
        if (CGraphicsEngine* engine = CGraphicsEngine::Instance)
            engine->SetGammaOverride(true, f32(std::atof(arguments[0].c_str())));
    }
};

class CScreenshotCommand : public CGfxCommandBase
{
public:
    CScreenshotCommand() : CGfxCommandBase("screenshot", CT_Simple) {}
    void Execute(const std::vector<std::string>& arguments, std::string&) override
    {
        VD_ASSERT_TEXT(HasDebugOutputFolder(), "CFile::HasDebugOutputPath()");
        if (arguments.size() > 3)
            return;
        CGraphicsEngine* engine = CGraphicsEngine::Instance;
        if (!engine)
            return;
        engine->WaitForDrawThread();
        if (CDebugMenu::Instance && CDebugMenu::Instance->IsShown())
            CDebugMenu::Instance->SetShown(false);
        std::string file;
        i32 width = m_Width;
        i32 height = m_Height;
        if (arguments.empty())
        {
            const std::time_t now = std::time(nullptr);
            struct tm local_time = {};
            localtime_r(&now, &local_time);
            file = CGfxConsoleCommands::MakeScreenshotName(GetDebugOutputFolder(), local_time);
        }
        else
        {
            file = arguments[0];
            if (arguments.size() >= 2)
            {
                width = std::atoi(arguments[1].c_str());
                height = arguments.size() == 3 ? std::atoi(arguments[2].c_str()) : -1;
            }
        }
        engine->TakeScreenshot(file.c_str(), width, height, 1);
    }

    i32 m_Width = -1;
    i32 m_Height = -1;
    i32 m_Msaa = 1;
};

/// A command that runs one function and writes nothing.
class CActionCommand : public CGfxCommandBase
{
public:
    CActionCommand(const char* name, void (*action)()) : CGfxCommandBase(name, CT_Simple), m_Action(action) {}
    void Execute(const std::vector<std::string>&, std::string&) override { m_Action(); }

private:
    void (*m_Action)();
};

void ReloadLightingGradients()
{
    VD_PROFILE_SCOPE("ReloadLightingGradientsCommand");
    // The landscape's effect settings are fixed in this engine: nothing to reload.
}

void RebuildAtmosphericScattering()
{
    VD_PROFILE_SCOPE("RebuildAtmosphericScattering");
    if (CGraphicsEngine* engine = CGraphicsEngine::Instance)
        engine->WaitForDrawThread();
}

void PostEffectsFade()
{
    // The post effects of this engine do not fade.
}

void ToggleForce30FPS()
{
    CGraphicsEngine* engine = CGraphicsEngine::Instance;
    if (!engine)
        return;
    engine->ToggleForce30FPS();
    if (CDebugMenu::Instance)
        CDebugMenu::Instance->SetEntryText("ToggleForce30FPS", engine->IsForce30FPS()
                                                                   ? "ToggleForce30FPS - (currently on)"
                                                                   : "ToggleForce30FPS - (currently off)");
}

void ShowTestPicture()
{
}

/// The console library's call of a command: its text arguments, the command's Execute, and an error
/// result when the command wrote output.
EConsoleResult CallCommand(SConsoleFunctionContext& context)
{
    Base::IConsoleCommand* command = static_cast<Base::IConsoleCommand*>(context.m_UserData);
    if (!command)
        return E_CONSOLE_RESULT_FUNCTION_ERROR;
    std::vector<std::string> arguments;
    for (u32 i = 0; i < context.m_NumArguments; ++i)
        if (context.m_Arguments && context.m_Arguments[i].m_String)
            arguments.emplace_back(context.m_Arguments[i].m_String);
    std::string output;
    command->Execute(arguments, output);
    return output.empty() ? E_CONSOLE_RESULT_OK : E_CONSOLE_RESULT_FUNCTION_ERROR;
}

void AddLibraryFunction(const char* name, Base::IConsoleCommand* command, const char* help, u32 count)
{
    if (!g_ConsoleContext)
        return;
    const EConsoleResult result =
        count == 1 ? ConsoleFuncAdd(g_ConsoleContext, name, &CallCommand, command, help, 1, E_CONSOLE_VAR_STRING)
                   : ConsoleFuncAdd(g_ConsoleContext, name, &CallCommand, command, help, 2, E_CONSOLE_VAR_STRING,
                                    E_CONSOLE_VAR_STRING);
    if (result == E_CONSOLE_RESULT_OK)
        s_LibraryFunctions.push_back(name);
}
} // namespace

const char* CGfxConsoleCommands::GetRenderBlockHelp()
{
    return "Control RenderBlocks: gfx.renderblock <command> <option>\n"
           "list\t\t\t: Prints a list of all known render blocks\n"
           "disable <name> : Disables all render blocks matching substring <name>\n"
           "enable <name>  : Enables all render blocks matching substring <name>\n"
           "enable-all\t\t: Re-enables all render blocks\n"
           "disable-all\t: Disables all render blocks\n";
}

std::string CGfxConsoleCommands::MakeScreenshotName(const std::string& folder, const struct tm& local_time)
{
    char name[128];
    std::snprintf(name, sizeof(name), "Screenshot_%d-%02d-%02d_%02d_%02d_%02d.bmp", local_time.tm_year + 1900,
                  local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min,
                  local_time.tm_sec);
    return folder + name;
}

bool CGfxConsoleCommands::IsRegistered()
{
    return s_Registered;
}

void CGfxConsoleCommands::Register(GfxShaderBundleLoader shader_bundle_loader)
{
    if (s_Registered)
        return;
    s_Registered = true;
    s_ShaderBundleLoader = shader_bundle_loader;
    Base::IConsole* console = Base::GetConsole();
    if (console)
    {
        console->RegisterVariable(&g_LodUseMagFactor, LOD_USE_MAG_FACTOR_NAME, LOD_USE_MAG_FACTOR_HELP, false);
        console->RegisterVariable(&g_LodMagFactorExponent, LOD_MAG_FACTOR_EXPONENT_NAME, LOD_MAG_FACTOR_EXPONENT_HELP,
                                  0.1f, false);
    }
    CScreenshotCommand* screenshot = new CScreenshotCommand();
    CLoadShaderBundleCommand* shader_bundle = new CLoadShaderBundleCommand();
    CRenderBlockControlCommand* render_block = new CRenderBlockControlCommand();
    CActionCommand* reference_image = new CActionCommand("gfx.reference.image", &ShowTestPicture);
    s_Commands = {shader_bundle,
                  render_block,
                  new CSetModeCommand(),
                  new CVSyncCommand(),
                  new CGammaCommand(),
                  screenshot,
                  new CActionCommand("debug_landscape_reloadgradients", &ReloadLightingGradients),
                  new CActionCommand("rebuild_atmospheric_scattering", &RebuildAtmosphericScattering),
                  new CActionCommand("posteffects_fadein", &PostEffectsFade),
                  new CActionCommand("posteffects_fadeout", &PostEffectsFade),
                  new CActionCommand("toggle_force30fps", &ToggleForce30FPS),
                  reference_image};
    AddLibraryFunction("gfx.load.shaderbundle", shader_bundle, "Load shader bundle", 1);
    AddLibraryFunction("gfx.renderblock", render_block, "Control Render Blocks", 1);
    AddLibraryFunction("gfx.reference.image", reference_image, "Show reference image", 2);
    if (CDebugMenu::Instance)
    {
        CDebugMenu::Instance->AddInt(&s_ReferenceImageIndex, "Dev|Graphics|ReferenceImage|ReferenceImageIndex", 1);
        CDebugMenu::Instance->AddBool(&s_ReferenceImageFull, "Dev|Graphics|ReferenceImage|ReferenceImageFull");
    }
    if (console)
    {
        for (Base::IConsoleCommand* command : s_Commands)
        {
            console->RegisterCommandUnowned(command);
            if (command == screenshot)
            {
                console->RegisterVariable(&screenshot->m_Width, "screenshots_width", "", 10, false);
                console->RegisterVariable(&screenshot->m_Height, "screenshots_height", "", 10, false);
                console->RegisterVariable(&screenshot->m_Msaa, "screenshots_msaa", "", 1, false);
            }
        }
        console->RegisterVariable(&s_DebugTimeOfDay, "debug_timeofday", "", false);
        bool* switches[4] = {&s_ShowLightErrors, &s_ShowLightWarnings, &s_IndicateErrorLights,
                             &s_IndicateWarningLights};
        for (u32 i = 0; i < 4; ++i)
            console->RegisterVariable(switches[i], LIGHT_SWITCHES[i], "", true);
    }
}

void CGfxConsoleCommands::Unregister()
{
    if (!s_Registered)
        return;
    s_Registered = false;
    Base::IConsole* console = Base::GetConsole();
    for (const char* name : s_LibraryFunctions)
        if (g_ConsoleContext)
            ConsoleRemove(g_ConsoleContext, name);
    s_LibraryFunctions.clear();
    if (console)
    {
        for (const char* name : {"screenshots_width", "screenshots_height", "screenshots_msaa", "debug_timeofday",
                                 LOD_USE_MAG_FACTOR_NAME, LOD_MAG_FACTOR_EXPONENT_NAME})
            console->UnregisterVariable(std::string(name));
        for (const char* name : LIGHT_SWITCHES)
            console->UnregisterVariable(std::string(name));
        for (Base::IConsoleCommand* command : s_Commands)
            console->UnregisterCommand(command);
    }
    for (Base::IConsoleCommand* command : s_Commands)
        delete command;
    s_Commands.clear();
    s_ShaderBundleLoader = nullptr;
}

void CGfxConsoleCommands::PerformTasks()
{
    VD_PROFILE_SCOPE("CGfxConsoleCommands_PerformTasks");
    // The light manager of this engine keeps no lights, so there is nothing to compare.
    CheckDuplicateLights(nullptr, 0);
}

void CGfxConsoleCommands::CheckDuplicateLights(const SGfxDebugLight* lights, u32 count)
{
    if (!(s_ShowLightErrors || s_ShowLightWarnings || s_IndicateErrorLights || s_IndicateWarningLights) || !lights)
        return;
    const CVector4f red(1.0f, 0.0f, 0.0f, 1.0f);
    bool heading_shown = false;
    i32 y = 380;
    for (u32 i = 1; i < count; ++i)
    {
        if (std::memcmp(&lights[i], &lights[i - 1], sizeof(SGfxDebugLight)) != 0)
            continue;
        const SGfxDebugLight& light = lights[i];
        if (s_ShowLightErrors)
        {
            if (!heading_shown)
                DebugPrintScreen(100, 300, red, 1.0f, "%s",
                                 "Error: Exact binary duplicate lights are active!\nThis will degrade performance and "
                                 "potentially cause visual artifacts.\nFix plix! Duplicates found at:");
            heading_shown = true;
            DebugPrintScreen(100, y, red, 1.0f, "(%.0f, %.0f, %.0f)", f64(light.m_Position[0]),
                             f64(light.m_Position[1]), f64(light.m_Position[2]));
            y += 16;
        }
        if (s_IndicateErrorLights && g_DebugRenderer)
        {
            const f32 brightest =
                std::max({light.m_Colour[0], light.m_Colour[1], light.m_Colour[2], 0.00001f});
            g_DebugRenderer->DrawSphere(CVector3f(light.m_Position[0], light.m_Position[1], light.m_Position[2]),
                                        light.m_Radius,
                                        CVector4f(light.m_Colour[0] / brightest, light.m_Colour[1] / brightest,
                                                  light.m_Colour[2] / brightest, 1.0f),
                                        false);
        }
    }
}
