// The provider records the VFS mounts by type, and helpers the providers share.
#pragma once

#include "libs/io/vfs.h"

extern const SFileSystemProvider g_VfsDirectoryProvider;
extern const SFileSystemProvider g_VfsArchiveProvider;
extern const SFileSystemProvider g_VfsCompressedArchiveProvider;
extern const SFileSystemProvider g_VfsHttpFileSystemProvider;
extern const SFileSystemProvider g_VfsHttpArchiveProvider;
extern const SFileSystemProvider g_VfsHttpAsyncFileSystemProvider;

/// Sends an access event when a callback is set.
inline void VfsSendEvent(VfsEventCallback callback, void* user_data, u32 kind, const char* path, i64 position,
                         u64 size, const char* container, u64 elapsed_ticks)
{
    if (!callback)
        return;
    SVfsEvent event = {kind, path, position, size, container, elapsed_ticks};
    callback(&event, user_data);
}
