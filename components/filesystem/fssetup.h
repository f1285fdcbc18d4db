// The program's one virtual file system, mounted from the "--vfs-*" command-line options or from the
// default mounts, with its streamer, its event hooks (main-thread read warning, file-open logs, the
// CSV access trace), the HTTP archive's "latest" build and the shutdown.
#pragma once

#include "libs/corelibs/base/types.h"

struct SVfs;
struct SVfsEvent;
struct SStreamerInternalRequest;

/// The file whose presence shows that a build is mounted.
constexpr const char* VFS_BUILD_VERSION_FILE = "settings/build_version.bin";
/// Longest build path accepted from an HTTP server's "latest" answer.
constexpr u32 VFS_MAX_BUILD_PATH = 255;

/// One archive set for VfsMountArchiveSets.
struct SVfsArchiveSet
{
    const char* m_RelativePath;
    const char* m_MountName;
    u32 m_Priority;
};

/// Creates the VFS, mounts it from the arguments (or the defaults when they mount nothing), checks
/// for the build version file and creates the streamer. Null, after "No command line arguments
/// specified!", when `argv` is null. `prefix` (may be null) goes before the default and archive-set
/// paths.
SVfs* VfsSetup(const char* prefix, i32 argc, char** argv);
/// Mounts the archive sets (prefix + relative path) unless the command line mounted something.
void VfsMountArchiveSets(const SVfsArchiveSet* table, u32 count);
/// Stops the access trace, destroys the streamer, unmounts everything, destroys the VFS and closes
/// the file-open logs. Does nothing without a VFS.
void VfsShutdown();
/// The VFS, or null before VfsSetup and after VfsShutdown.
SVfs* GetVfs();
/// True once a "--vfs-fs" directory containing "dropzone" was mounted.
bool IsDropzoneMounted();
/// Looks the HTTP archive's "latest" build up again and remounts it. E_VFS_ERROR_MOUNT_NOT_FOUND
/// without a mounted HTTP archive; E_VFS_ERROR_HOST_NOT_FOUND, with the old mount kept, when the
/// lookup fails or its answer is refused.
u32 VfsRefreshHttpArchive();
/// Starts the CSV access trace ("vfs_linux64.csv" in the working directory); nothing when running.
void VfsStartCsvLog();
/// Writes what is buffered, closes the trace and removes the VFS event hook; nothing when stopped.
void VfsStopCsvLog();
/// VfsStartCsvLog and VfsStopCsvLog under the names other systems use.
inline void StartFileAccessTrace()
{
    VfsStartCsvLog();
}
inline void StopFileAccessTrace()
{
    VfsStopCsvLog();
}
/// The severity of the main-thread read warning (3, WARNING, at start).
void SetMainThreadReadSeverity(i32 severity);

/// The hook installed when no file-open log is asked for: warns about reads on the main thread
/// while no synchronous-reading permission is held.
void VfsDefaultEventCallback(const SVfsEvent* event, void* user_data);
/// The hook of the file-open logs and the CSV access trace.
void VfsCsvLogCallback(const SVfsEvent* event, void* user_data);
/// The streamer's error handler: optional patch files that are missing are not reported.
void VfsStreamerErrorCallback(SStreamerInternalRequest* request, u32 error);
/// "E_VE_OPEN", "E_VE_CLOSE", "E_VE_SEEK", "E_VE_READ_START", "E_VE_READ_END", else "UNKNOWN ERROR".
const char* VfsEventName(u32 event);
/// True for a build path that may be mounted from a server's answer: 1 to 255 printable characters,
/// relative, no "..", no scheme or host (no ":" and no leading separator).
bool VfsIsValidBuildPath(const char* path);

/// Mounts attempted by the set-up so far.
u32 VfsSetupGetMountCount();
/// True when the command line produced at least one mount.
bool VfsSetupMountedFromCommandLine();
/// Name and priority of the last HTTP archive mounted ("" and 0 when none).
const char* VfsSetupGetHttpArchiveName();
/// The build path of the last HTTP archive mounted.
const char* VfsSetupGetHttpArchivePath();
