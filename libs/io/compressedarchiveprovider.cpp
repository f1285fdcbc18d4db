// The compressed archive provider: archive sets whose files may be raw deflate streams with block
// tables. Reading a compressed file inflates block after block on a fragment worker while the next
// block of input is read.
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"
#include "libs/io/archiveset.h"
#include "libs/io/vfsproviders.h"
#include "libs/io/zlibfragment.h"

namespace
{
constexpr u32 COMPRESSED_INPUT_BLOCK = 0x20000;

struct SVfsCompressedArchiveMount
{
    SVfsArchiveSet m_Set; // first: the shared archive operations take the mount as a set
    u8* m_Input[2];
    z_stream* m_ZlibStream;
};

void FreeMount(SVfsCompressedArchiveMount* mount)
{
    ArchiveSetClose(&mount->m_Set);
    if (mount->m_ZlibStream)
    {
        inflateEnd(mount->m_ZlibStream);
        delete mount->m_ZlibStream;
    }
    delete[] mount->m_Input[0];
    delete[] mount->m_Input[1];
    ThreadMutexDestroy(mount->m_Set.m_Mutex);
    delete mount;
}

u32 CompressedMount(const char* name, void** out_data, const u64* arguments)
{
    SVfsCompressedArchiveMount* mount = new SVfsCompressedArchiveMount();
    mount->m_Set.m_Mutex = ThreadMutexCreate();
    mount->m_Set.m_MountNameHash = HashString(name);
    mount->m_Input[0] = new u8[COMPRESSED_INPUT_BLOCK];
    mount->m_Input[1] = new u8[COMPRESSED_INPUT_BLOCK];
    mount->m_ZlibStream = new z_stream();
    memset(mount->m_ZlibStream, 0, sizeof(z_stream));
    const int init = inflateInit2(mount->m_ZlibStream, -15);
    if (init != Z_OK)
    {
        VD_LOG_ERROR("IO", "inflateInit2 failed - Unexpected errorcode from zlib %i.", init);
        delete mount->m_ZlibStream;
        mount->m_ZlibStream = nullptr;
        FreeMount(mount);
        return E_VFS_ERROR_MOUNT_FAILED;
    }
    u32 result = E_VFS_ERROR_OK;
    for (const u64* argument = arguments; argument[0] != E_VFS_MOUNT_KEY_END && result == E_VFS_ERROR_OK; argument += 2)
    {
        if (argument[0] == E_VFS_MOUNT_KEY_PATH)
        {
            const char* folder = reinterpret_cast<const char*>(uintptr_t(argument[1]));
            const int length = snprintf(mount->m_Set.m_Folder, sizeof(mount->m_Set.m_Folder), "%s", folder ? folder : "");
            if (length < 0 || u32(length) >= sizeof(mount->m_Set.m_Folder))
                result = E_VFS_ERROR_PATH_TOO_LONG;
        }
        else
        {
            VD_LOG_WARNING("IO", "Unknown key %d\n", i32(argument[0]));
            result = E_VFS_ERROR_INVAL;
        }
    }
    if (result == E_VFS_ERROR_OK)
        result = ArchiveSetOpen(&mount->m_Set, true, -1);
    if (result != E_VFS_ERROR_OK)
    {
        FreeMount(mount);
        return result;
    }
    // Blocks inflate on fragment workers: make sure the fragment is known when a system runs.
    SCpuFragmentHandle handle;
    if (CpuFragmentIsInit(CpuFragmentGetSystem()) &&
        CpuFragmentFindProgram(DecompressZlibFragmentHash(), &handle) != E_CPU_FRAGMENT_RESULT_OK)
        CpuFragmentRegisterFragments(IOStaticFragments);
    *out_data = mount;
    return E_VFS_ERROR_OK;
}

u32 CompressedUnmount(void* data)
{
    FreeMount(static_cast<SVfsCompressedArchiveMount*>(data));
    return E_VFS_ERROR_OK;
}

/// The stored offset where inflating may start for an uncompressed offset, or 0xffffffff.
u32 FindBlockStart(const SVfsArchive* archive, u32 hash, u64 uncompressed_offset)
{
    for (const SArchiveBlockTable& table : archive->m_BlockTables)
    {
        if (table.m_Hash != hash)
            continue;
        for (u32 b = 0; b < table.m_Count; ++b)
        {
            const SArchiveBlock& block = archive->m_Blocks[table.m_First + b];
            if (block.m_UncompressedOffset == uncompressed_offset)
                return block.m_StoredOffset;
        }
    }
    return 0xffffffff;
}

/// Inflates from a block start into the caller's buffer, reading the next block while the previous
/// one inflates. Produces at most `wanted` bytes.
u32 InflateFile(SVfsCompressedArchiveMount* mount, const SVfsArchive* archive, const SArchiveEntry* entry,
                u64 stored_start, u64 wanted, void* buffer, u64* out_produced, u64* out_last_read)
{
    const int reset = inflateReset(mount->m_ZlibStream);
    VD_ASSERT_TEXT(reset == 0, "inflateReset(archive_inst->m_ZlibStream) == 0");
    (void)reset;
    u64 produced = 0;
    i32 status = 0;
    SDecompressZlibFragmentParams params;
    memset(&params, 0, sizeof(params));
    bool in_flight = false;
    bool io_failed = false;
    u64 position = entry->m_Offset + stored_start;
    u64 remaining = entry->m_Size - stored_start;
    u32 current = 0;
    *out_last_read = 0;
    while (remaining > 0)
    {
        const u64 block = remaining < COMPRESSED_INPUT_BLOCK ? remaining : COMPRESSED_INPUT_BLOCK;
        u64 got = 0;
        if (!ArchiveReadAt(archive, position, mount->m_Input[current], block, &got) || got == 0)
        {
            io_failed = true;
            break;
        }
        *out_last_read = got;
        position += got;
        remaining -= got;
        if (in_flight)
        {
            if (DecompressZlibWait(&status) == DECOMPRESS_ZLIB_STATUS_FAILED)
                return E_VFS_ERROR_DECOMPRESSION_FAILED;
            in_flight = false;
            if (produced >= wanted)
                break; // the caller's buffer is full: more input could only fail
        }
        status = 0;
        params.m_Input = mount->m_Input[current];
        params.m_InputSize = u32(got);
        params.m_Output = buffer;
        params.m_OutputSize = u32(wanted);
        params.m_Status = &status;
        params.m_Stream = mount->m_ZlibStream;
        params.m_Produced = &produced;
        params.m_Flags = DECOMPRESS_ZLIB_FLAG_STREAMING;
        DecompressZlibStart(&params);
        in_flight = true;
        current ^= 1;
    }
    if (in_flight && DecompressZlibWait(&status) == DECOMPRESS_ZLIB_STATUS_FAILED)
        return E_VFS_ERROR_DECOMPRESSION_FAILED;
    *out_produced = produced;
    if (io_failed)
        return E_VFS_ERROR_IO_ERROR;
    if (produced < wanted)
    {
        // The stored data ran out before the bytes the table promises: never report that as done.
        VD_LOG_ERROR("IO", "Compressed data ended after %llu of %llu bytes.", (unsigned long long)produced,
                     (unsigned long long)wanted);
        return E_VFS_ERROR_DECOMPRESSION_FAILED;
    }
    return E_VFS_ERROR_OK;
}

u32 CompressedReadFile(void* data, const char* path, u64 offset, void* buffer, u64 size, u64* out_bytes_read)
{
    SVfsCompressedArchiveMount* mount = static_cast<SVfsCompressedArchiveMount*>(data);
    SVfsArchiveSet* set = &mount->m_Set;
    CScopedMutexLock lock(set->m_Mutex);
    const SVfsArchive* archive = nullptr;
    u32 result = E_VFS_ERROR_OK;
    const SArchiveEntry* entry = ArchiveSetFind(set, path, &archive, &result);
    if (!entry)
        return result;
    const bool compressed = entry->m_Size != entry->m_UncompressedSize;
    u64 start = offset;
    if (start != 0 && compressed)
    {
        const u32 found = start < entry->m_UncompressedSize ? FindBlockStart(archive, entry->m_Hash, start) : 0xffffffff;
        VD_ASSERT_TEXT(found != 0xffffffff, "offset != 0xffffffff");
        if (found == 0xffffffff || found > entry->m_Size)
        {
            *out_bytes_read = 0;
            return start >= entry->m_UncompressedSize ? E_VFS_ERROR_OK : E_VFS_ERROR_INVAL;
        }
        start = found;
    }
    if (!compressed)
        return ArchiveSetReadStored(set, archive, entry, path, offset, buffer, size, out_bytes_read);

    char container[ARCHIVE_CONTAINER_NAME_SIZE] = "";
    if (set->m_EventCallback)
        ArchiveSetContainerName(set, archive, container, sizeof(container));
    const u64 position = start + entry->m_Offset;
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_SEEK, path, i64(position), 0, container, 0);
    const u64 stored_left = entry->m_Size - (start < entry->m_Size ? start : entry->m_Size);
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_READ_START, path, i64(position),
                 size < stored_left ? size : stored_left, container, 0);
    const u64 ticks = TimerGetTicks();
    const u64 file_left = entry->m_UncompressedSize - offset;
    const u64 wanted = size < file_left ? size : file_left;
    u64 produced = 0;
    u64 last_read = 0;
    result = wanted == 0 ? E_VFS_ERROR_OK : InflateFile(mount, archive, entry, start, wanted, buffer, &produced, &last_read);
    *out_bytes_read = produced;
    VfsSendEvent(set->m_EventCallback, set->m_EventCallbackUserData, E_VE_READ_END, path, i64(position + last_read),
                 last_read, container, TimerGetTicks() - ticks);
    return result;
}

u32 CompressedReadFileAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64 offset, void* buffer,
                            u64 size, u64* out_bytes_read)
{
    return CompressedReadFile(data, request->m_Path, offset, buffer, size, out_bytes_read);
}

u32 CompressedGetNativePath(void*, char*, u64)
{
    return E_VFS_ERROR_NATIVE_PATH_NOT_AVAILABLE;
}

u32 CompressedGetFileSizeAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, u64* out_size)
{
    return ArchiveSetGetFileSize(data, request->m_Path, out_size);
}

u32 CompressedGetFileInfoAsync(void* data, u32, SThreadSemaphore*, SVfsAsyncRequest* request, SVfsFileInfo* out_info)
{
    return ArchiveSetGetFileInfo(data, request->m_Path, out_info);
}

u32 CompressedCancelAsync(void*, u32)
{
    return 0;
}
} // namespace

extern const SFileSystemProvider g_VfsCompressedArchiveProvider = {
    1,
    E_VFS_PROVIDER_COMPRESSED_ARCHIVE,
    CompressedMount,
    CompressedUnmount,
    CompressedReadFile,
    CompressedReadFileAsync,
    CompressedGetNativePath,
    ArchiveSetGetFileSize,
    CompressedGetFileSizeAsync,
    ArchiveSetGetFileInfo,
    CompressedGetFileInfoAsync,
    ArchiveSetEventCallback,
    CompressedCancelAsync,
    nullptr,
};
