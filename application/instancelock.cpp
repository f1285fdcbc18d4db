// Lock files held with flock(): opened close-on-exec, so a restart through execv starts unlocked.
#include "application/instancelock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/base/thread.h"

bool InstanceLockGetFolder(char* buffer, u32 size)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
    {
        i32 written = SNPrintf(buffer, size, "%s", runtime);
        return written >= 0 && u32(written) < size;
    }
    char* temp = PathGetTempDirectory(AllocatorGetDefault());
    if (!temp)
        return false;
    i32 written = SNPrintf(buffer, size, "%s", temp);
    AllocatorFree(AllocatorGetDefault(), temp);
    return written >= 0 && u32(written) < size;
}

EInstanceLockResult InstanceLockAcquire(SInstanceLock* lock, const char* name)
{
    if (lock->m_Fd >= 0)
        return E_INSTANCE_LOCK_OK;
    char folder[400];
    if (!InstanceLockGetFolder(folder, sizeof(folder)))
        return E_INSTANCE_LOCK_ERROR;
    i32 written = SNPrintf(lock->m_Path, sizeof(lock->m_Path), "%s/%s", folder, name);
    if (written < 0 || u32(written) >= sizeof(lock->m_Path))
        return E_INSTANCE_LOCK_ERROR;
    // O_NOFOLLOW: a symbolic link planted under the lock's name is refused rather than followed.
    i32 fd = open(lock->m_Path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return E_INSTANCE_LOCK_ERROR;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? E_INSTANCE_LOCK_BUSY : E_INSTANCE_LOCK_ERROR;
    }
    lock->m_Fd = fd;
    return E_INSTANCE_LOCK_OK;
}

EInstanceLockResult InstanceLockAcquireWait(SInstanceLock* lock, const char* name, u32 timeout_ms)
{
    constexpr u32 kStepMs = 10;
    for (u32 waited = 0;; waited += kStepMs)
    {
        EInstanceLockResult result = InstanceLockAcquire(lock, name);
        if (result != E_INSTANCE_LOCK_BUSY || waited >= timeout_ms)
            return result;
        ThreadSleep(kStepMs);
    }
}

void InstanceLockRelease(SInstanceLock* lock)
{
    if (lock->m_Fd < 0)
        return;
    // The file stays: removing it would let a waiting process lock an unlinked file while a third
    // one creates and locks a new one under the same name.
    flock(lock->m_Fd, LOCK_UN);
    close(lock->m_Fd);
    lock->m_Fd = -1;
}

bool InstanceLockIsHeld(const SInstanceLock* lock)
{
    return lock->m_Fd >= 0;
}
