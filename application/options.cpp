// The program's option table: one entry per option with its value kind, range and help line, and the
// options the program's other systems read; the parser, the help text, the record and the check for
// unknown options all come from it.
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
    // Options other systems of the program read for themselves: known here so that the help lists them
    // and an unknown option can be told from them; they fill nothing in the record.
    E_OTHER_FLAG,     ///< exact word
    E_OTHER_PREFIX,   ///< any argument starting with the name (the value is part of it)
    E_OTHER_VALUE,    ///< "name VALUE" (the next argument) or "name=VALUE"
    E_OTHER_OPTIONAL, ///< "name" or "name=VALUE"
    E_OTHER_NUMBER,   ///< "name", "nameN" or "name N" (a number as the next argument)
};

struct SOptionEntry
{
    const char* m_Name;
    EOptionKind m_Kind;
    i64 m_Min;
    i64 m_Max;
    void* (*m_Field)(SProgramOptions* options);
    u32 m_FieldSize;
    /// The help line; null for another spelling of the option before it.
    const char* m_Help;
    /// What the help shows for the value ("TEXT", "N" or "X" when null).
    const char* m_Value = nullptr;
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
    {"/worldscene=", E_OPTION_TEXT, 0, 0, VD_DISPLAY(m_WorldScene), "world scene to load", "NAME"},
    {"/nolandscape", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_NoLandscape), "run without the landscape"},
    {"/graphics-preset", E_OPTION_FLAG, 0, 0, VD_DISPLAY(m_GraphicsPreset), "apply the graphics preset"},
    {"/h", E_OPTION_FLAG, 0, 0, VD_FIELD(m_Help), "print this help and exit (also --help, -h)"},
    {"--help", E_OPTION_FLAG, 0, 0, VD_FIELD(m_Help), nullptr},
    {"-h", E_OPTION_FLAG, 0, 0, VD_FIELD(m_Help), nullptr},
    // Process.
    {"--uac_admin", E_OPTION_FLAG, 0, 0, VD_FIELD(m_UacAdmin), "ask for an elevated relaunch"},
    {"-openautomate", E_OPTION_FLAG, 0, 0, VD_FIELD(m_OpenAutomate), "run the benchmark-automation command loop"},
    {"-allowmultipleinstances", E_OPTION_FLAG, 0, 0, VD_FIELD(m_AllowMultipleInstances),
     "allow more than one running instance"},
    {"-disableinputwhenoutoffocus", E_OPTION_FLAG, 0, 0, VD_FIELD(m_DisableInputWhenOutOfFocus),
     "ignore input while the window has no focus"},
    {"--window", E_OPTION_FLAG, 0, 0, VD_FIELD(m_Window), "open a window: keyboard, mouse and pads through SDL"},
    {"-j", E_OPTION_INT, 0, CPU_FRAGMENT_THREADS_UNLIMITED, VD_FIELD(m_CpuFragmentThreads),
     "number of CPU-fragment workers", "N"},
    {"--frames=", E_OPTION_INT, 1, 0x7FFFFFFF, VD_FIELD(m_Frames), "close after this many frames"},
    {"-buttfile=", E_OPTION_TEXT, 0, 0, VD_FIELD(m_Buttfile), "start-up script to run", "NAME"},
    {"-bookmark=", E_OPTION_TEXT, 0, 0, VD_FIELD(m_Bookmark), "player-start override", "NAME"},
    {"consolemenu", E_OPTION_FLAG, 0, 0, VD_FIELD(m_ConsoleMenu), "list console commands under Console|"},
    {"reserve=", E_OPTION_INT, 0, 255, VD_FIELD(m_ReserveNumber), "reserve number recorded by scrub files"},
    // Asserts and crash reporting.
    {"--ignore-all-asserts", E_OPTION_FLAG, 0, 0, VD_FIELD(m_IgnoreAllAsserts), "log failed asserts and go on"},
    {"--disable-crash-reporter", E_OPTION_INT, 0, 0, VD_CRASH(m_Enabled), "no crash reports"},
    {"--enable-crash-reporter", E_OPTION_INT, 1, 1, VD_CRASH(m_Enabled), "write crash reports"},
    {"--disable-send-crash-report", E_OPTION_INT, 0, 0, VD_CRASH(m_SendReport), "keep crash reports local"},
    {"--enable-send-crash-report", E_OPTION_INT, 1, 1, VD_CRASH(m_SendReport), "send crash reports"},
    {"--crash-report-uitype", E_OPTION_TEXT, 0, 0, VD_CRASH(m_UiType), "crash dialog: ui, msgbox or none", "TYPE"},
    {"--crash-reporter-host", E_OPTION_TEXT, 0, 0, VD_CRASH(m_Host), "crash-report host", "HOST"},
    // The game's start (read by the Frontend state).
    {"-quickboot", E_OTHER_FLAG, 0, 0, nullptr, 0, "load the reserve and go straight on into the Run state"},
    {"--quickboot", E_OTHER_FLAG, 0, 0, nullptr, 0, nullptr},
    {"-autostart", E_OTHER_FLAG, 0, 0, nullptr, 0, "start the game without the main menu"},
    {"--autostart", E_OTHER_FLAG, 0, 0, nullptr, 0, nullptr},
    {"--autorun_buttfile=", E_OTHER_PREFIX, 0, 0, nullptr, 0,
     "console script run one line per frame from the Frontend on (default autorun)"},
    {"-disable_closelocations", E_OTHER_FLAG, 0, 0, nullptr, 0, "do not load the close locations"},
    // The file-system set-up: mounts in the order given, the first with the highest priority.
    {"--vfs-fs", E_OTHER_VALUE, 0, 0, nullptr, 0, "mount a data folder (each --vfs-* option also takes =VALUE)",
     "FOLDER"},
    {"--vfs-archive", E_OTHER_VALUE, 0, 0, nullptr, 0, "mount the archives of a folder", "FOLDER"},
    {"--vfs-build", E_OTHER_VALUE, 0, 0, nullptr, 0, "build path of an HTTP mount (\"latest\" asks the host)", "PATH"},
    {"--vfs-host", E_OTHER_VALUE, 0, 0, nullptr, 0, "host of an HTTP archive mount", "HOST"},
    {"--vfs-fshost", E_OTHER_VALUE, 0, 0, nullptr, 0, "host of an HTTP file-system mount", "HOST"},
    {"--vfs-port", E_OTHER_VALUE, 0, 0, nullptr, 0, "port of the HTTP mount", "PORT"},
    {"--vfs-logsyncopen", E_OTHER_VALUE, 0, 0, nullptr, 0, "log synchronous file opens to this file", "FILE"},
    {"--vfs-logfileopen", E_OTHER_VALUE, 0, 0, nullptr, 0, "log file opens to this file", "FILE"},
    {"--vfs-filesizecache", E_OTHER_VALUE, 0, 0, nullptr, 0, "file-size cache of the HTTP file system", "FILE"},
    {"--vfs-timeout-warning", E_OTHER_OPTIONAL, 0, 0, nullptr, 0, "HTTP file-system warning cooldown in milliseconds",
     "MS"},
    {"--vfs-timeout-fatal", E_OTHER_OPTIONAL, 0, 0, nullptr, 0, "HTTP file-system fatal cooldown in milliseconds",
     "MS"},
    // Asserts (the game's assert handler) and the hash-name registry.
    {"--disable-assert-dialog", E_OTHER_FLAG, 0, 0, nullptr, 0, "no dialog on a failed assert"},
    {"--disable-assert-break", E_OTHER_FLAG, 0, 0, nullptr, 0, "no debugger break on a failed assert"},
    {"--quit-on-assert", E_OTHER_FLAG, 0, 0, nullptr, 0, "quit at the first failed assert"},
    {"--assert-ignore-debugger", E_OTHER_FLAG, 0, 0, nullptr, 0, "handle asserts as without a debugger"},
    {"--backtrace-symbol-dbg-enable", E_OTHER_FLAG, 0, 0, nullptr, 0, "trace the call-stack symbol lookup"},
    {"--hashstring-server", E_OTHER_VALUE, 0, 0, nullptr, 0, "host:port of the hash-name server", "HOST:PORT"},
    // Read at the program entry, before the memory system starts (also from memory.cfg).
    {"-mem_shark_min", E_OTHER_NUMBER, 0, 0, nullptr, 0, nullptr},
    {"-mem_shark_max", E_OTHER_NUMBER, 0, 0, nullptr, 0, nullptr},
    {"-mem_shark_heaps", E_OTHER_NUMBER, 0, 0, nullptr, 0, nullptr},
    {"-mem_shark_tags", E_OTHER_NUMBER, 0, 0, nullptr, 0, nullptr},
    {"-mem_", E_OTHER_PREFIX, 0, 0, nullptr, 0,
     "memory options (-mem_reserve -mem_debug -mem_tag -mem_fill -mem_map -mem_age -mem_native -mem_trace "
     "-mem_panic_util -mem_shark ...), also read from memory.cfg"},
    // Telemetry (its outside library is not on this platform; the options are read all the same).
    {"-tm_server:", E_OTHER_PREFIX, 0, 0, nullptr, 0, "telemetry target", "HOST"},
    {"-tm_record", E_OTHER_FLAG, 0, 0, nullptr, 0, "record telemetry"},
    {"-tm_file", E_OTHER_PREFIX, 0, 0, nullptr, 0, "telemetry into a file"},
    {"-tm_enable_group", E_OTHER_VALUE, 0, 0, nullptr, 0, "capture a telemetry group (also -tm_enable_group:GROUP)",
     "GROUP"},
    {"-tm_enable_group", E_OTHER_PREFIX, 0, 0, nullptr, 0, nullptr},
    // Read by the physics memory at start-up.
    {"/physicsmemory", E_OTHER_PREFIX, 0, 0, nullptr, 0,
     "physics memory kind after '=' or ':' (freelist_large_block, freelist, checking, simple, optimizer, leak)",
     "=KIND"},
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
        case E_OTHER_FLAG:
        case E_OTHER_PREFIX:
        case E_OTHER_VALUE:
        case E_OTHER_OPTIONAL:
        case E_OTHER_NUMBER:
            break;
        }
    }
    return nullptr;
}

bool IsNumber(const char* text)
{
    if (!text || !*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

/// The other system's option an argument names, or null. *out_takes_next is set when the next
/// argument is its value.
const SOptionEntry* FindOtherOption(const char* argument, const char* next, bool* out_takes_next)
{
    *out_takes_next = false;
    for (const SOptionEntry& entry : g_Options)
    {
        const std::size_t length = std::strlen(entry.m_Name);
        const bool exact = std::strcmp(argument, entry.m_Name) == 0;
        const bool with_value = StartsWith(argument, entry.m_Name) && argument[length] == '=';
        switch (entry.m_Kind)
        {
        case E_OTHER_FLAG:
            if (exact)
                return &entry;
            break;
        case E_OTHER_PREFIX:
            if (StartsWith(argument, entry.m_Name))
                return &entry;
            break;
        case E_OTHER_VALUE:
            if (exact || with_value)
            {
                *out_takes_next = exact && next;
                return &entry;
            }
            break;
        case E_OTHER_OPTIONAL:
            if (exact || with_value)
                return &entry;
            break;
        case E_OTHER_NUMBER:
            if (exact || (StartsWith(argument, entry.m_Name) && IsNumber(argument + length)))
            {
                *out_takes_next = exact && IsNumber(next);
                return &entry;
            }
            break;
        default:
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
        default:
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
        if (!entry.m_Help)
            continue; // another spelling of the option before it
        char name[64];
        const bool ends_in_equals = entry.m_Name[std::strlen(entry.m_Name) - 1] == '=';
        const char* value = entry.m_Value;
        switch (entry.m_Kind)
        {
        case E_OPTION_INT:
            // "-j" and the "name=" options take their number in the argument; the others are fixed words.
            if (ends_in_equals || value)
                SNPrintf(name, sizeof(name), "%s%s", entry.m_Name, value ? value : "N");
            else
                SNPrintf(name, sizeof(name), "%s", entry.m_Name);
            break;
        case E_OPTION_FLOAT:
            SNPrintf(name, sizeof(name), "%s%s", entry.m_Name, value ? value : "X");
            break;
        case E_OPTION_TEXT:
        case E_OTHER_VALUE:
            SNPrintf(name, sizeof(name), "%s%s%s", entry.m_Name, ends_in_equals ? "" : " ", value ? value : "TEXT");
            break;
        case E_OTHER_PREFIX:
            SNPrintf(name, sizeof(name), "%s%s", entry.m_Name, value ? value : ends_in_equals ? "NAME" : "*");
            break;
        case E_OTHER_OPTIONAL:
            SNPrintf(name, sizeof(name), "%s[=%s]", entry.m_Name, value ? value : "TEXT");
            break;
        default:
            SNPrintf(name, sizeof(name), "%s", entry.m_Name);
            break;
        }
        std::fprintf(file, "  %-30s %s\n", name, entry.m_Help);
    }
    std::fprintf(file, "\nExit codes: 0 the run did its job, 1 it failed (bad option, another instance, a start-up\n"
                       "script that cannot be read), 2 the data set could not be mounted or a data file was\n"
                       "refused.\n");
}

u32 ProgramOptionsForEachUnknown(i32 argc, const char* const* argv, void (*report)(const char* argument, void* user),
                                 void* user)
{
    u32 count = 0;
    for (i32 i = 1; i < argc && argv[i]; ++i)
    {
        const char* argument = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        const char* value = nullptr;
        if (const SOptionEntry* entry = FindOption(argument, &value))
        {
            // A text option without "=" takes the next argument as its value.
            if (entry->m_Kind == E_OPTION_TEXT && !value && next)
                ++i;
            continue;
        }
        bool takes_next = false;
        if (FindOtherOption(argument, next, &takes_next))
        {
            if (takes_next)
                ++i;
            continue;
        }
        // Once per text, however often it is given.
        bool seen = false;
        for (i32 j = 1; j < i && !seen; ++j)
            seen = argv[j] && std::strcmp(argv[j], argument) == 0;
        if (seen)
            continue;
        ++count;
        if (report)
            report(argument, user);
    }
    return count;
}

bool ProgramOptionsHas(i32 argc, const char* const* argv, const char* name)
{
    for (i32 i = 1; i < argc && argv[i]; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}
