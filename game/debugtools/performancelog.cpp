// The performance log and the memory-dump commands.
#include "game/debugtools/performancelog.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <map>

#include "components/base/basehelpers.h"
#include "components/appsystem/clock.h"
#include "components/console/debugmenu.h"
#include "components/graphics/graphicsengine.h"
#include "engine/ulvcore/scopemanager.h"
#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameobject/gameobjectmap.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/log.h"
#include "libs/hashstring/hashstring.h"

namespace
{
constexpr size_t MAX_DUMP_NAME = 28;
constexpr size_t MAX_PATH_LENGTH = 255;
constexpr size_t LINE_BUFFER = 1024;
constexpr u32 GRAPHICS_RESOURCE_TYPES = 23;

/// Appends one formatted line, cut to the line buffer as the log always was.
void Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* format, ...)
{
    char buffer[LINE_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    out += buffer;
}

/// The registry's text of a class hash without its "0x%08x = " prefix; "(empty)" for the empty name.
std::string ClassNameText(u32 hash)
{
    if (hash == 0xDEADBEEFu)
        return "(empty)";
    return HashStringLookupName(hash, "*");
}

const char* const GRAPHICS_RESOURCE_NAMES[16] = {
    "UNMOVABLE",     "TEXTURE", "RENDERTARGET",   "SURFACE",        "INDEXBUFFER",       "VERTEXBUFFER",
    "VERTEXPROGRAM", "FRAGMENTPROGRAM", "CONSTANTBUFFER", "VERTEXDECLARATION", "CONTEXT", "DEVICE",
    "COMMANDBUFFER", "RENDERSETUP", "SAMPLERSTATE", "OCCLUSIONQUERY",
};

const char* const MEMORY_ITEMS[13] = {
    "system", "system_targeted", "system_video", "system_video_targeted", "gfx_internal_video",
    "gfx_internal_main", "gfx_internal_video_max", "gfx_internal_main_max", "image", "stack", "other", "real",
    "external",
};
} // namespace

std::string PerformanceLogSanitizeName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
    {
        const unsigned char ch = static_cast<unsigned char>(c);
        if (std::isalnum(ch) && ch < 0x80)
            continue;
        if (c == '-')
            continue;
        c = c == '/' ? '\\' : '_';
    }
    return out;
}

std::string PerformanceLogMakePath(const std::string& folder, const std::string& dump_name, const struct tm& local_time)
{
    const std::string name = dump_name.substr(0, MAX_DUMP_NAME);
    char path[MAX_PATH_LENGTH + 1];
    std::snprintf(path, sizeof(path), "%s%s/%s_%02d%02d_%02d%02d.xml", folder.c_str(), "memory_dumps", name.c_str(),
                  local_time.tm_mon + 1, local_time.tm_mday, local_time.tm_hour, local_time.tm_min);
    return path;
}

std::string PerformanceLogBuild()
{
    std::string out;
    Line(out, "<?xml-stylesheet type=\"text/xsl\" href=\"..\\style.xsl\"?>\n");
    Line(out, "<performancelog>\n");
    Line(out, "\t<information>\n");
    Line(out, "\t\t<item name=\"platform\" value=\"%s\" />\n", GetCurrentPlatformName());
    const Base::CClock* clock = Base::CClock::Instance;
    const f32 fps = !clock ? 0.0f : clock->IsPaused() ? 100000.0f : clock->GetInverseFrameStep();
    Line(out, "\t\t<item name=\"fps\" value=\"%.3f\" />\n", f64(fps));
    Line(out, "\t\t<item name=\"bound_by\" value=\"%s\" />\n", "CPU");
    CVector3f position(0.0f, 0.0f, 0.0f);
    CVector3f direction(0.0f, 0.0f, 0.0f);
    if (NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance)
        if (const CCamera* camera = cameras->GetCurrentCamera())
        {
            position = camera->GetPosition();
            direction = camera->GetForward();
        }
    Line(out, "\t\t<item name=\"position\" value=\"%.3f,%.3f,%.3f\" />\n", f64(position.x), f64(position.y),
         f64(position.z));
    Line(out, "\t\t<item name=\"view_dir\" value=\"%.3f,%.3f,%.3f\" />\n", f64(direction.x), f64(direction.y),
         f64(direction.z));
    Line(out, "\t</information>\n");

    // Live game objects by class, in ascending order of the class hash.
    std::map<u32, i32> counts;
    ForEachGameObject([&](const boost::shared_ptr<CGameObject>& object) {
        if (object)
            ++counts[object->GetClassName().m_Hash];
    });
    const CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    Line(out, "\t<gameobjects>\n");
    for (const auto& [hash, count] : counts)
    {
        const IGameObjectCreator* creator = factory ? factory->FindCreator(hash) : nullptr;
        const i32 size = creator ? i32(creator->GetObjectSize()) : 0;
        Line(out, "\t\t<object name=\"%s\" count=\"%d\" size=\"%d\" totalsize=\"%d\"/>\n", ClassNameText(hash).c_str(),
             count, size, size * count);
    }
    Line(out, "\t</gameobjects>\n");
    Line(out, "\t<pfxinstances>\n");
    Line(out, "\t</pfxinstances>\n");
    Line(out, "\t<memoryoverview>\n");
    for (const char* item : MEMORY_ITEMS)
        Line(out, "\t\t<item name=\"%s\" used=\"%d\" allocated=\"%d\" free=\"%d\"/>\n", item, 0, 0, 0);
    Line(out, "\t</memoryoverview>\n");
    Line(out, "\t<graphicsdevice>\n");
    for (u32 type = 0; type < GRAPHICS_RESOURCE_TYPES; ++type)
    {
        char unnamed[32];
        std::snprintf(unnamed, sizeof(unnamed), "TYPE_%u", type);
        const char* name = type < ARRAY_LENGTH(GRAPHICS_RESOURCE_NAMES) ? GRAPHICS_RESOURCE_NAMES[type] : unnamed;
        Line(out, "\t\t<resourcetype name=\"%s\" used_video=\"%d\" used_system=\"%d\" />\n", name, 0, 0);
    }
    Line(out, "\t</graphicsdevice>\n");
    Line(out, "\t<internal>\n");
    Line(out, "\t</internal>\n");
    // The graphics engine's resource listing: this engine keeps no graphics resources to list.
    Line(out, "\t<graphics>");
    Line(out, "\t</graphics>");
    Line(out, "\t<models>\n");
    Line(out, "\t\t<item name=\"MODEL INFO NOT AVALIABLE\" size=\"0\"/>\n");
    Line(out, "\t</models>\n");
    Line(out, "\t<animations>\n");
    Line(out, "\t</animations>\n");
    Line(out, "\t<animationscripts>\n");
    Line(out, "\t</animationscripts>\n");
    Line(out, "</performancelog>\n");
    return out;
}

bool WritePerformanceLogTo(const std::string& folder, const std::string& dump_name)
{
    DirectoryCreate(folder.c_str());
    DirectoryCreate((folder + "memory_dumps").c_str());
    const std::time_t now = std::time(nullptr);
    struct tm local_time = {};
    localtime_r(&now, &local_time);
    const std::string path = PerformanceLogMakePath(folder, dump_name, local_time);
    // Written whole or not at all: a failed write never leaves half a log over an earlier one.
    CFileSaver saver(path.c_str());
    if (!saver.GetHandle())
    {
        VD_LOG_ERROR("DEFAULT", "Failed to open '%s' for writing", path.c_str());
        return false;
    }
    const std::string text = PerformanceLogBuild();
    saver.Write(text.data(), text.size());
    const EFileResult written = saver.Commit();
    if (written != E_FILE_OK)
    {
        VD_LOG_ERROR("DEFAULT", "Failed to write '%s': %s", path.c_str(), FileGetResultString(written));
        return false;
    }
    return true;
}

bool WritePerformanceLog(const std::string& dump_name)
{
    VD_ASSERT_TEXT(HasDebugOutputFolder(), "CFile::HasDebugOutputPath()");
    if (!HasDebugOutputFolder())
        return false;
    return WritePerformanceLogTo(GetDebugOutputFolder(), dump_name);
}

// ---- Commands ----

CDumpMemoryUse::CDumpMemoryUse() : CDumpMemoryUse("mem.dump", CT_Command)
{
}

CDumpMemoryUse::CDumpMemoryUse(const char* name, u32 type) : m_Name(name), m_Type(type)
{
    if (Base::IConsole* console = Base::GetConsole())
        m_Registered = console->RegisterCommandUnowned(this);
}

CDumpMemoryUse::~CDumpMemoryUse()
{
    if (m_Registered)
        if (Base::IConsole* console = Base::GetConsole())
            console->UnregisterCommand(this);
}

void CDumpMemoryUse::Execute(const std::vector<std::string>& arguments, std::string&)
{
    WritePerformanceLog(PerformanceLogSanitizeName(arguments.empty() ? std::string("Dump") : arguments[0]));
}

CDumpMemoryUseDebugMenu::CDumpMemoryUseDebugMenu() : CDumpMemoryUse("mem.dump.menu", CT_Simple)
{
    if (CDebugMenu::Instance && m_Registered)
        m_MenuRegistered = CDebugMenu::Instance->AddCommand("Dev|Performance|Memory|Dump report", m_Name);
}

CDumpMemoryUseDebugMenu::~CDumpMemoryUseDebugMenu()
{
    (void)m_MenuRegistered;
}
