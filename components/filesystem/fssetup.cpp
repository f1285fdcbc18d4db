// The file-system set-up: options, mounts, the HTTP archive's "latest" build, the streamer, the VFS
// event hooks with the CSV access trace, and the shutdown.
#include "components/filesystem/fssetup.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "components/filesystem/file.h"
#include "engine/ulvcore/fileutil.h"
#include "engine/ulvcore/scopemanager.h"
#include "engine/property/stream.h"
#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/text/getopt.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/memory/memoryutil.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/streamer.h"
#include "libs/io/vfs.h"
#include "libs/network/httpclient.h"

namespace
{
constexpr const char* SETUP_CHANNEL = "VFSSETUP";
constexpr u8 SETUP_MEMORY_TAG = 31; // "IO"
constexpr u32 COMMAND_LINE_FIRST_PRIORITY = 1000;
constexpr u32 ARCHIVE_MAX_INDEX = 250;
constexpr i32 DEFAULT_WARNING_COOLDOWN_MS = 5000;
constexpr i32 DEFAULT_FATAL_COOLDOWN_MS = 10000;
constexpr const char* FILE_SIZE_CACHE_NAME = "file_size_cache.fsc";
constexpr u32 CSV_BUFFER_SIZE = 65536;
constexpr u32 CSV_FLUSH_RESERVE = 2048;
constexpr u32 TEXT_SIZE = 256;
/// Room for the path prefix (at most 511 characters) followed by a default folder name.
constexpr u32 DEFAULT_PATH_SIZE = 1024;

/// The last HTTP archive mounted.
struct SHttpArchiveMount
{
    char m_Name[16];
    char m_Filename[TEXT_SIZE];
    char m_Host[TEXT_SIZE];
    char m_LatestPath[TEXT_SIZE];
    u32 m_FilenameLength;
    u32 m_Port;
    u32 m_Priority;
};

struct SVfsSetupState
{
    SVfs* m_Vfs = nullptr;
    u32 m_MountCount = 0;
    bool m_FromCommandLine = false;
    bool m_DropzoneMounted = false;
    char m_Prefix[512] = {};
    void* m_StreamerMemory = nullptr;
    bool m_StreamerCreated = false;
    SHttpArchiveMount m_Http = {};
    i32 m_MainThreadReadSeverity = E_LOG_WARNING;
};
SVfsSetupState s_Setup;

/// The thread that ran static initialisation: the program's main thread.
const u32 s_MainThreadId = ThreadGetCurrentID();

bool IsMainThread()
{
    return ThreadGetCurrentID() == s_MainThreadId;
}

// ---- CSV access trace -----------------------------------------------------------------------------

struct SCsvLog
{
    SFile* m_File = nullptr;
    u8 m_Buffer[CSV_BUFFER_SIZE];
    CRamStream m_Stream{static_cast<void*>(m_Buffer), CSV_BUFFER_SIZE};
    u64 m_StartTicks = 0;
};
SCsvLog s_Csv;

/// The lock that keeps the hooks' appends and flushes from interleaving between threads.
CMutex& CsvMutex()
{
    static CMutex s_Mutex;
    return s_Mutex;
}

/// Writes the buffered bytes to the file and empties the buffer. Caller holds the lock.
void CsvFlushLocked()
{
    const u64 used = s_Csv.m_Stream.GetPosition();
    if (s_Csv.m_File && used > 0 && FileWriteAll(s_Csv.m_File, s_Csv.m_Buffer, used) != E_FILE_OK)
        VD_LOG_ERROR(SETUP_CHANNEL, "Writing the VFS access trace failed");
    s_Csv.m_Stream.SetPosition(0);
}

/// Appends one line whole: the buffer is emptied first when the line does not fit behind what it
/// holds, and a line longer than the whole buffer goes straight to the file. Caller holds the lock.
void CsvAppendLocked(const char* line, u64 length)
{
    if (s_Csv.m_Stream.GetPosition() + length > CSV_BUFFER_SIZE)
        CsvFlushLocked();
    if (length > CSV_BUFFER_SIZE)
    {
        if (s_Csv.m_File && FileWriteAll(s_Csv.m_File, line, length) != E_FILE_OK)
            VD_LOG_ERROR(SETUP_CHANNEL, "Writing the VFS access trace failed");
        return;
    }
    s_Csv.m_Stream.WriteBytes(line, length);
}

std::string CsvFileName()
{
    return std::string("vfs_") + GetCurrentPlatformName() + ".csv";
}

// ---- Mounting -------------------------------------------------------------------------------------

void CheckMount(u32 ret)
{
    VD_ASSERT(ret == E_VFS_ERROR_OK);
    (void)ret;
}

/// Copies an option's text into a fixed field; a text that does not fit is refused with an error.
bool CopyOption(char* field, u64 size, const char* text, const char* option)
{
    (void)option;
    if (StrLCpy(field, text, size) >= size)
    {
        VD_LOG_ERROR(SETUP_CHANNEL, "--%s: the text is longer than %u characters and is ignored", option,
                     u32(size - 1));
        field[0] = 0;
        return false;
    }
    return true;
}

/// A decimal number in [minimum, maximum]; false for anything else.
bool ParseDecimal(const char* text, i64 minimum, i64 maximum, i64* value)
{
    if (!text || !*text)
        return false;
    i64 result = 0;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9' || result > maximum)
            return false;
        result = result * 10 + (*p - '0');
    }
    if (result < minimum || result > maximum)
        return false;
    *value = result;
    return true;
}

struct SLatestAnswer
{
    char m_Text[VFS_MAX_BUILD_PATH + 1];
    u32 m_Length;
    bool m_Overflow;
};

void CollectLatestAnswer(void* user, const void* data, u32 size)
{
    SLatestAnswer* answer = static_cast<SLatestAnswer*>(user);
    if (!data || size == HTTP_CLIENT_BODY_RESET)
    {
        answer->m_Length = 0;
        answer->m_Overflow = false;
        answer->m_Text[0] = 0;
        return;
    }
    u32 room = VFS_MAX_BUILD_PATH - answer->m_Length;
    u32 taken = size < room ? size : room;
    std::memcpy(answer->m_Text + answer->m_Length, data, taken);
    answer->m_Length += taken;
    answer->m_Text[answer->m_Length] = 0;
    answer->m_Overflow |= taken < size;
}

/// Asks the HTTP archive's server for the build its "latest" path names. The answer becomes the
/// record's build path only when it is a valid relative build path; otherwise the path is left as it
/// was and the result is false.
bool ResolveLatestBuild(SHttpArchiveMount* record)
{
    char address[TEXT_SIZE + 16];
    SNPrintf(address, sizeof(address), "http://%s", record->m_Host);
    SHttpClient* client = HttpClientCreate(address, u16(record->m_Port));
    record->m_FilenameLength = 0;
    if (!client)
    {
        VD_LOG_VERBOSE("RESOURCESTREAM", "Failed to update http archive");
        return false;
    }
    char uri[TEXT_SIZE + 2];
    SNPrintf(uri, sizeof(uri), "%s%s", record->m_LatestPath[0] == '/' ? "" : "/", record->m_LatestPath);
    SLatestAnswer answer = {};
    const i32 result = HttpClientGet(client, uri, &CollectLatestAnswer, &answer);
    HttpClientDestroy(client);
    if (result != 0)
    {
        VD_LOG_ERROR(SETUP_CHANNEL, "Looking up the latest build at http://%s:%u%s failed (%s)", record->m_Host,
                     record->m_Port, uri, HttpClientResultToString(result));
        return false;
    }
    while (answer.m_Length > 0 && std::strchr(" \t\r\n", answer.m_Text[answer.m_Length - 1]))
        answer.m_Text[--answer.m_Length] = 0;
    if (answer.m_Overflow || !VfsIsValidBuildPath(answer.m_Text))
    {
        VD_LOG_ERROR(SETUP_CHANNEL, "Refusing the latest build answer of http://%s:%u%s: '%s'%s", record->m_Host,
                     record->m_Port, uri, answer.m_Text, answer.m_Overflow ? " (too long)" : "");
        return false;
    }
    std::memcpy(record->m_Filename, answer.m_Text, answer.m_Length + 1);
    return true;
}

u32 MountHttpArchive(const SHttpArchiveMount& record)
{
    return VfsMount(s_Setup.m_Vfs, record.m_Name, i32(record.m_Priority), E_VFS_PROVIDER_HTTP_ARCHIVE,
                    E_VFS_MOUNT_KEY_PATH, record.m_Filename, E_VFS_MOUNT_KEY_PORT, i32(record.m_Port),
                    E_VFS_MOUNT_KEY_HOST, record.m_Host, E_VFS_MOUNT_KEY_END);
}

/// What the options have collected so far towards an HTTP mount.
struct SPendingHttp
{
    char m_Build[TEXT_SIZE] = {};
    char m_Host[TEXT_SIZE] = {};
    char m_FsHost[TEXT_SIZE] = {};
    i32 m_Port = -1;
    i32 m_WarningCooldown = 0;
    i32 m_FatalCooldown = 0;
};

/// Mounts an HTTP archive or an HTTP asynchronous file system once a build, a host and a port are
/// known.
void MountPendingHttp(SPendingHttp& pending, const char* mount_name, u32* priority)
{
    if (!pending.m_Build[0] || pending.m_Port == -1)
        return;
    if (pending.m_Host[0])
    {
        SHttpArchiveMount& record = s_Setup.m_Http;
        record.m_Priority = (*priority)++;
        record.m_Port = u32(pending.m_Port);
        StrLCpy(record.m_Host, pending.m_Host, sizeof(record.m_Host));
        bool resolved = true;
        record.m_LatestPath[0] = 0;
        if (std::strstr(pending.m_Build, "latest"))
        {
            StrLCpy(record.m_LatestPath, pending.m_Build, sizeof(record.m_LatestPath));
            resolved = ResolveLatestBuild(&record);
        }
        else
        {
            StrLCpy(record.m_Filename, pending.m_Build, sizeof(record.m_Filename));
        }
        StrLCpy(record.m_Name, mount_name, sizeof(record.m_Name));
        ++s_Setup.m_MountCount;
        if (resolved)
        {
            CheckMount(MountHttpArchive(record));
            VD_LOG_INFO(SETUP_CHANNEL, "Mounting http archive: http//%s:%d/%s as '%s' with priority %d", record.m_Host,
                        i32(record.m_Port), record.m_Filename, record.m_Name, i32(record.m_Priority));
        }
        else
        {
            // A stale or refused build path is never mounted in place of the one asked for.
            VD_LOG_ERROR(SETUP_CHANNEL, "Not mounting http archive '%s' from %s: the latest build is unknown",
                         record.m_Name, record.m_Host);
        }
        pending.m_Build[0] = 0;
        pending.m_FsHost[0] = 0;
        pending.m_WarningCooldown = 0;
        pending.m_FatalCooldown = 0;
    }
    else if (pending.m_FsHost[0])
    {
        const i32 vfs_warning_timeout = pending.m_WarningCooldown ? pending.m_WarningCooldown : DEFAULT_WARNING_COOLDOWN_MS;
        const i32 vfs_fatal_timeout = pending.m_FatalCooldown ? pending.m_FatalCooldown : DEFAULT_FATAL_COOLDOWN_MS;
        VD_ASSERT(vfs_fatal_timeout >= vfs_warning_timeout);
        const u32 mount_priority = (*priority)++;
        CheckMount(VfsMount(s_Setup.m_Vfs, mount_name, i32(mount_priority), E_VFS_PROVIDER_HTTP_ASYNC_FILESYSTEM,
                            E_VFS_MOUNT_KEY_PATH, pending.m_Build, E_VFS_MOUNT_KEY_PORT, pending.m_Port,
                            E_VFS_MOUNT_KEY_HOST, pending.m_FsHost, E_VFS_MOUNT_KEY_FILE_SIZE_CACHE,
                            FILE_SIZE_CACHE_NAME, E_VFS_MOUNT_KEY_TIMEOUT_WARNING, vfs_warning_timeout,
                            E_VFS_MOUNT_KEY_TIMEOUT_FATAL, vfs_fatal_timeout, E_VFS_MOUNT_KEY_END));
        ++s_Setup.m_MountCount;
        VD_LOG_INFO(SETUP_CHANNEL,
                    "Mounting http async file system: http://%s:%d/%s as '%s' with priority %d with warning/fatal "
                    "cooldowns: %d/%d",
                    pending.m_FsHost, pending.m_Port, pending.m_Build, mount_name, i32(mount_priority),
                    vfs_warning_timeout, vfs_fatal_timeout);
        pending.m_Build[0] = 0;
        pending.m_Host[0] = 0;
        pending.m_WarningCooldown = 0;
        pending.m_FatalCooldown = 0;
    }
}

enum EVfsOption : i32
{
    E_OPTION_FS = 1,
    E_OPTION_ARCHIVE,
    E_OPTION_BUILD,
    E_OPTION_HOST,
    E_OPTION_PORT,
    E_OPTION_FSHOST,
    E_OPTION_LOGSYNCOPEN,
    E_OPTION_LOGFILEOPEN,
    E_OPTION_FILESIZECACHE,
    E_OPTION_TIMEOUT_WARNING,
    E_OPTION_TIMEOUT_FATAL,
};

const SGetoptLongOption s_Options[] = {
    {"vfs-fs", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_FS},
    {"vfs-archive", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_ARCHIVE},
    {"vfs-build", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_BUILD},
    {"vfs-host", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_HOST},
    {"vfs-port", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_PORT},
    {"vfs-fshost", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_FSHOST},
    {"vfs-logsyncopen", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_LOGSYNCOPEN},
    {"vfs-logfileopen", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_LOGFILEOPEN},
    {"vfs-filesizecache", E_GETOPT_REQUIRED_ARGUMENT, nullptr, E_OPTION_FILESIZECACHE},
    {"vfs-timeout-warning", E_GETOPT_OPTIONAL_ARGUMENT, nullptr, E_OPTION_TIMEOUT_WARNING},
    {"vfs-timeout-fatal", E_GETOPT_OPTIONAL_ARGUMENT, nullptr, E_OPTION_TIMEOUT_FATAL},
    {nullptr, 0, nullptr, 0},
};

/// The options' effects on the mounts; returns through the log paths.
void ParseOptions(i32 argc, char** args, char* file_open_log, char* sync_open_log)
{
    SPendingHttp pending;
    char file_size_cache[TEXT_SIZE] = {};
    u32 priority = COMMAND_LINE_FIRST_PRIORITY;
    SGetoptState state;
    GetOptStateInit(&state);
    state.m_Opterr = 0; // the command line carries every system's options; only ours are read here
    i32 index = -1;
    for (;;)
    {
        const i32 option = GetOptLong(argc, args, "", s_Options, &index, &state);
        if (option == -1)
            break;
        char mount_name[16];
        SNPrintf(mount_name, sizeof(mount_name), "mount%d", i32(s_Setup.m_MountCount));
        const char* argument = state.m_Optarg;
        switch (option)
        {
        case E_OPTION_FS:
        {
            const char* mountname = mount_name;
            if (std::strstr(argument, "dropzone"))
            {
                mountname = "dropzone";
                VD_ASSERT(strcmp(mountname, "dropzone") == 0);
                s_Setup.m_DropzoneMounted = true;
            }
            const u32 mount_priority = priority++;
            CheckMount(VfsMount(s_Setup.m_Vfs, mountname, i32(mount_priority), E_VFS_PROVIDER_FILESYSTEM,
                                E_VFS_MOUNT_KEY_PATH, argument, E_VFS_MOUNT_KEY_END));
            ++s_Setup.m_MountCount;
            VD_LOG_INFO(SETUP_CHANNEL, "Mounting file system: %s as '%s' with priority %d", argument, mountname,
                        i32(mount_priority));
            break;
        }
        case E_OPTION_ARCHIVE:
        {
            const u32 mount_priority = priority++;
            CheckMount(VfsMount(s_Setup.m_Vfs, mount_name, i32(mount_priority), E_VFS_PROVIDER_ARCHIVE,
                                E_VFS_MOUNT_KEY_PATH, argument, E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX, i32(ARCHIVE_MAX_INDEX),
                                E_VFS_MOUNT_KEY_END));
            ++s_Setup.m_MountCount;
            VD_LOG_INFO(SETUP_CHANNEL, "Mounting archive: %s as '%s' with priority %d", argument, mount_name,
                        i32(mount_priority));
            break;
        }
        case E_OPTION_BUILD:
            if (!pending.m_Build[0])
                CopyOption(pending.m_Build, sizeof(pending.m_Build), argument, "vfs-build");
            break;
        case E_OPTION_HOST:
            if (!pending.m_Host[0])
                CopyOption(pending.m_Host, sizeof(pending.m_Host), argument, "vfs-host");
            break;
        case E_OPTION_FSHOST:
            if (!pending.m_FsHost[0])
                CopyOption(pending.m_FsHost, sizeof(pending.m_FsHost), argument, "vfs-fshost");
            break;
        case E_OPTION_PORT:
            if (pending.m_Port == -1)
            {
                i64 port = 0;
                if (ParseDecimal(argument, 1, 65535, &port))
                    pending.m_Port = i32(port);
                else
                    VD_LOG_ERROR(SETUP_CHANNEL, "--vfs-port: '%s' is not a port number", argument);
            }
            break;
        case E_OPTION_LOGSYNCOPEN:
            if (!sync_open_log[0])
                CopyOption(sync_open_log, TEXT_SIZE, argument, "vfs-logsyncopen");
            break;
        case E_OPTION_LOGFILEOPEN:
            if (!file_open_log[0])
                CopyOption(file_open_log, TEXT_SIZE, argument, "vfs-logfileopen");
            break;
        case E_OPTION_FILESIZECACHE:
            if (!file_size_cache[0])
                CopyOption(file_size_cache, sizeof(file_size_cache), argument, "vfs-filesizecache");
            break;
        case E_OPTION_TIMEOUT_WARNING:
        case E_OPTION_TIMEOUT_FATAL:
        {
            i32& cooldown = option == E_OPTION_TIMEOUT_WARNING ? pending.m_WarningCooldown : pending.m_FatalCooldown;
            i64 milliseconds = 0;
            if (argument && cooldown == 0)
            {
                if (ParseDecimal(argument, 1, 0x7FFFFFFF, &milliseconds))
                    cooldown = i32(milliseconds);
                else
                    VD_LOG_ERROR(SETUP_CHANNEL, "--%s: '%s' is not a number of milliseconds",
                                 s_Options[index].m_Name, argument);
            }
            break;
        }
        default:
            break; // the parser has reported it
        }
        MountPendingHttp(pending, mount_name, &priority);
    }
}

void MountDefaults()
{
    char path[DEFAULT_PATH_SIZE];
    SNPrintf(path, sizeof(path), "%sdropzone", s_Setup.m_Prefix);
    CheckMount(VfsMount(s_Setup.m_Vfs, "dropzone", 100, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, path,
                        E_VFS_MOUNT_KEY_END));
    ++s_Setup.m_MountCount;

    char name[16];
    SNPrintf(path, sizeof(path), "%sarchives_%s", s_Setup.m_Prefix, GetCurrentPlatformName());
    SNPrintf(name, sizeof(name), "mount%d", 1);
    CheckMount(VfsMount(s_Setup.m_Vfs, name, 1000, E_VFS_PROVIDER_ARCHIVE, E_VFS_MOUNT_KEY_PATH, path,
                        E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX, i32(ARCHIVE_MAX_INDEX), E_VFS_MOUNT_KEY_END));
    ++s_Setup.m_MountCount;

    char directory[261] = {};
    if (!getcwd(directory, sizeof(directory)))
        directory[0] = 0;
    SNPrintf(name, sizeof(name), "mount%d", 2);
    CheckMount(VfsMount(s_Setup.m_Vfs, name, 995, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, directory,
                        E_VFS_MOUNT_KEY_END));
    ++s_Setup.m_MountCount;
}

void CreateStreamer()
{
    SStreamerCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.m_Vfs = s_Setup.m_Vfs;
    params.m_ErrorCallback = &VfsStreamerErrorCallback;
    params.m_StreamBufferSize = 33554432;
    params.m_UnpackBufferSize = 33554432;
    params.m_MaxNumStreamRequests = 512;
    params.m_FileOffsetAlignment = 2048;
    params.m_FileReadAlignment = 1;
    params.m_StreamBufferAddressAlignment = 128;
    params.m_MemoryAddressAlignment = 16;
    params.m_EnableDebugInfo = 1;
    params.m_StreamerFlags = (params.m_StreamerFlags & ~u32(1)) | 2u | 4u;

    const u64 size = StreamerGetRequiredMemorySize(&params);
    SAllocator* allocator = GetHeapAllocator(0);
    s_Setup.m_StreamerMemory = allocator ? AllocatorAlloc(allocator, size, 128) : nullptr;
    VD_ASSERT(s_Setup.m_StreamerMemory);
    if (!s_Setup.m_StreamerMemory)
        return;
    VD_LOG_INFO(SETUP_CHANNEL, "Streamer allocated %zu bytes", size_t(size));
    const u32 sresult = StreamerCreate(&params, s_Setup.m_StreamerMemory, size);
    VD_ASSERT(sresult == E_SR_OK);
    s_Setup.m_StreamerCreated = sresult == E_SR_OK;
}
} // namespace

// ---- Set-up and shutdown --------------------------------------------------------------------------

SVfs* VfsSetup(const char* prefix, i32 argc, char** argv)
{
    if (!argv)
    {
        VD_LOG_ERROR(SETUP_CHANNEL, "No command line arguments specified!");
        return nullptr;
    }
    if (s_Setup.m_Vfs)
    {
        VD_LOG_ERROR(SETUP_CHANNEL, "The VFS is set up already; shut it down before setting it up again");
        return s_Setup.m_Vfs;
    }
    MemoryScopePush(SETUP_MEMORY_TAG);

    SVfsCreateParams create_params = {0, 5};
    s_Setup.m_Vfs = VfsCreate(&create_params);
    VD_ASSERT_TEXT(s_Setup.m_Vfs != 0x0, "g_Vfs != 0x0");
    if (!s_Setup.m_Vfs)
    {
        MemoryScopePop();
        return nullptr;
    }

    // The parser reorders its arguments, so it works on copies.
    SAllocator* allocator = AllocatorGetDefault();
    const i32 count = argc > 0 ? argc : 0;
    char** args = static_cast<char**>(AllocatorAlloc(allocator, sizeof(char*) * u64(count + 1), 8));
    for (i32 i = 0; i < count; ++i)
        args[i] = AllocatorStrDup(allocator, argv[i] ? argv[i] : "");
    args[count] = nullptr;
    if (StrLCpy(s_Setup.m_Prefix, prefix ? prefix : "", sizeof(s_Setup.m_Prefix)) >= sizeof(s_Setup.m_Prefix))
    {
        VD_LOG_ERROR(SETUP_CHANNEL, "The path prefix is longer than %u characters; none is used",
                     u32(sizeof(s_Setup.m_Prefix) - 1));
        s_Setup.m_Prefix[0] = 0;
    }

    char file_open_log[TEXT_SIZE] = {};
    char sync_open_log[TEXT_SIZE] = {};
    ParseOptions(count, args, file_open_log, sync_open_log);

    u32 ret = E_VFS_ERROR_OK;
    if (file_open_log[0] || sync_open_log[0])
    {
        CScopedMutexLock lock(CsvMutex());
        s_Csv.m_StartTicks = TimerGetTicks();
        OpenFileOpenLogs(file_open_log[0] ? file_open_log : nullptr, sync_open_log[0] ? sync_open_log : nullptr);
        ret = VfsSetEventCallback(s_Setup.m_Vfs, &VfsCsvLogCallback, &s_Csv);
    }
    else
    {
        ret = VfsSetEventCallback(s_Setup.m_Vfs, &VfsDefaultEventCallback, nullptr);
    }
    VD_ASSERT(ret == E_VFS_ERROR_OK);

    for (i32 i = 0; i < count; ++i)
        AllocatorFree(allocator, args[i]);
    AllocatorFree(allocator, args);

    if (s_Setup.m_MountCount != 0)
        s_Setup.m_FromCommandLine = true;
    else
        MountDefaults();

    SVfsFileInfo info;
    ret = VfsGetFileInfo(s_Setup.m_Vfs, VFS_BUILD_VERSION_FILE, &info);
    VD_ASSERT_MSG(ret == E_VFS_ERROR_OK,
                  "Could not find build version; did you mount a vfs? Mount the data with --vfs-fs=<folder> or "
                  "--vfs-archive=<folder>");

    CreateStreamer();
    MemoryScopePop();
    return s_Setup.m_Vfs;
}

void VfsMountArchiveSets(const SVfsArchiveSet* table, u32 count)
{
    if (s_Setup.m_FromCommandLine || !s_Setup.m_Vfs || !table)
        return;
    for (u32 i = 0; i < count; ++i)
    {
        const SVfsArchiveSet& set = table[i];
        char path[DEFAULT_PATH_SIZE];
        if (u64(SNPrintf(path, sizeof(path), "%s%s", s_Setup.m_Prefix, set.m_RelativePath)) >= sizeof(path))
        {
            VD_LOG_ERROR(SETUP_CHANNEL, "%s archives failed to mount! (path was: %s)", set.m_MountName,
                         set.m_RelativePath);
            continue;
        }
        const u32 ret = VfsMount(s_Setup.m_Vfs, set.m_MountName, i32(set.m_Priority), E_VFS_PROVIDER_ARCHIVE,
                                 E_VFS_MOUNT_KEY_PATH, path, E_VFS_MOUNT_KEY_MAX_ARCHIVE_INDEX, i32(ARCHIVE_MAX_INDEX),
                                 E_VFS_MOUNT_KEY_END);
        if (ret != E_VFS_ERROR_OK)
            VD_LOG_ERROR(SETUP_CHANNEL, "%s archives failed to mount! (path was: %s)", set.m_MountName,
                         set.m_RelativePath);
        else
            ++s_Setup.m_MountCount;
    }
}

void VfsShutdown()
{
    if (!s_Setup.m_Vfs)
        return;
    VfsStopCsvLog();
    if (s_Setup.m_StreamerCreated)
    {
        const u32 sresult = StreamerDestroy();
        VD_ASSERT(sresult == E_SR_OK);
        (void)sresult;
        s_Setup.m_StreamerCreated = false;
    }
    if (s_Setup.m_StreamerMemory)
    {
        AllocatorFree(GetHeapAllocator(0), s_Setup.m_StreamerMemory);
        s_Setup.m_StreamerMemory = nullptr;
    }
    for (u32 i = 0; i <= s_Setup.m_MountCount; ++i)
    {
        char name[16];
        if (i < s_Setup.m_MountCount)
            SNPrintf(name, sizeof(name), "mount%d", i32(i));
        else
            StrLCpy(name, "dropzone", sizeof(name));
        const u32 ret = VfsUnmount(s_Setup.m_Vfs, name);
        VD_ASSERT(ret == E_VFS_ERROR_OK || ret == E_VFS_ERROR_MOUNT_NOT_FOUND);
        (void)ret;
    }
    // Archive sets mounted under names of their own.
    VfsUnmountAll(s_Setup.m_Vfs);
    const u32 ret = VfsDestroy(s_Setup.m_Vfs);
    VD_ASSERT(ret == E_VFS_ERROR_OK);
    (void)ret;
    // CFile must not read through a VFS that no longer exists.
    if (GetFileHackVfs() == s_Setup.m_Vfs)
        SetFileHackVfs(nullptr);
    s_Setup.m_Vfs = nullptr;
    s_Setup.m_MountCount = 0;
    s_Setup.m_Http = SHttpArchiveMount{};
    CloseFileOpenLogs();
    s_Setup.m_FromCommandLine = false;
}

SVfs* GetVfs()
{
    return s_Setup.m_Vfs;
}

bool IsDropzoneMounted()
{
    return s_Setup.m_DropzoneMounted;
}

u32 VfsRefreshHttpArchive()
{
    SHttpArchiveMount& record = s_Setup.m_Http;
    if (!s_Setup.m_Vfs || !record.m_Name[0] || VfsFindMount(s_Setup.m_Vfs, record.m_Name) != E_VFS_ERROR_OK)
        return E_VFS_ERROR_MOUNT_NOT_FOUND;
    if (record.m_LatestPath[0] && !ResolveLatestBuild(&record))
        return E_VFS_ERROR_HOST_NOT_FOUND;
    u32 ret = VfsUnmount(s_Setup.m_Vfs, record.m_Name);
    if (ret == E_VFS_ERROR_MOUNT_NOT_FOUND)
        return ret;
    VD_ASSERT(ret == E_VFS_ERROR_OK);
    ret = MountHttpArchive(record);
    VD_ASSERT(ret == E_VFS_ERROR_OK);
    return ret;
}

void SetMainThreadReadSeverity(i32 severity)
{
    s_Setup.m_MainThreadReadSeverity = severity;
}

u32 VfsSetupGetMountCount()
{
    return s_Setup.m_MountCount;
}

bool VfsSetupMountedFromCommandLine()
{
    return s_Setup.m_FromCommandLine;
}

const char* VfsSetupGetHttpArchiveName()
{
    return s_Setup.m_Http.m_Name;
}

const char* VfsSetupGetHttpArchivePath()
{
    return s_Setup.m_Http.m_Filename;
}

bool VfsIsValidBuildPath(const char* path)
{
    if (!path || !*path || std::strlen(path) > VFS_MAX_BUILD_PATH)
        return false;
    if (path[0] == '/' || path[0] == '\\' || std::strstr(path, "..") || std::strchr(path, ':'))
        return false;
    for (const char* p = path; *p; ++p)
    {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// ---- Event hooks ----------------------------------------------------------------------------------

const char* VfsEventName(u32 event)
{
    switch (event)
    {
    case E_VE_OPEN:
        return "E_VE_OPEN";
    case E_VE_CLOSE:
        return "E_VE_CLOSE";
    case E_VE_SEEK:
        return "E_VE_SEEK";
    case E_VE_READ_START:
        return "E_VE_READ_START";
    case E_VE_READ_END:
        return "E_VE_READ_END";
    default:
        return "UNKNOWN ERROR";
    }
}

void VfsDefaultEventCallback(const SVfsEvent* event, void*)
{
    if (!event)
        return;
    if (!IsCFileSyncReadingEnabled() && (event->m_Event == E_VE_OPEN || event->m_Event == E_VE_READ_START) &&
        IsMainThread())
    {
        LogPrint(s_Setup.m_MainThreadReadSeverity, "IO", __FILE__, __LINE__,
                 "Reading file %s on main thread. This will hitch.", event->m_Path ? event->m_Path : "");
    }
}

void VfsCsvLogCallback(const SVfsEvent* event, void*)
{
    if (!event)
        return;
    const char* path = event->m_Path ? event->m_Path : "";
    const char* name = VfsEventName(event->m_Event);
    if (event->m_Event == E_VE_READ_START)
    {
        LogFileOpen(path);
        if (IsMainThread() && !IsCFileSyncReadingEnabled())
            LogSyncFileOpen(path);
    }
    CScopedMutexLock lock(CsvMutex());
    if (!s_Csv.m_File)
        return;
    const u64 now = TimerGetTicks();
    const f64 seconds = f64(now - s_Csv.m_StartTicks) / f64(TIMER_FREQUENCY);
    const char* root = event->m_ContainerName ? event->m_ContainerName : "";
    const char* format = "%s, %llu, %f, %lld, %s, %s, %llu\n";
    char line[1024];
    const i32 length = SNPrintf(line, sizeof(line), format, name, (unsigned long long)now, seconds,
                                (long long)event->m_Size, path, root, (unsigned long long)event->m_Position);
    if (length < 0)
        return;
    if (u64(length) < sizeof(line))
    {
        CsvAppendLocked(line, u64(length));
    }
    else
    {
        // Long paths make long lines: such a line is formatted in full, never cut.
        std::string whole(size_t(length) + 1, '\0');
        SNPrintf(whole.data(), whole.size(), format, name, (unsigned long long)now, seconds, (long long)event->m_Size,
                 path, root, (unsigned long long)event->m_Position);
        CsvAppendLocked(whole.data(), u64(length));
    }
    if (event->m_Event == E_VE_READ_END && CSV_BUFFER_SIZE - s_Csv.m_Stream.GetPosition() < CSV_FLUSH_RESERVE)
        CsvFlushLocked();
}

void VfsStartCsvLog()
{
    CScopedMutexLock lock(CsvMutex());
    if (s_Csv.m_File || !s_Setup.m_Vfs)
        return;
    s_Csv.m_Stream.SetPosition(0);
    const std::string name = CsvFileName();
    if (FileOpen(name.c_str(), E_FILE_MODE_WRITE, &s_Csv.m_File) != E_FILE_OK)
    {
        VD_LOG_ERROR(SETUP_CHANNEL, "Could not open the VFS access trace '%s'", name.c_str());
        s_Csv.m_File = nullptr;
        return;
    }
    s_Csv.m_StartTicks = TimerGetTicks();
    const u32 ret = VfsSetEventCallback(s_Setup.m_Vfs, &VfsCsvLogCallback, &s_Csv);
    VD_ASSERT(ret == E_VFS_ERROR_OK);
    (void)ret;
}

void VfsStopCsvLog()
{
    CScopedMutexLock lock(CsvMutex());
    if (!s_Csv.m_File)
        return;
    CsvFlushLocked();
    FileClose(s_Csv.m_File);
    s_Csv.m_File = nullptr;
    if (s_Setup.m_Vfs)
    {
        const u32 ret = VfsSetEventCallback(s_Setup.m_Vfs, nullptr, nullptr);
        VD_ASSERT(ret == E_VFS_ERROR_OK);
        (void)ret;
    }
}

void VfsStreamerErrorCallback(SStreamerInternalRequest* request, u32 error)
{
    const SStreamerRequest* record = request ? StreamerInternalRequestGetRequest(request) : nullptr;
    const char* file = record && record->m_Filename ? record->m_Filename : "";
    if ((error == E_SE_FILE_NOT_FOUND || error == E_SE_VFS_ERROR) && std::strstr(file, "patches/patch_"))
        return; // patch files are optional
    VD_LOG_ERROR("STREAMER", "Streaming failed for '%s': %s (%u)", file, StreamerGetErrorName(error), error);
}
