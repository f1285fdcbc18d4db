// Version information texts and their console switches.
#include "components/console/versioninfo.h"

#include <cstdio>
#include <cstring>

#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "components/filesystem/runtimecontainerloader.h"
#include "components/console/debugmenu.h"
#include "engine/property/variant.h"

namespace
{
constexpr u32 HASH_VERSION_INFO = 0x31326582;
constexpr u32 HASH_BRANCH = 0xD008FAAD;
constexpr u32 HASH_DATA_DATE = 0xC27F7955;
constexpr u32 HASH_DATA_TIME = 0x420FF89E;
constexpr u32 HASH_CHANGELIST = 0x3171FC53;
constexpr u32 HASH_MILESTONE = 0xF0743B91;
constexpr u32 HASH_MAJOR = 0x241011D4;
constexpr u32 HASH_MINOR = 0x575A9CB4;

/// Shown instead of numbers when the data carry no milestone.
constexpr const char* BUILD_TEXT = "Vordale-dev";

// The build configuration, in brackets after the version.
#if defined(VD_BUILD_FINAL)
constexpr const char* BUILD_CONFIGURATION = " (Release)";
#elif defined(VD_BUILD_PROFILE)
constexpr const char* BUILD_CONFIGURATION = " (Profile)";
#else
constexpr const char* BUILD_CONFIGURATION = " (Development)";
#endif

std::string ReadString(const SRuntimeContainerInstance& node, u32 hash)
{
    const SRuntimeContainerProperty property = node.FindProperty(hash);
    return property.GetType() == NVariant::T_VARIANT_STRING && property.GetString() ? property.GetString() : "";
}

i32 ReadInt(const SRuntimeContainerInstance& node, u32 hash)
{
    const SRuntimeContainerProperty property = node.FindProperty(hash);
    return property.GetType() == NVariant::T_VARIANT_INTEGER ? property.GetInt() : 0;
}

template <class... TArgs>
std::string Format(const char* format, TArgs... args)
{
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    return buffer;
}
} // namespace

std::string VersionCodeBuiltDate(const std::string& compile_date)
{
    static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto at = [&compile_date](size_t i) {
        const char c = i < compile_date.size() ? compile_date[i] : '0';
        return c == ' ' ? '0' : c;
    };
    i32 month = 0;
    for (i32 i = 0; i < 12; ++i)
        if (compile_date.compare(0, 3, MONTHS[i]) == 0)
            month = i + 1;
    std::string date;
    for (size_t i = 7; i < 11; ++i)
        date += at(i);
    date += Format("-%02d-", month);
    date += at(4);
    date += at(5);
    return date;
}

void BuildVersionTextsFromRoot(SVersionInformation& info, const SRuntimeContainerInstance* root)
{
    const std::string code_built = VersionCodeBuiltDate(info.m_CompileDate);
    const SRuntimeContainerInstance node =
        root && root->IsValid() ? root->FindChild(HASH_VERSION_INFO) : SRuntimeContainerInstance();
    if (!node.IsValid() || node.GetPropertyCount() == 0)
    {
        info.m_VersionLine = Format("Unknown version - Code built: %s", code_built.c_str());
        info.m_VersionText = "Unknown";
        info.m_BranchLine = Format("Code built: %s", code_built.c_str());
        return;
    }
    const i32 milestone = ReadInt(node, HASH_MILESTONE);
    info.m_VersionText = milestone != 0 ? Format("%d.%d.%d", milestone, ReadInt(node, HASH_MAJOR),
                                                 ReadInt(node, HASH_MINOR))
                                        : std::string(BUILD_TEXT);
    info.m_VersionLine = "Version: " + info.m_VersionText + BUILD_CONFIGURATION;
    info.m_BranchLine = Format("Branch: %s", ReadString(node, HASH_BRANCH).c_str());
    info.m_DataBuiltLine = Format("Data built: %s : %s", ReadString(node, HASH_DATA_DATE).c_str(),
                                  ReadString(node, HASH_DATA_TIME).c_str());
    info.m_CodeBuiltLine = Format("Code built: %s", code_built.c_str());
    info.m_ChangelistLine = Format("Last changelist: %d", ReadInt(node, HASH_CHANGELIST));
}

void BuildVersionTexts(SVersionInformation& info)
{
    CRuntimeContainerLoader loader("settings/build_version.bin");
    BuildVersionTextsFromRoot(info, loader.GetRoot());
}

void InitVersionInformation(SVersionInformation& info, const char* compile_date, CDebugMenu* menu)
{
    info.m_ShowVersion = false;
    info.m_ShowBuildInfo = false;
    info.m_CompileDate = compile_date ? compile_date : "";
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->RegisterVariable(&info.m_ShowVersion, "version", "shows version number", false);
        console->RegisterVariable(&info.m_ShowBuildInfo, "buildinfo", "shows build info", false);
    }
    if (menu)
    {
        menu->AddCommand("Dev|QA|Version information", "version");
        menu->AddCommand("Dev|QA|Build info", "buildinfo");
    }
    BuildVersionTexts(info);
}

void DrawVersionInformation(const SVersionInformation& info)
{
    if (!g_DebugRenderer || !(info.m_ShowVersion || info.m_ShowBuildInfo))
        return;
    const CVector4f white(1.0f, 1.0f, 1.0f, 1.0f);
    constexpr f32 LINE_STEP = 0.025f;
    f32 y = 0.02f;
    const auto line = [&](const std::string& text) {
        g_DebugRenderer->DrawText(text.c_str(), CVector2f(0.02f, y), white, 0.75f, 1);
        y += LINE_STEP;
    };
    if (info.m_ShowVersion)
        line(info.m_VersionLine);
    if (info.m_ShowBuildInfo)
        for (const std::string* text : {&info.m_VersionLine, &info.m_BranchLine, &info.m_DataBuiltLine,
                                        &info.m_CodeBuiltLine, &info.m_ChangelistLine})
            line(*text);
}

void ShutdownVersionInformation(SVersionInformation& /*info*/)
{
    if (Base::IConsole* console = Base::GetConsole())
    {
        console->UnregisterVariable(std::string("version"));
        console->UnregisterVariable(std::string("buildinfo"));
    }
}
