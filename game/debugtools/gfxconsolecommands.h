// Graphics console commands: screenshots, display mode, vertical sync, gamma, render-block switches,
// shader bundles, lighting reloads, post-effect fades, the frame-rate cap, and the duplicate-light check
// of the dynamic-light debug switches.
#pragma once

#include <string>
#include <vector>

#include "components/base/iconsole.h"
#include "libs/corelibs/base/types.h"

/// Loads a shader-bundle file ("<name>_R.shader_bundle"); false when it could not.
typedef bool (*GfxShaderBundleLoader)(const char* file_name);

/// The fields of a light record that the duplicate check shows; records are compared whole.
struct SGfxDebugLight
{
    f32 m_Position[3];
    f32 m_Colour[3];
    f32 m_Radius;
};

/// A graphics console command: its name and kind; Execute is the command's own.
class CGfxCommandBase : public Base::IConsoleCommand
{
public:
    CGfxCommandBase(const char* name, u32 type) : m_Name(name), m_Type(type) {}
    const char* GetName() const override { return m_Name; }
    void GetHelp(std::string&) const override {}
    u32 GetCommandType() const override { return m_Type; }
    std::string GetDefaultValue() const override { return std::string(); }

private:
    const char* m_Name;
    u32 m_Type;
};

class CGfxConsoleCommands
{
public:
    /// Registers the variables and the commands (once; a second call does nothing). The loader may be
    /// null (shader bundles are then not loaded).
    static void Register(GfxShaderBundleLoader shader_bundle_loader);
    /// Unregisters and deletes everything Register made; nothing when not registered.
    static void Unregister();
    static bool IsRegistered();
    /// Once a frame: the duplicate-light check over the light manager's lights of this frame.
    static void PerformTasks();
    /// The duplicate-light check over a list of lights (see PerformTasks).
    static void CheckDuplicateLights(const SGfxDebugLight* lights, u32 count);

    /// The render-block command's help text.
    static const char* GetRenderBlockHelp();
    /// The screenshot name of the local time, below the debug output folder.
    static std::string MakeScreenshotName(const std::string& folder, const struct tm& local_time);

    /// The dynamic-light debug switches.
    static bool s_ShowLightErrors;
    static bool s_ShowLightWarnings;
    static bool s_IndicateErrorLights;
    static bool s_IndicateWarningLights;
    /// "debug_timeofday" (nothing here reads it).
    static bool s_DebugTimeOfDay;
};
