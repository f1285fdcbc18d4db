// Starting FaultView: an argument array (no command-line quoting), the call stack written into an
// inherited pipe, and the wait for the program's exit code. Also the call-stack text it receives.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/file/process.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/crashreport/crashreport.h"
#include "libs/crashreport/crashreport_local.h"

namespace
{
char s_FaultViewPath[1024];

// Frames that belong to the error machinery for a dialog type: the text after the first of them is
// what the user wants to see.
bool IsMachineryFrame(const char* name, i32 dialog_type)
{
    if (!name)
        return false;
    if (!strcmp(name, "__restore_rt") || !strcmp(name, "KiUserExceptionDispatcher"))
        return true;
    switch (dialog_type)
    {
    case 2:
        return !strcmp(name, "terminate") || !strcmp(name, "_ZSt9terminatev");
    case 3:
        return !strcmp(name, "unexpected") || !strcmp(name, "_ZSt10unexpectedv");
    case 4:
        return !strcmp(name, "purecall") || !strcmp(name, "__cxa_pure_virtual");
    case 7:
        return !strcmp(name, "invalid_parameter_noinfo");
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return !strcmp(name, "raise") || !strcmp(name, "gsignal");
    default:
        return false;
    }
}

const char* BaseName(const char* path)
{
    if (!path)
        return "";
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void ResolveProgramPath(char* out, u32 size)
{
    if (s_FaultViewPath[0])
    {
        StrLCpy(out, s_FaultViewPath, size);
        return;
    }
    char folder[1024];
    i32 length = ProcessGetExecutableDirectory(folder, sizeof(folder));
    if (length <= 0 || length >= i32(sizeof(folder)))
        folder[0] = 0;
    SNPrintf(out, size, "%s/FaultView", folder);
}

// Writes all of `text` into a pipe whose reader may be gone: SIGPIPE is held back for the write and
// a pending one is consumed, so a dead reader only shortens the write.
u64 WritePipe(int fd, const char* text, u64 length)
{
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    u64 written = 0;
    while (written < length)
    {
        ssize_t n = write(fd, text + written, length - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += u64(n);
    }
    if (written < length)
    {
        timespec zero = {0, 0};
        sigtimedwait(&block, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return written;
}
} // namespace

void FaultViewSetProgramPath(const char* path)
{
    if (path)
        StrLCpy(s_FaultViewPath, path, sizeof(s_FaultViewPath));
    else
        s_FaultViewPath[0] = 0;
}

u32 CrashReportFormatCallstack(const SCrashFrame* frames, u32 count, i32 dialog_type, char* out, u32 size)
{
    if (!out || size == 0)
        return 0;
    out[0] = 0;
    u32 first = 0;
    for (u32 i = 0; i < count; ++i)
    {
        if (IsMachineryFrame(frames[i].m_Function, dialog_type))
        {
            first = i + 1;
            break;
        }
    }
    u32 length = 0;
    for (u32 i = first; i < count && length + 1 < size; ++i)
    {
        const char* name = frames[i].m_Function ? frames[i].m_Function : "??";
        i32 n = SNPrintf(out + length, size - length, "%-40s %s(%u)\r\n", name, BaseName(frames[i].m_File),
                         frames[i].m_Line);
        if (n < 0)
            break;
        length += u32(n);
        if (length >= size)
            length = size - 1;
    }
    return length;
}

u32 CrashReportResolveCallstack(void* const* addresses, u32 count, i32 dialog_type, char* out, u32 size)
{
    SCrashFrame frames[CRASHREPORT_MAX_FRAMES];
    if (count > CRASHREPORT_MAX_FRAMES)
        count = CRASHREPORT_MAX_FRAMES;
    for (u32 i = 0; i < count; ++i)
    {
        Dl_info info = {};
        frames[i].m_Function = nullptr;
        frames[i].m_File = nullptr;
        frames[i].m_Line = 0;
        if (dladdr(addresses[i], &info))
        {
            frames[i].m_Function = info.dli_sname;
            frames[i].m_File = info.dli_fname;
        }
    }
    return CrashReportFormatCallstack(frames, count, dialog_type, out, size);
}

i32 FaultViewLaunch(const SFaultViewParams& params)
{
    char program[1024];
    ResolveProgramPath(program, sizeof(program));

    char type_text[16], line_text[16], pid_text[16], fd_text[16];
    SNPrintf(type_text, sizeof(type_text), "%d", params.m_DialogType);
    SNPrintf(line_text, sizeof(line_text), "%u", params.m_Line);
    SNPrintf(pid_text, sizeof(pid_text), "%u", u32(getpid()));

    const char* argv[24];
    u32 argc = 0;
    argv[argc++] = program;
    argv[argc++] = "--type";
    argv[argc++] = type_text;
    const char* const texts[3] = {params.m_Expression, params.m_Message, params.m_FileName};
    const char* const options[3] = {"--expr", "--msg", "--filename"};
    for (u32 i = 0; i < 3; ++i)
    {
        if (texts[i])
        {
            argv[argc++] = options[i];
            argv[argc++] = texts[i];
        }
    }
    argv[argc++] = "--line";
    argv[argc++] = line_text;
    argv[argc++] = "--pid";
    argv[argc++] = pid_text;

    // The call stack goes through a pipe whose read end the child inherits.
    char stack_text[CRASHREPORT_CALLSTACK_TEXT_SIZE];
    u32 stack_length = 0;
    int stack_pipe[2] = {-1, -1};
    if (params.m_CallstackLength > 0)
    {
        stack_length = CrashReportResolveCallstack(params.m_Callstack, params.m_CallstackLength,
                                                   params.m_DialogType, stack_text, sizeof(stack_text));
        if (pipe(stack_pipe) == 0)
        {
            fcntl(stack_pipe[1], F_SETFD, FD_CLOEXEC);
            SNPrintf(fd_text, sizeof(fd_text), "%d", stack_pipe[0]);
            argv[argc++] = "--use_callstack_pipe";
            argv[argc++] = fd_text;
        }
    }
    if (params.m_CustomCallstack)
    {
        argv[argc++] = "--custom_callstack";
        argv[argc++] = params.m_CustomCallstack;
    }
    if (params.m_Url)
    {
        argv[argc++] = "--url";
        argv[argc++] = params.m_Url;
    }
    argv[argc] = nullptr;

    // A close-on-exec pipe carries the errno of a failed exec back to the parent.
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0)
        error_pipe[0] = error_pipe[1] = -1;

    pid_t child = fork();
    if (child == 0)
    {
        if (error_pipe[0] >= 0)
            close(error_pipe[0]);
        execv(program, const_cast<char* const*>(argv));
        int error = errno;
        if (error_pipe[1] >= 0)
        {
            ssize_t ignored = write(error_pipe[1], &error, sizeof(error));
            (void)ignored;
        }
        _exit(127);
    }
    int start_error = child < 0 ? errno : 0;
    if (error_pipe[1] >= 0)
        close(error_pipe[1]);
    if (stack_pipe[0] >= 0)
        close(stack_pipe[0]);
    if (child > 0 && error_pipe[0] >= 0)
    {
        int error = 0;
        ssize_t n;
        do
            n = read(error_pipe[0], &error, sizeof(error));
        while (n < 0 && errno == EINTR);
        if (n == ssize_t(sizeof(error)))
            start_error = error;
    }
    if (error_pipe[0] >= 0)
        close(error_pipe[0]);

    if (stack_pipe[1] >= 0)
    {
        if (start_error == 0)
        {
            u64 written = WritePipe(stack_pipe[1], stack_text, stack_length);
            if (written < stack_length)
                VD_LOG_WARNING("CRASHREPORT", "Callstack data was truncated sending to report dialog process");
        }
        close(stack_pipe[1]);
    }

    i32 exit_code = params.m_ExitCodeOnFailure;
    if (child > 0)
    {
        int status = 0;
        pid_t waited;
        do
            waited = waitpid(child, &status, 0);
        while (waited < 0 && errno == EINTR);
        if (start_error == 0 && waited == child)
            exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (start_error != 0)
    {
        VD_LOG_WARNING("CRASHREPORT", "CreateProcess failed. %s", strerror(start_error));
        return params.m_ExitCodeOnFailure;
    }
    return exit_code;
}
