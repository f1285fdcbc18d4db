// Process locks of the program: one running instance at a time, and a short relaunch lock that a
// starting instance passes through. Each is a lock file held with flock() in the user's runtime folder
// (XDG_RUNTIME_DIR) or, without one, the temporary folder; the kernel drops it when the process ends.
#pragma once

#include "libs/corelibs/base/types.h"

enum EInstanceLockResult : u32
{
    E_INSTANCE_LOCK_OK = 0,
    E_INSTANCE_LOCK_BUSY = 1,  ///< another process holds it
    E_INSTANCE_LOCK_ERROR = 2, ///< the folder or file could not be opened
};

struct SInstanceLock
{
    i32 m_Fd = -1;
    char m_Path[512] = {};
};

/// The folder lock files live in, into `buffer`: XDG_RUNTIME_DIR when set to an absolute path, else
/// the temporary folder. False when it does not fit.
bool InstanceLockGetFolder(char* buffer, u32 size);
/// Takes the lock file `name` in that folder without waiting.
EInstanceLockResult InstanceLockAcquire(SInstanceLock* lock, const char* name);
/// Takes it, retrying for up to `timeout_ms` while another process holds it.
EInstanceLockResult InstanceLockAcquireWait(SInstanceLock* lock, const char* name, u32 timeout_ms);
/// Releases a held lock; nothing for one that is not held.
void InstanceLockRelease(SInstanceLock* lock);
/// True while the record holds its lock.
bool InstanceLockIsHeld(const SInstanceLock* lock);

/// The single-instance and relaunch lock file names.
constexpr const char* INSTANCE_LOCK_NAME = "VordaleKwy.instance.lock";
constexpr const char* RELAUNCH_LOCK_NAME = "VordaleKwy.relaunch.lock";
