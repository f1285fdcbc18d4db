// libFuzzer target for the answers of the VFS HTTP providers: a transport that answers from the input
// stands in for the server, so the archive provider's table fetches and hash-named reads and the file
// provider's sizes, ranged reads and size cache take whatever a server could send (bodies longer or
// shorter than asked, restarted bodies, failures, any length). Reads go into buffers of exactly the asked
// size, so a body written past one is seen.
#include <memory>

#include "fuzz/fuzzsupport.h"
#include "fuzz/vfshttp_fuzz_script.h"
#include "libs/io/vfs.h"
#include "libs/io/vfshttp.h"

namespace
{
/// The answers still to give.
struct SAnswers
{
    const u8* m_At = nullptr;
    size_t m_Left = 0;

    bool Empty() const { return m_Left == 0; }
    u8 Byte()
    {
        if (!m_Left)
            return 4; // a connection error
        --m_Left;
        return *m_At++;
    }
    template <typename T>
    T Number()
    {
        T value = 0;
        const size_t n = m_Left < sizeof(T) ? m_Left : sizeof(T);
        std::memcpy(&value, m_At, n);
        m_At += n;
        m_Left -= n;
        return value;
    }
};
SAnswers g_Answers;
u64 g_Client; // the stand-in client: only its address is handed around

SHttpClient* Create(const char*, u16)
{
    return g_Answers.Byte() == 0xFF ? nullptr : reinterpret_cast<SHttpClient*>(&g_Client);
}
void Destroy(SHttpClient*) {}
i32 GetContentLength(SHttpClient*, const char*, u32* length)
{
    const i32 result = FuzzHttpResult(g_Answers.Byte());
    *length = g_Answers.Number<u32>();
    return result;
}
i32 AddHeader(SHttpClient*, const char*, const char*, const char*)
{
    return g_Answers.Byte() == 0xFF ? HTTP_CLIENT_REQUEST_TOO_LONG : HTTP_CLIENT_OK;
}
i32 Get(SHttpClient*, const char*, HttpClientCallback callback, void* user_data)
{
    const i32 result = FuzzHttpResult(g_Answers.Byte());
    const u8 pieces = g_Answers.Byte();
    callback(user_data, nullptr, HTTP_CLIENT_BODY_RESET);
    for (u32 i = 0; i < pieces && !g_Answers.Empty(); ++i)
    {
        const u16 length = g_Answers.Number<u16>();
        if (length == FUZZ_HTTP_PIECE_RESET)
        {
            callback(user_data, nullptr, HTTP_CLIENT_BODY_RESET);
            continue;
        }
        // Each piece in a block of its own size, as the client's buffer would hand it.
        const size_t n = length < g_Answers.m_Left ? length : g_Answers.m_Left;
        SFuzzAlignedCopy piece(g_Answers.m_At, n);
        g_Answers.m_At += n;
        g_Answers.m_Left -= n;
        callback(user_data, piece.Data(), u32(n));
    }
    return result;
}
const SVfsHttpTransport s_Transport = {Create, Destroy, GetContentLength, AddHeader, Get};

void Read(SVfs* vfs, const char* name, u64 offset, u64 size)
{
    std::unique_ptr<u8[]> buffer(new u8[size]);
    u64 bytes = 0;
    if (VfsReadFile(vfs, name, offset, buffer.get(), size, &bytes) == E_VFS_ERROR_OK)
        FuzzCheck(bytes <= size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    if (size < 1)
        return 0;
    static SVfs* vfs = [] {
        VfsHttpSetTransport(&s_Transport);
        SVfsCreateParams params = {0, 5};
        return VfsCreate(&params);
    }();
    if (!vfs)
        return 0;
    const u8 mode = data[0] % FUZZ_HTTP_MODE_COUNT;
    g_Answers = {data + 1, size - 1};
    u32 mounted = E_VFS_ERROR_INVAL;
    if (mode == FUZZ_HTTP_MODE_ARCHIVE)
        mounted = VfsMount(vfs, "fuzz", 0, E_VFS_PROVIDER_HTTP_ARCHIVE, E_VFS_MOUNT_KEY_HOST, "fuzz.example",
                           E_VFS_MOUNT_KEY_PATH, "data", E_VFS_MOUNT_KEY_END);
    else if (mode == FUZZ_HTTP_MODE_FILES)
        mounted = VfsMount(vfs, "fuzz", 0, E_VFS_PROVIDER_HTTP_FILESYSTEM, E_VFS_MOUNT_KEY_HOST, "fuzz.example",
                           E_VFS_MOUNT_KEY_PATH, "data", E_VFS_MOUNT_KEY_END);
    else
        mounted = VfsMount(vfs, "fuzz", 0, E_VFS_PROVIDER_HTTP_FILESYSTEM, E_VFS_MOUNT_KEY_HOST, "fuzz.example",
                           E_VFS_MOUNT_KEY_PATH, "data", E_VFS_MOUNT_KEY_FILE_SIZE_CACHE, FUZZ_HTTP_SIZE_CACHE,
                           E_VFS_MOUNT_KEY_END);
    if (mounted != E_VFS_ERROR_OK)
        return 0;
    size_t count = 0;
    const char* const* names = FuzzHttpNames(&count);
    for (size_t n = 0; n < count; ++n)
    {
        u64 file_size = 0;
        SVfsFileInfo info;
        VfsGetFileInfo(vfs, names[n], &info);
        if (VfsGetFileSize(vfs, names[n], &file_size) != E_VFS_ERROR_OK)
            continue;
        // The size comes from the server: reads are capped so that a large claim costs nothing.
        const u64 whole = file_size < 65536 ? file_size : 65536;
        Read(vfs, names[n], 0, whole ? whole : 1);
        Read(vfs, names[n], whole / 2, 1 + whole / 4);
    }
    VfsUnmount(vfs, "fuzz");
    return 0;
}
