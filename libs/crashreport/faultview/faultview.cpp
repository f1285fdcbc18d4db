// FaultView: the error window of the crash reporter and the assert handler, as a terminal program.
// Prints the error, its source position and the call stack read from an inherited pipe, and answers
// with its exit code: 0 continue, 1 ignore this error from now on, 2 quit; 3 for bad options.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int EXIT_CONTINUE = 0;
constexpr int EXIT_IGNORE = 1;
constexpr int EXIT_QUIT = 2;
constexpr int EXIT_BAD_OPTIONS = 3;
constexpr size_t MAX_CALLSTACK = 4095;

struct SOptions
{
    long m_Type = 0;
    const char* m_Expression = nullptr;
    const char* m_Message = nullptr;
    const char* m_FileName = nullptr;
    const char* m_Line = nullptr;
    const char* m_Pid = nullptr;
    int m_CallstackFd = -1;
    const char* m_CustomCallstack = nullptr;
    const char* m_Url = nullptr;
};

bool ParseNumber(const char* text, long minimum, long maximum, long* out)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (errno || *end || value < minimum || value > maximum)
        return false;
    *out = value;
    return true;
}

bool ParseOptions(int argc, char** argv, SOptions* options)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* name = argv[i];
        if (i + 1 >= argc)
        {
            fprintf(stderr, "FaultView: option %s needs a value\n", name);
            return false;
        }
        const char* value = argv[++i];
        long number = 0;
        if (!strcmp(name, "--type") && ParseNumber(value, 0, 14, &number))
            options->m_Type = number;
        else if (!strcmp(name, "--expr"))
            options->m_Expression = value;
        else if (!strcmp(name, "--msg"))
            options->m_Message = value;
        else if (!strcmp(name, "--filename"))
            options->m_FileName = value;
        else if (!strcmp(name, "--line"))
            options->m_Line = value;
        else if (!strcmp(name, "--pid"))
            options->m_Pid = value;
        else if (!strcmp(name, "--use_callstack_pipe") && ParseNumber(value, 3, 1 << 20, &number))
            options->m_CallstackFd = int(number);
        else if (!strcmp(name, "--custom_callstack"))
            options->m_CustomCallstack = value;
        else if (!strcmp(name, "--url"))
            options->m_Url = value;
        else
        {
            fprintf(stderr, "FaultView: bad option %s %s\n", name, value);
            return false;
        }
    }
    return true;
}

// Reads the call stack until the writer closes its end (or has gone away); keeps at most 4095 bytes.
size_t ReadCallstack(int fd, char* out, size_t size)
{
    size_t length = 0;
    char discard[512];
    for (;;)
    {
        char* target = length + 1 < size ? out + length : discard;
        size_t room = length + 1 < size ? size - 1 - length : sizeof(discard);
        ssize_t n = read(fd, target, room);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (target == out + length)
            length += size_t(n);
    }
    out[length] = 0;
    close(fd);
    return length;
}

int AskUser()
{
    if (!isatty(STDIN_FILENO))
        return EXIT_CONTINUE;
    for (;;)
    {
        printf("[c]ontinue, [i]gnore from now on, [q]uit? ");
        fflush(stdout);
        char answer[64];
        if (!fgets(answer, sizeof(answer), stdin))
            return EXIT_CONTINUE;
        switch (answer[0])
        {
        case 'c':
        case 'C':
            return EXIT_CONTINUE;
        case 'i':
        case 'I':
            return EXIT_IGNORE;
        case 'q':
        case 'Q':
            return EXIT_QUIT;
        default:
            break;
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    SOptions options;
    if (!ParseOptions(argc, argv, &options))
        return EXIT_BAD_OPTIONS;

    char callstack[MAX_CALLSTACK + 1] = {};
    if (options.m_CallstackFd >= 0)
        ReadCallstack(options.m_CallstackFd, callstack, sizeof(callstack));

    printf("==== %s ====\n", options.m_Type == 0 ? "Assertion failed" : "The program has crashed");
    if (options.m_Pid)
        printf("Process:    %s\n", options.m_Pid);
    if (options.m_Expression)
        printf("Expression: %s\n", options.m_Expression);
    if (options.m_Message)
        printf("Message:    %s\n", options.m_Message);
    if (options.m_FileName)
        printf("File:       %s(%s)\n", options.m_FileName, options.m_Line ? options.m_Line : "0");
    if (options.m_Url)
        printf("Report:     %s\n", options.m_Url);
    if (options.m_CustomCallstack)
        printf("Call stack:\n%s\n", options.m_CustomCallstack);
    else if (callstack[0])
        printf("Call stack:\n%s", callstack);
    fflush(stdout);
    return AskUser();
}
