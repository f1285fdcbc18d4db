// The program's option table: one entry per option with its value kind, range and help line; the
// parser, the help text and the option record all come from it.
#include "application/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "libs/corelibs/text/printf.h"

namespace
{
enum EOptionKind : u8
{
    E_OPTION_FLAG,    ///< exact word; sets a byte to 1
    E_OPTION_INT,     ///< "name=value", signed integer in [min, max]
    E_OPTION_FLOAT,   ///< "name=value", float in [min, max]
    E_OPTION_TEXT,    ///< "name=value" or "name value", a bounded text
    E_OPTION_IGNORED, ///< known, read elsewhere (memory options); listed in the help only
};

struct SOptionEntry
{
    const char* m_Name;
    EOptionKind m_Kind;
    i64 m_Min;
    i64 m_Max;
    void* (*m_Field)(SProgramOptions* options);
    u32 m_FieldSize;
    const char* m_Help;
};

#define VD_FIELD(member) [](SProgramOptions* o) -> void* { return &o->member; }, u32(sizeof(SProgramOptions::member))
#define VD_DISPLAY(member)                                                                                   \
    [](SProgramOptions* o) -> void* { return &o->m_Display.member; }, u32(sizeof(SDisplayOptions::member))
#define VD_CRASH(member)                                                                                     \
    [](SProgramOptions* o) -> void* { return &o->m_CrashReporter.member; }, u32(sizeof(SCrashReporterOptions::member))

u8* SetOne(SProgramOptions* options, void* (*field)(SProgramOptions*))
{
    u8* flag = static_cast<u8*>(field(options));
    *flag = 1;
    return flag;
}

const SOptionEntry g_Options[] = {
    // Display.
    {"/failsafe", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_Failsafe), "start with safe display settings"},
    {"/fullscreen", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_Fullscreen), "full-screen display"},
    {"/windowed", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_Windowed), "windowed display"},
    {"/borderless", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_Borderless), "borderless window"},
    {"/width=", E_OPTION_INT, 1, 16384, VD_DISPLAY(m_Width), "display width in pixels"},
    {"/height=", E_OPTION_INT, 1, 16384, VD_DISPLAY(m_Height), "display height in pixels"},
    {"/refreshrate=", E_OPTION_INT, 1, 1000, VD_DISPLAY(m_RefreshRate), "refresh rate in hertz"},
    {"/vsync=", E_OPTION_INT, 0, 4, VD_DISPLAY(m_VSync), "vertical sync interval (0 off)"},
    {"/dxadapter=", E_OPTION_INT, 0, 64, VD_DISPLAY(m_Adapter), "display adapter index"},
    {"/aniso=", E_OPTION_INT, 0, 16, VD_DISPLAY(m_Aniso), "anisotropic filtering level"},
    {"/shadowres=", E_OPTION_INT, 0, 16384, VD_DISPLAY(m_ShadowResolution), "shadow map resolution"},
    {"/ssao=", E_OPTION_INT, 0, 8, VD_DISPLAY(m_Ssao), "ambient occlusion quality"},
    {"/posteffects=", E_OPTION_INT, 0, 8, VD_DISPLAY(m_PostEffects), "post-effect quality"},
    {"/lodfactor=", E_OPTION_FLOAT, 0, 100, VD_DISPLAY(m_LodFactor), "level-of-detail distance factor"},
    {"/vignette=", E_OPTION_INT, 0, 1, VD_DISPLAY(m_Vignette), "vignette on (1) or off (0)"},
    {"/worldscene=", E_OPTION_TEXT, 0, 0, VD_DISPLAY(m_WorldScene), "world scene to load"},
    {"/nolandscape", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_NoLandscape), "run without the landscape"},
    {"/graphics-preset", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_GraphicsPreset), "apply the graphics preset"},
    {"/h", E_OPTION_FLAG, 0, 0, VD_FIELD(m_Help), "print this help and exit"},
    // Process.
    {"--uac_admin", E_OPTION_FLAG, 0, 0, VD_FIELD(m_UacAdmin), "ask for an elevated relaunch"},
    {"-openautomate", E_OPTION_FLAG, 0, 0, VD_FIELD(m_OpenAutomate), "run the benchmark-automation command loop"},
    {"-allowmultipleinstances", E_OPTION_FLAG, 0, 0, VD_FIELD(m_AllowMultipleInstances),
     "allow more than one running instance"},
    {"-disableinputwhenoutoffocus", E_OPTION_FLAG, 0, 0, VD_FIELD(m_DisableInputWhenOutOfFocus),
     "ignore input while the window has no focus"},
    {"--window", E_OPTION_FLAG, 0, 0, VD_FIELD(m_Window), "open a window: keyboard, mouse and pads through SDL"},
    {"-j", E_OPTION_INT, 0, CPU_FRAGMENT_THREADS_UNLIMITED, VD_FIELD(m_CpuFragmentThreads),
     "-jN: number of CPU-fragment workers"},
    {"--frames=", E_OPTION_INT, 1, 0x7FFFFFFF, VD_FIELD(m_Frames), "close after this many frames"},
    {"-buttfile=", E_OPTION_TEXT, 0, 0, VD_FIELD(m_Buttfile), "start-up script to run"},
    {"-bookmark=", E_OPTION_TEXT, 0, 0, VD_FIELD(m_Bookmark), "player-start override"},
    {"consolemenu", E_OPTION_FLAG, 0, 0, VD_FIELD(m_ConsoleMenu), "list console commands under Console|"},
    {"reserve=", E_OPTION_INT, 0, 255, VD_FIELD(m_ReserveNumber), "reserve number recorded by scrub files"},
    // Asserts and crash reporting.
    {"--ignore-all-asserts", E_OPTION_FLAG, 0, 0, VD_FIELD(m_IgnoreAllAsserts), "log failed asserts and go on"},
    {"--disable-crash-reporter", E_OPTION_INT, 0, 0, VD_CRASH(m_Enabled), "no crash reports"},
    {"--enable-crash-reporter", E_OPTION_INT, 1, 1, VD_CRASH(m_Enabled), "write crash reports"},
    {"--disable-send-crash-report", E_OPTION_INT, 0, 0, VD_CRASH(m_SendReport), "keep crash reports local"},
    {"--enable-send-crash-report", E_OPTION_INT, 1, 1, VD_CRASH(m_SendReport), "send crash reports"},
    {"--crash-report-uitype", E_OPTION_TEXT, 0, 0, VD_CRASH(m_UiType), "crash dialog: ui, msgbox or none"},
    {"--crash-reporter-host", E_OPTION_TEXT, 0, 0, VD_CRASH(m_Host), "crash-report host"},
    // Read at the program entry and by the file-system set-up.
    {"-mem_*", E_OPTION_IGNORED, 0, 0, nullptr, 0,
     "memory options (-mem_reserve -mem_debug -mem_tag -mem_fill -mem_map -mem_age -mem_native -mem_trace "
     "-mem_panic_util -mem_shark ...), also read from memory.cfg"},
    {"--vfs-*", E_OPTION_IGNORED, 0, 0, nullptr, 0, "virtual file system mounts"},
    // Read by the physics memory at start-up.
    {"/physicsmemory*", E_OPTION_IGNORED, 0, 0, nullptr, 0,
     "physics memory kind after '=' or ':' (freelist_large_block, freelist, checking, simple, optimizer, leak)"},
};

#undef VD_FIELD
#undef VD_DISPLAY
#undef VD_CRASH

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool ParseInteger(const char* text, i64 min, i64 max, i64* out)
{
    if (!text[0])
        return false;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max)
        return false;
    *out = value;
    return true;
}

bool ParseFloat(const char* text, f64 min, f64 max, f64* out)
{
    if (!text[0])
        return false;
    errno = 0;
    char* end = nullptr;
    f64 value = std::strtod(text, &end);
    // Comparisons written so that a NaN fails them.
    if (errno != 0 || *end != '\0' || !(value >= min && value <= max))
        return false;
    *out = value;
    return true;
}

void StoreInteger(void* field, u32 size, i64 value)
{
    if (size == sizeof(u8))
        *static_cast<u8*>(field) = u8(value);
    else if (size == sizeof(u32))
        std::memcpy(field, &value, sizeof(u32)); // i32 and u32 share the low four bytes
}

/// The option an argument names: exact words for flags; prefixes for valued options.
const SOptionEntry* FindOption(const char* argument, const char** out_value)
{
    for (const SOptionEntry& entry : g_Options)
    {
        const std::size_t length = std::strlen(entry.m_Name);
        switch (entry.m_Kind)
        {
        case E_OPTION_FLAG:
            if (std::strcmp(argument, entry.m_Name) == 0)
                return &entry;
            break;
        case E_OPTION_INT:
        case E_OPTION_FLOAT:
            // "-j" takes its number in the same argument; every other valued option ends in '='. The
            // crash-reporter switches are exact words whose value is fixed.
            if (entry.m_Name[length - 1] == '=' || std::strcmp(entry.m_Name, "-j") == 0)
            {
                if (StartsWith(argument, entry.m_Name))
                {
                    *out_value = argument + length;
                    return &entry;
                }
            }
            else if (std::strcmp(argument, entry.m_Name) == 0)
            {
                *out_value = nullptr;
                return &entry;
            }
            break;
        case E_OPTION_TEXT:
            if (entry.m_Name[length - 1] == '=')
            {
                if (StartsWith(argument, entry.m_Name))
                {
                    *out_value = argument + length;
                    return &entry;
                }
            }
            else if (std::strcmp(argument, entry.m_Name) == 0 ||
                     (StartsWith(argument, entry.m_Name) && argument[length] == '='))
            {
                *out_value = argument[length] == '=' ? argument + length + 1 : nullptr;
                return &entry;
            }
            break;
        case E_OPTION_IGNORED:
            break;
        }
    }
    return nullptr;
}

SProgramOptionsResult Fail(i32 index, const char* argument, const char* what)
{
    SProgramOptionsResult result;
    result.m_Ok = false;
    result.m_BadArgument = index;
    SNPrintf(result.m_Message, sizeof(result.m_Message), "bad command-line argument '%.200s': %s", argument, what);
    return result;
}
} // namespace

SProgramOptionsResult ProgramOptionsParse(i32 argc, const char* const* argv, SProgramOptions* options)
{
    *options = SProgramOptions();
    bool threads_seen = false;
    i32 ui_index = 0; // the argument that holds the crash dialog type, named when the type is refused
    for (i32 i = 1; i < argc && argv[i]; ++i)
    {
        const char* argument = argv[i];
        const char* value = nullptr;
        const SOptionEntry* entry = FindOption(argument, &value);
        if (!entry)
            continue; // read by another system, or not an option at all
        void* field = entry->m_Field(options);
        switch (entry->m_Kind)
        {
        case E_OPTION_FLAG:
            SetOne(options, entry->m_Field);
            break;
        case E_OPTION_INT:
        {
            // Only the first "-j" counts.
            const bool is_threads = field == &options->m_CpuFragmentThreads;
            if (is_threads && threads_seen)
                break;
            i64 number = entry->m_Min;
            if (value && !ParseInteger(value, entry->m_Min, entry->m_Max, &number))
            {
                char what[96];
                SNPrintf(what, sizeof(what), "expected a whole number from %lld to %lld", (long long)entry->m_Min,
                         (long long)entry->m_Max);
                return Fail(i, argument, what);
            }
            StoreInteger(field, entry->m_FieldSize, number);
            threads_seen = threads_seen || is_threads;
            break;
        }
        case E_OPTION_FLOAT:
        {
            f64 number = 0.0;
            if (!ParseFloat(value, f64(entry->m_Min), f64(entry->m_Max), &number))
            {
                char what[96];
                SNPrintf(what, sizeof(what), "expected a number from %lld to %lld", (long long)entry->m_Min,
                         (long long)entry->m_Max);
                return Fail(i, argument, what);
            }
            *static_cast<f32*>(field) = f32(number);
            break;
        }
        case E_OPTION_TEXT:
        {
            if (!value)
            {
                if (i + 1 >= argc || !argv[i + 1])
                    return Fail(i, argument, "a value must follow");
                value = argv[++i];
            }
            if (std::strlen(value) >= entry->m_FieldSize)
                return Fail(i, argument, "the value is too long");
            std::memcpy(field, value, std::strlen(value) + 1);
            if (field == options->m_CrashReporter.m_UiType)
                ui_index = i;
            break;
        }
        case E_OPTION_IGNORED:
            break;
        }
    }
    const char* ui = options->m_CrashReporter.m_UiType;
    if (ui[0] && std::strcmp(ui, "ui") != 0 && std::strcmp(ui, "msgbox") != 0 && std::strcmp(ui, "none") != 0)
        return Fail(ui_index, ui, "the crash dialog type must be ui, msgbox or none");
    return SProgramOptionsResult();
}

void ProgramOptionsPrintHelp(FILE* file)
{
    std::fprintf(file, "Usage: VordaleKwy [options]\n\nOptions:\n");
    for (const SOptionEntry& entry : g_Options)
    {
        char name[64];
        if (entry.m_Kind == E_OPTION_INT && entry.m_Name[std::strlen(entry.m_Name) - 1] == '=')
            SNPrintf(name, sizeof(name), "%sN", entry.m_Name);
        else if (entry.m_Kind == E_OPTION_FLOAT)
            SNPrintf(name, sizeof(name), "%sX", entry.m_Name);
        else if (entry.m_Kind == E_OPTION_TEXT)
            SNPrintf(name, sizeof(name), "%s%s", entry.m_Name,
                     entry.m_Name[std::strlen(entry.m_Name) - 1] == '=' ? "TEXT" : " TEXT");
        else
            SNPrintf(name, sizeof(name), "%s", entry.m_Name);
        std::fprintf(file, "  %-30s %s\n", name, entry.m_Help);
    }
}

bool ProgramOptionsHas(i32 argc, const char* const* argv, const char* name)
{
    for (i32 i = 1; i < argc && argv[i]; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}
