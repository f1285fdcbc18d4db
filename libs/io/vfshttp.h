// What the HTTP providers of the VFS share: bounded body reception into the caller's buffer, URI
// composition, and the size cache read from the data server.
#pragma once

#include "libs/io/vfs.h"
#include "libs/network/httpclient.h"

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

/// Takes one chunk of a body: a null chunk of HTTP_CLIENT_BODY_RESET bytes restarts the count; a chunk
/// that would pass the limit is dropped, logged and marks the overflow (false).
bool VfsHttpReceive(SVfsHttpReceive* receive, const void* data, u32 size);
/// "/folder/path" (or "/path" without a folder) with repeated slashes collapsed.
void VfsHttpComposeUri(char (&uri)[1024], const char* folder, const char* path);

/// Mount arguments of the HTTP providers; the caller fills the defaults before reading.
struct SVfsHttpMountArguments
{
    char m_Folder[256];
    char m_Host[256];
    char m_SizeCachePath[256];
    u32 m_Port;
    f64 m_WarningTimeout;
    f64 m_FatalTimeout;
};

/// Keys a provider accepts beyond path, host and port.
enum : u32
{
    VFS_HTTP_ACCEPT_SIZE_CACHE = 1u << 0,
    VFS_HTTP_ACCEPT_TIMEOUTS = 1u << 1,
};

/// Reads (key, value) slots up to key 0. A path or host of 256 characters or more gives
/// E_VFS_ERROR_PATH_TOO_LONG, such a size-cache path E_VFS_ERROR_ARGUMENT_TOO_LONG, a negative
/// time-out E_VFS_ERROR_INVAL, and a key not accepted the warning "Unknown key %d" and E_VFS_ERROR_INVAL.
u32 VfsHttpReadMountArguments(const u64* arguments, u32 accepted, SVfsHttpMountArguments* out);

/// File information from a size: the mount's name hash, the size's low 32 bits and location -1;
/// returns `result` (that of the size query).
u32 VfsHttpFillFileInfo(u32 mount_name_hash, u64 size, u32 result, SVfsFileInfo* out_info);

struct SVfsHttpSizeCache;
typedef u32 (*VfsHttpReadFunction)(void* mount, const char* path, u64 offset, void* buffer, u64 size,
                                   u64* out_bytes_read);
/// Reads the size-cache file (`size` bytes, capped) through `read` and builds the table; null when it
/// cannot be had.
SVfsHttpSizeCache* VfsHttpLoadSizeCache(void* mount, const char* path, u64 size, VfsHttpReadFunction read);
void VfsHttpDestroySizeCache(SVfsHttpSizeCache* cache);
/// The cached size of a path (normalised, hashed); E_VFS_ERROR_FILE_NOT_FOUND with size 0 when absent.
u32 VfsHttpLookUpSize(const SVfsHttpSizeCache* cache, const char* path, u64* out_size);

/// How the blocking HTTP providers reach their server: the calls they make of the blocking client. Another
/// transport that answers from memory lets tests and fuzz targets drive the providers' handling of
/// answers (tables, range replies, sizes) without a network.
struct SVfsHttpTransport
{
    SHttpClient* (*m_Create)(const char* uri, u16 port);
    void (*m_Destroy)(SHttpClient* client);
    i32 (*m_GetContentLength)(SHttpClient* client, const char* relative_uri, u32* content_length);
    i32 (*m_AddHeader)(SHttpClient* client, const char* relative_uri, const char* name, const char* value);
    i32 (*m_Get)(SHttpClient* client, const char* relative_uri, HttpClientCallback call_back, void* user_data);
};

/// Installs the transport of mounts made from now on and of the calls of existing ones (null: the
/// blocking client). Not for use while a request runs.
void VfsHttpSetTransport(const SVfsHttpTransport* transport);
