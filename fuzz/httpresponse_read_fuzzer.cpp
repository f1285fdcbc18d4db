// libFuzzer target for the HTTP client's response head: the input is taken as the first bytes of an
// answer, its head found and parsed, and for a 200 or 206 answer the body bytes that came with the head
// are handed out (the connection itself is absent, so nothing more arrives). What is handed out must
// lie inside the received bytes and never exceed the answer's Content-Length.
#include <memory>

#include "fuzz/fuzzsupport.h"
#include "libs/network/httpclient.h"

namespace
{
struct SBodyCheck
{
    const char* m_First;
    const char* m_Last;
    u64 m_Delivered;
    bool m_Inside;
};

void TakeBody(void* user_data, const void* data, u32 size)
{
    SBodyCheck* check = static_cast<SBodyCheck*>(user_data);
    if (!data)
        return;
    const char* bytes = static_cast<const char*>(data);
    check->m_Inside &= bytes >= check->m_First && bytes + size <= check->m_Last;
    check->m_Delivered += size;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    static std::unique_ptr<SHttpClient> client(new SHttpClient());
    std::memset(static_cast<void*>(client.get()), 0, sizeof(SHttpClient));
    client->m_Socket = INVALID_SOCKET;
    SFuzzAlignedCopy copy(data, size);
    const i32 result = HttpClientParseResponseHead(client.get(), reinterpret_cast<const char*>(copy.Data()),
                                                   u32(size < 0xFFFFFFFFu ? size : 0xFFFFFFFFu));
    FuzzCheck(client->m_BufferUsed <= HTTP_CLIENT_BUFFER_SIZE && client->m_BodyStart <= client->m_BufferUsed);
    if (result != HTTP_CLIENT_OK)
        return 0;
    FuzzCheck(client->m_StatusCode >= 0 && client->m_StatusCode <= 999);
    if (client->m_StatusCode != 200 && client->m_StatusCode != 206)
        return 0;
    FuzzCheck(client->m_ContentLength >= 0);
    SBodyCheck check = {client->m_Buffer, client->m_Buffer + client->m_BufferUsed, 0, true};
    client->m_CallbackArg = &check;
    HttpClientReadContent(client.get(), &TakeBody);
    FuzzCheck(check.m_Inside && check.m_Delivered <= u64(client->m_ContentLength));
    return 0;
}
