// Telemetry settings, connection and console commands, the per-thread zone mask and the plot registry.
#include "components/devtools/telemetry.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/base/iconsole.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/corelibs/base/thread.h"

namespace
{
constexpr const char* TELEMETRY_CHANNEL = "DEFAULT";
constexpr const char* TELEMETRY_MENU = "Dev|Performance|Telemetry|";
constexpr u32 TELEMETRY_COMMAND_TYPE = 6;

/// The operations of the client library that the program calls.
struct STelemetryApi
{
    i32 (*Initialize)(u64 arena_size, void* arena);
    i32 (*Open)(u64 context, const char* application, const char* build_time, const char* target, u32 kind, u16 port,
                u32 flags, u32 timeout_ms);
    bool (*IsConnected)();
    void (*Close)(u64 context);
    void (*Shutdown)();
    void (*SetCaptureMask)(u32 mask);
    void (*ThreadName)(u32 mask, u32 flags, const char* name);
    void (*Message)(u32 mask, u32 flags, const char* file, u64* site, u32 line, const char* format, ...);
};

/// The client library is a Windows product with no Linux build: there is nothing to load.
STelemetryApi* TelemetryLoadLibrary()
{
    return nullptr;
}

struct STelemetryGroup
{
    u32 m_Bit;
    const char* m_Group;
    const char* m_Command; ///< null: the group has no command
    const char* m_MenuLabel;
};

const STelemetryGroup s_Groups[] = {
    {0x1, "default", "telemetry.group.default", "Toggle Default"},
    {0x2, "render", "telemetry.group.render", "Toggle Render"},
    {0x4, "audio", "telemetry.group.audio", "Toggle Audio"},
    {0x8, "physics", "telemetry.group.physics", "Toggle Physics"},
    {0x10, "ai", "telemetry.group.ai", "Toggle AI"},
    {0x20, "io", "telemetry.group.io", "Toggle IO"},
    {0x40, "vehicles", "telemetry.group.vehicles", "Toggle Vehicles"},
    {0x80, "landscape", "telemetry.group.landscape", "Toggle Landscape"},
    {0x100, "animation", "telemetry.group.character", "Toggle Characters And Animation"},
    {0x200, "network", "telemetry.group.network", "Toggle Network"},
    {0x400, "effects", "telemetry.group.effects", "Toggle Effects"},
    {0x800, "ui", nullptr, nullptr},
    {0x1000, "messages", "telemetry.group.messages", "Messages"},
    {0x2000, "threads", "telemetry.group.threads", "Threads"},
    {0x4000, "memory", "telemetry.group.memory", "Memory"},
    {0x8000, "plots", "telemetry.group.plots", "Plots"},
    {0x10000, "detail1", "telemetry.group.detail1", "Detail 1"},
    {0x20000, "detail2", "telemetry.group.detail2", "Detail 2"},
    {0x40000, "detail3", "telemetry.group.detail3", "Detail 3"},
    {0x80000, "detail4", "telemetry.group.detail4", "Detail 4"},
    {0x100000, "detail5", "telemetry.group.detail5", "Detail 5"},
    {0x200000, "gos", "telemetry.group.gos", "Game Objects"},
};

struct STelemetryState
{
    char m_Target[TELEMETRY_TARGET_SIZE] = {};
    u16 m_Port = TELEMETRY_DEFAULT_PORT;
    u32 m_Kind = E_TELEMETRY_CONNECTION_TCP;
    u32 m_CaptureMask = TELEMETRY_DEFAULT_CAPTURE_MASK;
    const char* m_ApplicationName = "";
    void* m_Arena = nullptr;
    STelemetryApi* m_Api = nullptr;
    i32 m_LastOpenResult = 0;
    bool m_OpenSucceeded = false;
    bool m_CommandsRegistered = false;
    STelemetryPlot m_Plots[TELEMETRY_MAX_PLOTS] = {};
    u32 m_PlotCount = 0;
};
STelemetryState s_Telemetry;

thread_local u32 t_ZoneMask = 0;

void SetTargetToMachineName()
{
    if (gethostname(s_Telemetry.m_Target, sizeof(s_Telemetry.m_Target)) != 0)
        s_Telemetry.m_Target[0] = 0;
    s_Telemetry.m_Target[sizeof(s_Telemetry.m_Target) - 1] = 0;
}

void CloseConnection()
{
    if (s_Telemetry.m_Api && s_Telemetry.m_Api->IsConnected())
        s_Telemetry.m_Api->Close(0);
}

bool ParsePort(const std::string& text, u16* port)
{
    if (text.empty() || text.size() > 5)
        return false;
    u32 value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + u32(c - '0');
    }
    if (value == 0 || value > 0xFFFF)
        return false;
    *port = u16(value);
    return true;
}

// ---- Console commands -----------------------------------------------------------------------------

class TelemetryConnectCommand : public Base::IConsoleCommand
{
public:
    const char* GetName() const override { return "telemetry.connect"; }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        CloseConnection();
        if (!arguments.empty())
        {
            const std::string& first = arguments[0];
            if (first == "file")
            {
                if (arguments.size() != 2)
                {
                    result = "\"file\" argument requires one more argument that is expected to be a file name to "
                             "record too.";
                    return;
                }
                // A console line may come from a remote tool: the capture stays inside the capture folder.
                if (!TelemetryIsCaptureName(arguments[1].c_str()))
                {
                    result = "\"file\" argument must be a plain file name inside the capture folder " +
                             std::string(TELEMETRY_CAPTURE_FOLDER) + " (no separators, no \"..\"), got \"" +
                             arguments[1] + "\".";
                    return;
                }
                StrLCpy(s_Telemetry.m_Target, arguments[1].c_str(), sizeof(s_Telemetry.m_Target));
                s_Telemetry.m_Kind = E_TELEMETRY_CONNECTION_FILE;
            }
            else if (first == "tcp")
            {
                u16 port = s_Telemetry.m_Port;
                if ((arguments.size() != 2 && arguments.size() != 3) ||
                    (arguments.size() == 3 && !ParsePort(arguments[2], &port)))
                {
                    result = "\"tcp\" requires at least one more argument that is expected to be a hostname or ip, a "
                             "third argument is optional and is expected to be a port number.";
                    return;
                }
                StrLCpy(s_Telemetry.m_Target, arguments[1].c_str(), sizeof(s_Telemetry.m_Target));
                s_Telemetry.m_Port = port;
                s_Telemetry.m_Kind = E_TELEMETRY_CONNECTION_TCP;
            }
            else
            {
                char text[2048];
                SNPrintf(text, sizeof(text),
                         "Unknown first argument to telemetry.connect, got \"%s\" expected either \"file\" or \"tcp\".",
                         first.c_str());
                result = text;
                return;
            }
        }
        i32 error = TelemetryConnect();
        char text[2048];
        if (error == 0)
            SNPrintf(text, sizeof(text), "Connected");
        else if (s_Telemetry.m_Kind == E_TELEMETRY_CONNECTION_FILE)
            SNPrintf(text, sizeof(text), "FAILED to open telemetry stream to file %s (err=%d)", s_Telemetry.m_Target,
                     error);
        else
            SNPrintf(text, sizeof(text), "FAILED to connect to telemetry to %s:%d (err=%d)", s_Telemetry.m_Target,
                     s_Telemetry.m_Port, error);
        result = text;
    }
    void GetHelp(std::string&) const override {}
    u32 GetCommandType() const override { return TELEMETRY_COMMAND_TYPE; }
    std::string GetDefaultValue() const override { return std::string(); }
};

class TelemetryDisconnect : public Base::IConsoleCommand
{
public:
    const char* GetName() const override { return "telemetry.disconnect"; }
    void Execute(const std::vector<std::string>&, std::string& result) override
    {
        if (s_Telemetry.m_Api && s_Telemetry.m_Api->IsConnected())
        {
            s_Telemetry.m_Api->Close(0);
            result = "Disconnected";
            return;
        }
        result = "Not Connected";
    }
    void GetHelp(std::string&) const override {}
    u32 GetCommandType() const override { return TELEMETRY_COMMAND_TYPE; }
    std::string GetDefaultValue() const override { return std::string(); }
};

class TelemetryFlipBitCommand : public Base::IConsoleCommand
{
public:
    TelemetryFlipBitCommand(const char* name, const char* menu_path, u32 bit, u32* mask)
        : m_Name(name), m_MenuPath(menu_path), m_Bit(bit), m_Mask(mask)
    {
    }
    const char* GetName() const override { return m_Name.c_str(); }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (arguments.empty())
            *m_Mask ^= m_Bit;
        else if (arguments[0] == "0" || arguments[0] == "clear")
            *m_Mask &= ~m_Bit;
        else if (arguments[0] == "1" || arguments[0] == "set")
            *m_Mask |= m_Bit;
        result = m_Name + ((*m_Mask & m_Bit) ? " is on." : " is off.");
    }
    void GetHelp(std::string&) const override {}
    u32 GetCommandType() const override { return TELEMETRY_COMMAND_TYPE; }
    std::string GetDefaultValue() const override { return m_MenuPath; }

private:
    std::string m_Name;
    std::string m_MenuPath;
    u32 m_Bit;
    u32* m_Mask;
};

// ---- Plots ----------------------------------------------------------------------------------------

void AddPlot(const void* pvar, u32 kind, u32 mask, const char* varname, const char* group, const char* unit)
{
    VD_ASSERT(pvar != NULL);
    VD_ASSERT(varname != NULL);
    if (!pvar || !varname)
        return;
    const void* source = pvar;
    const char* name = varname;
    STelemetryPlot* plot = nullptr;
    for (u32 i = 0; i < s_Telemetry.m_PlotCount && !plot; ++i)
        if (s_Telemetry.m_Plots[i].m_Source == source)
            plot = &s_Telemetry.m_Plots[i];
    if (!plot)
    {
        if (s_Telemetry.m_PlotCount == TELEMETRY_MAX_PLOTS)
            return;
        plot = &s_Telemetry.m_Plots[s_Telemetry.m_PlotCount++];
    }
    if (group && unit)
        SNPrintf(plot->m_Name, sizeof(plot->m_Name), "%s/%s(%s)", group, name, unit);
    else if (group)
        SNPrintf(plot->m_Name, sizeof(plot->m_Name), "%s/%s", group, name);
    else
        StrLCpy(plot->m_Name, name, sizeof(plot->m_Name));
    plot->m_Kind = kind;
    plot->m_Source = source;
    plot->m_Mask = mask;
}
} // namespace

// ---- Settings and connection ----------------------------------------------------------------------

u32 TelemetryGroupBit(const char* group)
{
    if (!group)
        return 0;
    for (const STelemetryGroup& row : s_Groups)
        if (std::strcmp(row.m_Group, group) == 0)
            return row.m_Bit;
    return 0;
}

bool TelemetryIsCaptureName(const char* name)
{
    if (!name || !*name || std::strlen(name) > 255 || std::strstr(name, ".."))
        return false;
    for (const char* p = name; *p; ++p)
    {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

bool TelemetryInit(const char* application_name, i32 argc, const char* const* argv)
{
    s_Telemetry.m_ApplicationName = application_name ? application_name : "";
    SetTargetToMachineName();
    bool record = false;
    for (i32 i = 0; argv && i < argc; ++i)
    {
        const char* argument = argv[i];
        if (!argument)
            continue;
        if (StrStartsWith(argument, "-tm_server:"))
            StrLCpy(s_Telemetry.m_Target, argument + std::strlen("-tm_server:"), sizeof(s_Telemetry.m_Target));
        else if (std::strcmp(argument, "-tm_record") == 0)
            record = true;
        else if (StrStartsWith(argument, "-tm_file"))
            s_Telemetry.m_Kind = E_TELEMETRY_CONNECTION_FILE;
        else if (StrStartsWith(argument, "-tm_enable_group"))
        {
            // The group follows one separator character in the same argument, or is the next argument.
            const char* group = nullptr;
            if (std::strlen(argument) > 16)
                group = argument + 17;
            else if (i + 1 < argc)
                group = argv[++i];
            s_Telemetry.m_CaptureMask |= TelemetryGroupBit(group);
        }
    }

    i32 error = TELEMETRY_ERROR_NO_LIBRARY;
    s_Telemetry.m_Api = TelemetryLoadLibrary();
    if (s_Telemetry.m_Api)
    {
        if (!s_Telemetry.m_Arena)
            s_Telemetry.m_Arena = AllocatorAlloc(AllocatorGetDefault(), TELEMETRY_ARENA_SIZE, 16);
        error = s_Telemetry.m_Arena ? s_Telemetry.m_Api->Initialize(TELEMETRY_ARENA_SIZE, s_Telemetry.m_Arena)
                                    : TELEMETRY_ERROR_NO_LIBRARY;
        if (error == 0)
        {
            if (record)
                TelemetryConnect();
            s_Telemetry.m_Api->SetCaptureMask(s_Telemetry.m_CaptureMask);
            return true;
        }
    }
    VD_LOG_WARNING(TELEMETRY_CHANNEL, "FAILED to initialize telemetry system (err=%d)", error);
    if (s_Telemetry.m_Api)
        s_Telemetry.m_Api->Shutdown();
    AllocatorFree(AllocatorGetDefault(), s_Telemetry.m_Arena);
    s_Telemetry.m_Arena = nullptr;
    s_Telemetry.m_Api = nullptr;
    return false;
}

i32 TelemetryConnect()
{
    char path[TELEMETRY_TARGET_SIZE + 64];
    const char* target = s_Telemetry.m_Target;
    if (s_Telemetry.m_Kind == E_TELEMETRY_CONNECTION_FILE)
    {
        if (!std::strchr(s_Telemetry.m_Target, '.'))
        {
            char named[TELEMETRY_TARGET_SIZE];
            if (u64(SNPrintf(named, sizeof(named), "%s.tmcap", s_Telemetry.m_Target)) < sizeof(named))
                StrLCpy(s_Telemetry.m_Target, named, sizeof(s_Telemetry.m_Target));
        }
        if (!TelemetryIsCaptureName(s_Telemetry.m_Target))
        {
            VD_LOG_WARNING(TELEMETRY_CHANNEL, "Telemetry capture name '%s' is not a plain name inside %s",
                           s_Telemetry.m_Target, TELEMETRY_CAPTURE_FOLDER);
            return TELEMETRY_ERROR_BAD_CAPTURE_NAME;
        }
        SNPrintf(path, sizeof(path), "%s%s", TELEMETRY_CAPTURE_FOLDER, s_Telemetry.m_Target);
        target = path;
    }
    i32 error = TELEMETRY_ERROR_NO_LIBRARY;
    if (s_Telemetry.m_Api)
    {
        error = s_Telemetry.m_Api->Open(0, s_Telemetry.m_ApplicationName, __DATE__ " " __TIME__, target,
                                        s_Telemetry.m_Kind, s_Telemetry.m_Port, 2, 1000);
        s_Telemetry.m_LastOpenResult = error;
        s_Telemetry.m_OpenSucceeded = error == 0;
        if (error == 0)
        {
            VD_LOG_INFO(TELEMETRY_CHANNEL, "Connected to telemetry server: %s:%d", s_Telemetry.m_Target,
                        s_Telemetry.m_Port);
            return 0;
        }
    }
    VD_LOG_WARNING(TELEMETRY_CHANNEL, "FAILED to connect to the telemetry server ip %s:%d (err=%d)",
                   s_Telemetry.m_Target, s_Telemetry.m_Port, error);
    return error;
}

bool TelemetryIsConnected()
{
    return s_Telemetry.m_Api && s_Telemetry.m_Api->IsConnected();
}

void TelemetryShutdown()
{
    CloseConnection();
    if (s_Telemetry.m_Api)
        s_Telemetry.m_Api->Shutdown();
    s_Telemetry.m_Api = nullptr;
    AllocatorFree(AllocatorGetDefault(), s_Telemetry.m_Arena);
    s_Telemetry.m_Arena = nullptr;
}

void TelemetryRegisterCommands()
{
    if (s_Telemetry.m_CommandsRegistered)
        return;
    Base::IConsole* console = Base::GetConsole();
    if (!console)
        return;
    s_Telemetry.m_CommandsRegistered = true;
    for (const STelemetryGroup& row : s_Groups)
    {
        if (!row.m_Command)
            continue;
        std::string menu = std::string(TELEMETRY_MENU) + row.m_MenuLabel;
        console->RegisterCommand(
            new TelemetryFlipBitCommand(row.m_Command, menu.c_str(), row.m_Bit, &s_Telemetry.m_CaptureMask));
    }
    console->RegisterCommand(new TelemetryConnectCommand());
    console->RegisterCommand(new TelemetryDisconnect());
}

u32 GetThreadProfileCategory()
{
    return t_ZoneMask;
}

SThread* SetThreadProfileCategory(u32 value)
{
    t_ZoneMask = value;
    return ThreadGetCurrent();
}

u32 GetTelemetryCaptureMask()
{
    return s_Telemetry.m_CaptureMask;
}

void SetTelemetryCaptureMask(u32 mask)
{
    s_Telemetry.m_CaptureMask = mask;
}

const char* TelemetryGetTarget()
{
    return s_Telemetry.m_Target;
}

u16 TelemetryGetPort()
{
    return s_Telemetry.m_Port;
}

u32 TelemetryGetConnectionKind()
{
    return s_Telemetry.m_Kind;
}

void TelemetryNameThread(const char* name)
{
    if (s_Telemetry.m_Api && name)
        s_Telemetry.m_Api->ThreadName(t_ZoneMask, 0, name);
}

void TelemetryNameCurrentThread()
{
    if (s_Telemetry.m_Api)
        TelemetryNameThread(ThreadGetName());
}

void TelemetryMarker(const char* name)
{
    (void)name;
}

void TelemetryLogSink(i32 severity, const char* channel, const char* text)
{
    static const u32 s_MaskBits[] = {0x11000, 0x21000, 0x41000, 0x81000, 0x101000};
    static const u32 s_Flags[] = {0x3004, 0x1004, 0x2002, 1, 1};
    if (severity < 1 || severity > 5 || !text || !s_Telemetry.m_Api)
        return;
    u32 mask = t_ZoneMask | s_MaskBits[severity - 1];
    static u64 s_Site = 0;
    if (channel)
        s_Telemetry.m_Api->Message(mask, s_Flags[severity - 1], __FILE__, &s_Site, __LINE__, "(%s)%s", channel, text);
    else
        s_Telemetry.m_Api->Message(mask, s_Flags[severity - 1], __FILE__, &s_Site, __LINE__, "(?)%s", text);
}

void TelemetryPlotInt(const i32* source, u32 mask, const char* name, const char* group, const char* unit)
{
    AddPlot(source, E_TELEMETRY_PLOT_INT, mask, name, group, unit);
}

void TelemetryPlotFloat(const f32* source, u32 mask, const char* name, const char* group, const char* unit)
{
    AddPlot(source, E_TELEMETRY_PLOT_FLOAT, mask, name, group, unit);
}

void TelemetryPlotIntFunction(TelemetryIntGetter source, u32 mask, const char* name, const char* group,
                              const char* unit)
{
    AddPlot(reinterpret_cast<const void*>(source), E_TELEMETRY_PLOT_INT_FUNCTION, mask, name, group, unit);
}

void TelemetryPlotFloatFunction(TelemetryFloatGetter source, u32 mask, const char* name, const char* group,
                                const char* unit)
{
    AddPlot(reinterpret_cast<const void*>(source), E_TELEMETRY_PLOT_FLOAT_FUNCTION, mask, name, group, unit);
}

void TelemetryUnplot(const void* source)
{
    for (u32 i = 0; i < s_Telemetry.m_PlotCount; ++i)
    {
        if (s_Telemetry.m_Plots[i].m_Source == source)
        {
            s_Telemetry.m_Plots[i] = s_Telemetry.m_Plots[--s_Telemetry.m_PlotCount];
            return;
        }
    }
}

u32 TelemetryGetPlotCount()
{
    return s_Telemetry.m_PlotCount;
}

const STelemetryPlot* TelemetryGetPlot(u32 index)
{
    return index < s_Telemetry.m_PlotCount ? &s_Telemetry.m_Plots[index] : nullptr;
}
