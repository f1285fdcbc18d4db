// Machine and user names from the C library, and the desktop opener started without a shell.
#include "libs/network/hostinfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
bool CopyName(char* out, i32 size, const char* name)
{
    size_t length = std::strlen(name);
    if (length == 0 || length >= size_t(size))
        return false;
    std::memcpy(out, name, length + 1);
    return true;
}
} // namespace

bool GetComputerNameText(char* out, i32 size)
{
    if (!out || size < 1)
        return false;
    out[0] = '\0';
    char name[256];
    if (gethostname(name, sizeof(name)) != 0)
        return false;
    name[sizeof(name) - 1] = '\0';
    return CopyName(out, size, name);
}

bool GetUserNameText(char* out, i32 size)
{
    if (!out || size < 1)
        return false;
    out[0] = '\0';
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) != 0 || !found || !found->pw_name)
        return false;
    return CopyName(out, size, found->pw_name);
}

bool ShellOpen(const char* file)
{
    if (!file || !file[0])
        return false;
    // A pipe closed on exec tells whether the opener started: the grandchild writes errno into it
    // only when exec fails. The intermediate child exits at once so that no zombie is left behind.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    pid_t child = fork();
    if (child < 0)
    {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0)
    {
        close(report[0]);
        pid_t grandchild = fork();
        if (grandchild == 0)
        {
            char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(file), nullptr};
            execvp(argv[0], argv);
            int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof(error));
            (void)ignored;
            _exit(127);
        }
        if (grandchild < 0)
        {
            int error = errno;
            ssize_t ignored = write(report[1], &error, sizeof(error));
            (void)ignored;
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    int error = 0;
    ssize_t got;
    do
        got = read(report[0], &error, sizeof(error));
    while (got < 0 && errno == EINTR);
    close(report[0]);
    return got == 0;
}
