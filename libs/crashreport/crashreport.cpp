// Crash reporter: options, the process-wide context, the fatal-signal handlers on alternate stacks,
// the local report folder (properties, log tail, call stack, added files) and manual error reports.
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/file/process.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/text/uuid.h"
#include "libs/crashreport/crashreport.h"
#include "libs/crashreport/crashreport_local.h"

namespace
{
constexpr u32 MAX_PROPERTIES = 64;
constexpr u32 MAX_FILES = 16;
constexpr u32 LOG_TAIL_LINES = 64;
constexpr u32 LOG_LINE_SIZE = 512;
constexpr u64 ALT_STACK_SIZE = 128 * 1024;
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr u32 NUM_FATAL_SIGNALS = ARRAY_LENGTH(FATAL_SIGNALS);

struct SProperty
{
    char m_Name[64];
    char m_Value[512];
};

// Everything the signal handler needs is inside this one record, made at install time, so a crash
// allocates nothing.
struct SCrashReportContext
{
    bool m_Send;
    bool m_ManualPending;
    bool m_FlagBit2;
    bool m_NoCallstack;
    i32 m_UiType;
    i32 m_DumpKind;
    SUuid m_SessionUuid;
    SUuid m_CrashUuid;
    char m_ApplicationName[256];
    char m_Version[64];
    char m_ReportViewHost[256];
    char m_Project[64];
    char m_ReportHost[512];
    char m_ReportViewUrl[1024];
    char m_UploadPath[1024];
    char m_ReportFolder[1024];
    char m_LastReport[1200];
    char m_UserName[257];
    CrashReportCrashHook m_CrashHook;
    void* m_CrashHookUserData;
    CrashReportPropertyHook m_PropertyHook;
    void* m_PropertyHookUserData;
    const char* m_CustomCallstack;
    SThreadMutex* m_Mutex;
    SProperty m_Properties[MAX_PROPERTIES];
    u32 m_NumProperties;
    char m_Files[MAX_FILES][512];
    u32 m_NumFiles;
    char m_LogTail[LOG_TAIL_LINES][LOG_LINE_SIZE];
    std::atomic<u32> m_LogNext;
    LogCallback m_PreviousLogCallback;
    void* m_PreviousLogData;
    struct sigaction m_PreviousActions[NUM_FATAL_SIGNALS];
};

std::atomic<SCrashReportContext*> s_Context{nullptr};
thread_local void* t_AltStack = nullptr;

const char* const UI_TYPE_NAMES[] = {"ui", "msgbox", "none"};

void CopyText(char* out, u64 size, const char* text) { StrLCpy(out, text ? text : "", size); }

// The UUID's text form, terminated (UuidToText writes none).
const char* UuidText(const SUuid* uuid, char (&out)[UUID_STRING_LENGTH + 1])
{
    UuidToText(uuid, out);
    out[UUID_STRING_LENGTH] = 0;
    return out;
}

// Options in the argument vector; later ones win. A bad or missing value keeps the setting.
void ApplyOptions(const SCrashReportSettings& settings, u32* flags, i32* ui_type, const char** host)
{
    for (i32 i = 0; i < settings.m_ArgC && settings.m_ArgV; ++i)
    {
        const char* arg = settings.m_ArgV[i];
        if (!arg)
            continue;
        const char* next = i + 1 < settings.m_ArgC ? settings.m_ArgV[i + 1] : nullptr;
        if (!strcmp(arg, "--disable-crash-reporter"))
            *flags &= ~CRASHREPORT_FLAG_ENABLED;
        else if (!strcmp(arg, "--enable-crash-reporter"))
            *flags |= CRASHREPORT_FLAG_ENABLED;
        else if (!strcmp(arg, "--disable-send-crash-report"))
            *flags &= ~CRASHREPORT_FLAG_SEND;
        else if (!strcmp(arg, "--enable-send-crash-report"))
            *flags |= CRASHREPORT_FLAG_SEND;
        else if (!strcmp(arg, "--crash-report-uitype"))
        {
            if (!next)
            {
                VD_LOG_ERROR("CRASHREPORT", "Missing argument for commandline switch \"--crash-report-uitype\", "
                                            "should be any of \"ui\", \"msgbox\" or \"none\"");
                continue;
            }
            i32 index = StrIndexInList(next, UI_TYPE_NAMES, 3);
            if (index >= 0)
                *ui_type = index;
            else
                VD_LOG_ERROR("CRASHREPORT", "Bad argument for commandline switch \"--crash-report-uitype\", should be "
                                            "any of \"ui\", \"msgbox\" or \"none\". Not \"%s\"", next);
            ++i;
        }
        else if (!strcmp(arg, "--crash-reporter-host"))
        {
            if (!next)
            {
                VD_LOG_ERROR("CRASHREPORT", "Missing argument for commandline switch \"--crash-reporter-host\"");
                continue;
            }
            *host = next;
            ++i;
        }
    }
}

void SetProperty(SCrashReportContext* ctx, const char* name, const char* value)
{
    for (u32 i = 0; i < ctx->m_NumProperties; ++i)
    {
        if (!strcmp(ctx->m_Properties[i].m_Name, name))
        {
            CopyText(ctx->m_Properties[i].m_Value, sizeof(ctx->m_Properties[i].m_Value), value);
            return;
        }
    }
    if (ctx->m_NumProperties >= MAX_PROPERTIES)
    {
        VD_LOG_WARNING("CRASHREPORT", "Too many crash report properties; '%s' is not added", name);
        return;
    }
    SProperty& property = ctx->m_Properties[ctx->m_NumProperties++];
    CopyText(property.m_Name, sizeof(property.m_Name), name);
    CopyText(property.m_Value, sizeof(property.m_Value), value);
}

void BuildReportUrl(SCrashReportContext* ctx)
{
    ctx->m_ReportViewUrl[0] = 0;
    if (!ctx->m_Send)
        return;
    char uuid[UUID_STRING_LENGTH + 1];
    UuidText(&ctx->m_CrashUuid, uuid);
    SNPrintf(ctx->m_ReportViewUrl, sizeof(ctx->m_ReportViewUrl), "https://%s/%s/crashreporter/reports?error=%s",
             ctx->m_ReportViewHost, ctx->m_Project, uuid);
}

void AddStandardProperties(SCrashReportContext* ctx)
{
    char uuid[UUID_STRING_LENGTH + 1];
    SetProperty(ctx, "UserName", ctx->m_UserName);
    SetProperty(ctx, "AppName", ctx->m_ApplicationName);
    SetProperty(ctx, "AppVersion", ctx->m_Version);
    SetProperty(ctx, "SessionUUID", UuidText(&ctx->m_SessionUuid, uuid));
    SetProperty(ctx, "CrashUUID", UuidText(&ctx->m_CrashUuid, uuid));
    if (ctx->m_PropertyHook)
        ctx->m_PropertyHook(&ctx->m_PropertyHookUserData);
}

void LogTailCallback(i32 severity, const char* channel, const char* file, const char* message, bool enabled, u32 line,
                     i32 indent, u64 time_ms, void* data)
{
    SCrashReportContext* ctx = static_cast<SCrashReportContext*>(data);
    u32 slot = ctx->m_LogNext.fetch_add(1, std::memory_order_relaxed) % LOG_TAIL_LINES;
    SNPrintf(ctx->m_LogTail[slot], LOG_LINE_SIZE, "[%s] %s", channel ? channel : "", message ? message : "");
    if (ctx->m_PreviousLogCallback)
        ctx->m_PreviousLogCallback(severity, channel, file, message, enabled, line, indent, time_ms,
                                   ctx->m_PreviousLogData);
}

void WriteAll(int fd, const char* text, u64 length)
{
    while (length > 0)
    {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        length -= u64(n);
    }
}

void WriteTextFile(const char* folder, const char* name, const char* text, u64 length)
{
    char path[1400];
    SNPrintf(path, sizeof(path), "%s/%s", folder, name);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    WriteAll(fd, text, length);
    close(fd);
}

void CopyIntoFolder(const char* folder, const char* source)
{
    const char* slash = strrchr(source, '/');
    char path[1400];
    SNPrintf(path, sizeof(path), "%s/%s", folder, slash ? slash + 1 : source);
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out >= 0)
    {
        char buffer[4096];
        ssize_t n;
        while ((n = read(in, buffer, sizeof(buffer))) > 0)
            WriteAll(out, buffer, u64(n));
        close(out);
    }
    close(in);
}

// Writes one report folder named after the crash UUID; keeps its path in m_LastReport.
void WriteReportFolder(SCrashReportContext* ctx, const char* message, const char* callstack, u32 callstack_length)
{
    char uuid[UUID_STRING_LENGTH + 1];
    UuidText(&ctx->m_CrashUuid, uuid);
    mkdir(ctx->m_ReportFolder, 0700);
    SNPrintf(ctx->m_LastReport, sizeof(ctx->m_LastReport), "%s/%s", ctx->m_ReportFolder, uuid);
    if (mkdir(ctx->m_LastReport, 0700) != 0 && errno != EEXIST)
        return;

    char text[LOG_LINE_SIZE + 128];
    char path[1400];
    SNPrintf(path, sizeof(path), "%s/properties.txt", ctx->m_LastReport);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        i32 n = SNPrintf(text, sizeof(text), "Error=%s\n", message);
        WriteAll(fd, text, u64(n < i32(sizeof(text)) ? n : i32(sizeof(text)) - 1));
        for (u32 i = 0; i < ctx->m_NumProperties; ++i)
        {
            n = SNPrintf(text, sizeof(text), "%s=%s\n", ctx->m_Properties[i].m_Name, ctx->m_Properties[i].m_Value);
            WriteAll(fd, text, u64(n < i32(sizeof(text)) ? n : i32(sizeof(text)) - 1));
        }
        close(fd);
    }

    SNPrintf(path, sizeof(path), "%s/log.txt", ctx->m_LastReport);
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
    {
        u32 next = ctx->m_LogNext.load(std::memory_order_relaxed);
        u32 first = next > LOG_TAIL_LINES ? next - LOG_TAIL_LINES : 0;
        for (u32 i = first; i < next; ++i)
        {
            const char* line = ctx->m_LogTail[i % LOG_TAIL_LINES];
            WriteAll(fd, line, strnlen(line, LOG_LINE_SIZE));
            WriteAll(fd, "\n", 1);
        }
        close(fd);
    }

    WriteTextFile(ctx->m_LastReport, "callstack.txt", callstack, callstack_length);
    for (u32 i = 0; i < ctx->m_NumFiles; ++i)
        CopyIntoFolder(ctx->m_LastReport, ctx->m_Files[i]);
}

// Starts at the frame of the faulting instruction when it is among the captured ones, so the
// handler's own frames are not shown.
u32 TrimToFaultAddress(void** frames, u32 count, void* fault_pc)
{
    if (!fault_pc)
        return 0;
    for (u32 i = 0; i < count; ++i)
        if (frames[i] == fault_pc)
            return i;
    return 0;
}

void* FaultAddressOf(void* ucontext_pointer)
{
    if (!ucontext_pointer)
        return nullptr;
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext_pointer);
#if defined(__x86_64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<void*>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return nullptr;
#endif
}

// Shows the report after a crash or a manual report: the log line, the crash hook, then FaultView
// when the user-interface type asks for it.
void ShowDialog(SCrashReportContext* ctx, i32 ui_type, i32 dialog_type, const char* message, void** frames,
                u32 frame_count)
{
    const char* address = ctx->m_ReportViewUrl[0] ? ctx->m_ReportViewUrl : ctx->m_LastReport;
    VD_LOG_INFO("CRASHREPORT", "Crash! Report can be viewed at %s", address);
    if (ctx->m_CrashHook)
        ctx->m_CrashHook(E_CRASHREPORT_STAGE_CRASH, ctx->m_CrashHookUserData);
    if (ui_type != E_CRASHREPORT_UI_MSGBOX)
        return;
    SFaultViewParams params;
    params.m_DialogType = dialog_type;
    params.m_Message = message;
    if (!ctx->m_NoCallstack && !ctx->m_CustomCallstack)
    {
        params.m_CallstackLength = frame_count;
        memcpy(params.m_Callstack, frames, frame_count * sizeof(void*));
    }
    params.m_CustomCallstack = ctx->m_CustomCallstack;
    params.m_Url = address;
    FaultViewLaunch(params);
}

void HandleCrash(SCrashReportContext* ctx, int signal_number, void* ucontext_pointer)
{
    char message[1024];
    i32 kind = CrashReportKindFromSignal(signal_number);
    i32 dialog_type = CrashReportDescribeKind(kind, signal_number, message, sizeof(message));

    void* frames[CRASHREPORT_MAX_FRAMES + 8];
    u32 count = u32(backtrace(frames, ARRAY_LENGTH(frames)));
    u32 first = TrimToFaultAddress(frames, count, FaultAddressOf(ucontext_pointer));
    count -= first;
    if (count > CRASHREPORT_MAX_FRAMES)
        count = CRASHREPORT_MAX_FRAMES;

    char stack_text[CRASHREPORT_CALLSTACK_TEXT_SIZE];
    u32 stack_length = CrashReportResolveCallstack(frames + first, count, first ? 0 : dialog_type, stack_text,
                                                   sizeof(stack_text));
    WriteReportFolder(ctx, message, stack_text, stack_length);
    ShowDialog(ctx, ctx->m_UiType, dialog_type, message, frames + first, count);
}

void CrashSignalHandler(int signal_number, siginfo_t* info, void* ucontext_pointer)
{
    (void)info;
    static std::atomic<int> s_Entered{0};
    SCrashReportContext* ctx = s_Context.load();
    if (s_Entered.exchange(1) == 0 && ctx)
        HandleCrash(ctx, signal_number, ucontext_pointer);
    // The default action ends the process with the same signal once the handler returns.
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void InstallAltStack()
{
    if (t_AltStack)
        return;
    void* memory = AllocatorAlloc(AllocatorGetDefault(), ALT_STACK_SIZE, 16);
    if (!memory)
        return;
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = ALT_STACK_SIZE;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        AllocatorFree(AllocatorGetDefault(), memory);
        VD_LOG_WARNING("CRASHREPORT", "Could not install CrashReporter on thread %s", ThreadGetCurrentName());
        return;
    }
    t_AltStack = memory;
}

void UninstallAltStack()
{
    if (!t_AltStack)
        return;
    stack_t stack = {};
    stack.ss_flags = SS_DISABLE;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        VD_LOG_WARNING("CRASHREPORT", "Could not uninstall CrashReporter from thread %s", ThreadGetCurrentName());
        return;
    }
    AllocatorFree(AllocatorGetDefault(), t_AltStack);
    t_AltStack = nullptr;
}

void DefaultApplicationName(char* out, u32 size)
{
    char path[2048];
    i32 length = ProcessGetExecutablePath(path, sizeof(path));
    if (length <= 0 || length >= i32(sizeof(path)))
    {
        StrLCpy(out, "UlvMain", size);
        return;
    }
    const char* slash = strrchr(path, '/');
    StrLCpy(out, slash ? slash + 1 : path, size);
    char* dot = strrchr(out, '.');
    if (dot && dot != out)
        *dot = 0;
}

void DefaultReportFolder(char* out, u32 size)
{
    char folder[1024];
    i32 length = ProcessGetExecutableDirectory(folder, sizeof(folder));
    if (length <= 0 || length >= i32(sizeof(folder)))
        StrLCpy(folder, ".", sizeof(folder));
    SNPrintf(out, size, "%s/crashreports", folder);
}
} // namespace

i32 CrashReportKindFromSignal(i32 signal_number)
{
    switch (signal_number)
    {
    case SIGABRT:
        return 7;
    case SIGFPE:
        return 8;
    case SIGILL:
        return 9;
    case SIGINT:
        return 10;
    case SIGSEGV:
    case SIGBUS:
        return 11;
    case SIGTERM:
        return 12;
    default:
        return 100 + signal_number;
    }
}

i32 CrashReportDescribeKind(i32 kind, i32 code, char* message, u32 size)
{
    static const char* const MESSAGES[] = {
        nullptr,
        "C++ terminate() call.",
        "C++ unexpected() call.",
        "C++ pure virtual function call.",
        "C++ new operator fault.",
        "Buffer overrun error.",
        "Invalid parameter exception.",
        "Abort.",
        "Floating point exception.",
        "Illegal instruction.",
        "CTRL+C.",
        "Invalid memory access or segmentation fault.",
        "Termination request.",
    };
    if (kind == 0)
    {
        SNPrintf(message, size, "SEH exception (%d)", code);
        return 1;
    }
    if (kind > 0 && kind < i32(ARRAY_LENGTH(MESSAGES)))
    {
        SNPrintf(message, size, "%s", MESSAGES[kind]);
        return kind + 1;
    }
    SNPrintf(message, size, "Unknown exception type (%d)", kind);
    return 14;
}

void CrashReportInstall(const SCrashReportSettings& settings)
{
    u32 flags = settings.m_Flags;
    i32 ui_type = settings.m_UiType;
    const char* host = settings.m_ReportHost;
    ApplyOptions(settings, &flags, &ui_type, &host);
    if (!(flags & CRASHREPORT_FLAG_ENABLED) || s_Context.load())
        return;

    SCrashReportContext* ctx = static_cast<SCrashReportContext*>(
        AllocatorAlloc(AllocatorGetDefault(), sizeof(SCrashReportContext), alignof(SCrashReportContext)));
    if (!ctx)
        return;
    memset(static_cast<void*>(ctx), 0, sizeof(*ctx));
    new (&ctx->m_LogNext) std::atomic<u32>(0);
    ctx->m_Mutex = ThreadMutexCreate();
    ctx->m_Send = (flags & CRASHREPORT_FLAG_SEND) != 0;
    ctx->m_ManualPending = true;
    ctx->m_FlagBit2 = (flags & CRASHREPORT_FLAG_INSTALL_BIT2) != 0;
    ctx->m_NoCallstack = (flags & CRASHREPORT_FLAG_NO_CALLSTACK) != 0;
    ctx->m_UiType = ui_type;
    ctx->m_DumpKind = settings.m_DumpKind;
    if (settings.m_ApplicationName)
        CopyText(ctx->m_ApplicationName, sizeof(ctx->m_ApplicationName), settings.m_ApplicationName);
    else
        DefaultApplicationName(ctx->m_ApplicationName, sizeof(ctx->m_ApplicationName));
    UuidCreate(&ctx->m_SessionUuid);
    UuidCreate(&ctx->m_CrashUuid);
    CopyText(ctx->m_Version, sizeof(ctx->m_Version), settings.m_ApplicationVersion);
    CopyText(ctx->m_ReportViewHost, sizeof(ctx->m_ReportViewHost), settings.m_ReportViewHost);
    CopyText(ctx->m_Project, sizeof(ctx->m_Project), settings.m_Project);
    const char* report_host = host ? host : "";
    if (StrStartsWith(report_host, "https://") || StrStartsWith(report_host, "http://"))
        CopyText(ctx->m_ReportHost, sizeof(ctx->m_ReportHost), report_host);
    else
        SNPrintf(ctx->m_ReportHost, sizeof(ctx->m_ReportHost), "https://%s", report_host);
    if (settings.m_ReportFolder)
        CopyText(ctx->m_ReportFolder, sizeof(ctx->m_ReportFolder), settings.m_ReportFolder);
    else
        DefaultReportFolder(ctx->m_ReportFolder, sizeof(ctx->m_ReportFolder));

    passwd entry;
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found && found->pw_name)
        CopyText(ctx->m_UserName, sizeof(ctx->m_UserName), found->pw_name);

    if (ctx->m_Send)
    {
        // Reports stay on this machine; the upload address never carries the user's name, and a plain
        // http host would send them in the clear, so it is refused.
        if (StrStartsWith(ctx->m_ReportHost, "http://"))
            VD_LOG_WARNING("CRASHREPORT", "Crash reports are not uploaded to '%s': the host must use https",
                           ctx->m_ReportHost);
        BuildReportUrl(ctx);
        SNPrintf(ctx->m_UploadPath, sizeof(ctx->m_UploadPath),
                 "/crashreporter.uploadCrash?project=%s&platform=Linux&application=%s", ctx->m_Project,
                 ctx->m_ApplicationName);
    }
    // Reports are local, so the hooks run whether or not sending is on.
    ctx->m_CrashHook = settings.m_CrashHook;
    ctx->m_CrashHookUserData = settings.m_CrashHookUserData;
    ctx->m_PropertyHook = settings.m_PropertyHook;
    ctx->m_PropertyHookUserData = settings.m_PropertyHookUserData;

    // The log tail comes from a log callback that hands every line on to the one installed before.
    if (LogInitialized())
    {
        LogGetCallback(&ctx->m_PreviousLogCallback, &ctx->m_PreviousLogData);
        LogSetCallback(LogTailCallback, ctx);
    }
    s_Context.store(ctx);

    InstallAltStack();
    struct sigaction action = {};
    action.sa_sigaction = CrashSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (u32 i = 0; i < NUM_FATAL_SIGNALS; ++i)
        sigaction(FATAL_SIGNALS[i], &action, &ctx->m_PreviousActions[i]);

    AddStandardProperties(ctx);
}

void CrashReportUninstall()
{
    SCrashReportContext* ctx = s_Context.load();
    if (!ctx)
        return;
    for (u32 i = 0; i < NUM_FATAL_SIGNALS; ++i)
        sigaction(FATAL_SIGNALS[i], &ctx->m_PreviousActions[i], nullptr);
    if (LogInitialized())
    {
        LogCallback current = nullptr;
        void* data = nullptr;
        LogGetCallback(&current, &data);
        if (current == LogTailCallback && data == ctx)
            LogSetCallback(ctx->m_PreviousLogCallback, ctx->m_PreviousLogData);
    }
    s_Context.store(nullptr);
    UninstallAltStack();
    ThreadMutexDestroy(ctx->m_Mutex);
    ctx->m_LogNext.~atomic();
    AllocatorFree(AllocatorGetDefault(), ctx);
}

void CrashReportInstallThread()
{
    if (s_Context.load())
        InstallAltStack();
}

void CrashReportUninstallThread()
{
    if (s_Context.load())
        UninstallAltStack();
}

bool CrashReportIsInstalled() { return s_Context.load() != nullptr; }

const char* CrashReportGetReportUrl()
{
    SCrashReportContext* ctx = s_Context.load();
    return ctx && ctx->m_ReportViewUrl[0] ? ctx->m_ReportViewUrl : nullptr;
}

const char* CrashReportGetLastReportFolder()
{
    SCrashReportContext* ctx = s_Context.load();
    return ctx && ctx->m_LastReport[0] ? ctx->m_LastReport : nullptr;
}

i32 CrashReportGenerateErrorReport(const SCrashErrorReport& report)
{
    SCrashReportContext* ctx = s_Context.load();
    if (!ctx)
        return 2;
    if (!ctx->m_Send)
        return 1;
    ThreadMutexLock(ctx->m_Mutex);
    if (!(report.m_Flags & CRASHREPORT_ERROR_EVERY_TIME))
    {
        if (!ctx->m_ManualPending)
        {
            ThreadMutexUnlock(ctx->m_Mutex);
            return 1;
        }
        ctx->m_ManualPending = false;
    }
    char message[2048];
    if (report.m_Message2)
        SNPrintf(message, sizeof(message), "%s, %s", report.m_Message ? report.m_Message : "", report.m_Message2);
    else
        SNPrintf(message, sizeof(message), "%s", report.m_Message ? report.m_Message : "");

    i32 ui_type = (report.m_Flags & CRASHREPORT_ERROR_KEEP_UI) ? ctx->m_UiType : E_CRASHREPORT_UI_NONE;
    ctx->m_CustomCallstack = report.m_CustomCallstack;
    void* frames[CRASHREPORT_MAX_FRAMES];
    u32 count = u32(backtrace(frames, CRASHREPORT_MAX_FRAMES));
    char stack_text[CRASHREPORT_CALLSTACK_TEXT_SIZE];
    u32 stack_length = 0;
    if (report.m_CustomCallstack)
        stack_length = u32(StrLCpy(stack_text, report.m_CustomCallstack, sizeof(stack_text)));
    else
        stack_length = CrashReportResolveCallstack(frames, count, 7, stack_text, sizeof(stack_text));
    if (stack_length >= sizeof(stack_text))
        stack_length = sizeof(stack_text) - 1;
    SetProperty(ctx, "FileName", report.m_FileName);
    char line[16];
    SNPrintf(line, sizeof(line), "%u", report.m_Line);
    SetProperty(ctx, "Line", line);
    WriteReportFolder(ctx, message, stack_text, stack_length);
    ShowDialog(ctx, ui_type, 7, message, frames, count);
    ctx->m_CustomCallstack = nullptr;
    if (ctx->m_CrashHook)
        ctx->m_CrashHook(E_CRASHREPORT_STAGE_MANUAL_REPORT, ctx->m_CrashHookUserData);
    UuidCreate(&ctx->m_CrashUuid);
    BuildReportUrl(ctx);
    AddStandardProperties(ctx);
    ThreadMutexUnlock(ctx->m_Mutex);
    return 0;
}

void CrashReportAddFile(const char* path)
{
    SCrashReportContext* ctx = s_Context.load();
    if (!ctx || !path)
        return;
    ThreadMutexLock(ctx->m_Mutex);
    if (ctx->m_NumFiles < MAX_FILES && strlen(path) < sizeof(ctx->m_Files[0]))
        CopyText(ctx->m_Files[ctx->m_NumFiles++], sizeof(ctx->m_Files[0]), path);
    else
        VD_LOG_WARNING("CRASHREPORT", "Crash report file '%s' is not added", path);
    ThreadMutexUnlock(ctx->m_Mutex);
}

void CrashReportAddProperty(const char* name, const char* value)
{
    SCrashReportContext* ctx = s_Context.load();
    if (!ctx || !name)
        return;
    ThreadMutexLock(ctx->m_Mutex);
    SetProperty(ctx, name, value);
    ThreadMutexUnlock(ctx->m_Mutex);
}

void CrashReportEmulateCrash(i32 kind)
{
    switch (kind)
    {
    case 7:
        raise(SIGABRT);
        break;
    case 8:
        raise(SIGFPE);
        break;
    case 9:
        raise(SIGILL);
        break;
    default:
        raise(SIGSEGV);
        break;
    }
}

void CrashReportEmulateCrash() { CrashReportEmulateCrash(9); }
