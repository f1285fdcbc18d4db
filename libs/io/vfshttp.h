// Pieces the HTTP providers of the VFS share: bounded body reception into the caller's buffer, URI
// composition, and the size cache read from the data server.
#pragma once

#include "libs/io/vfs.h"

/// Largest archive table and size-cache file taken from a server.
constexpr u64 VFS_HTTP_MAX_TABLE_SIZE = 64ull * 1024 * 1024;
constexpr u64 VFS_HTTP_MAX_SIZE_CACHE = 64ull * 1024 * 1024;

/// Body bytes received into a buffer of `m_Limit` bytes.
struct SVfsHttpReceive
{
    u8* m_Buffer;
    u64 m_Limit;
    u64 m_Received;
    bool m_Overflow;
};

/// Takes one piece of a body: a null piece of HTTP_CLIENT_BODY_RESET bytes restarts the count; a piece
/// that would pass the limit is dropped, logged and marks the overflow (false).
bool VfsHttpReceive(SVfsHttpReceive* receive, const void* data, u32 size);
/// "/folder/path" (or "/path" without a folder) with repeated slashes collapsed.
void VfsHttpComposeUri(char (&uri)[1024], const char* folder, const char* path);

struct SVfsHttpSizeCache;
typedef u32 (*VfsHttpReadFunction)(void* mount, const char* path, u64 offset, void* buffer, u64 size,
                                   u64* out_bytes_read);
/// Reads the size-cache file (`size` bytes, capped) through `read` and builds the table; null when it
/// cannot be had.
SVfsHttpSizeCache* VfsHttpLoadSizeCache(void* mount, const char* path, u64 size, VfsHttpReadFunction read);
void VfsHttpDestroySizeCache(SVfsHttpSizeCache* cache);
/// The cached size of a path (normalised, hashed); E_VFS_ERROR_FILE_NOT_FOUND with size 0 when absent.
u32 VfsHttpLookUpSize(const SVfsHttpSizeCache* cache, const char* path, u64* out_size);
