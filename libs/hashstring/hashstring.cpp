// Hash-name registry: two reader-writer guarded tables (registered names, cached answers) and the
// questions to the hash server.
#include "libs/hashstring/hashstring.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "libs/corelibs/container/array.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/httpasync/httprequest.h"

namespace
{
SHashStringRegistration* s_Registrations = nullptr;
} // namespace

#if VD_HASH_REGISTRY_ENABLED
namespace
{
constexpr u32 TEXT_BUFFER_SIZE = 2048;
constexpr u32 SERVER_TIMEOUT_MS = 500;
constexpr u64 SLOW_SERVER_TICKS = 3 * TIMER_FREQUENCY;

struct SHashStringTable
{
    SAllocator* m_Allocator;
    SThreadMutex* m_Mutex;
    SThreadSemaphore* m_WriterLock;
    std::atomic<i32> m_ReaderCount;
    TArray<char*> m_Texts;
    THashTable<u64, char*, u32> m_Map;
};

struct SHashStringContext
{
    SAllocator* m_Allocator;
    SHashStringTable m_Registered;
    SHashStringTable m_Answers;
    char* m_ServerAddress;
    u8 m_ServerTimedOut;
    u8 m_ServerUnreachable;
    u8 m_ServerUsable;
    u8 m_LocalOnly;
    SHttpConnection* m_Connection;
};

SHashStringContext* g_HashStringCtx = nullptr;

void TableInit(SHashStringTable* table, SAllocator* allocator)
{
    table->m_Allocator = allocator;
    table->m_Mutex = ThreadMutexCreate();
    table->m_WriterLock = ThreadSemaphoreCreate(1);
    new (&table->m_ReaderCount) std::atomic<i32>(0);
    new (&table->m_Texts) TArray<char*>(allocator, 0, 256);
    new (&table->m_Map) THashTable<u64, char*, u32>(65537, 65536);
}

void TableClear(SHashStringTable* table)
{
    for (char* text : table->m_Texts)
        AllocatorFree(table->m_Allocator, text);
    table->m_Texts.Resize(0);
    table->m_Map.Clear();
}

void TableDestroy(SHashStringTable* table)
{
    TableClear(table);
    table->m_Map.~THashTable();
    table->m_Texts.~TArray();
    ThreadSemaphoreDestroy(table->m_WriterLock);
    ThreadMutexDestroy(table->m_Mutex);
}

// Readers run in parallel; a writer waits until the readers present have left.
const char* TableRead(SHashStringTable* table, u64 hash)
{
    ThreadMutexLock(table->m_Mutex);
    if (table->m_ReaderCount.fetch_add(1) == 0)
        ThreadSemaphoreWait(table->m_WriterLock);
    ThreadMutexUnlock(table->m_Mutex);
    char** found = table->m_Map.Find(hash);
    const char* text = found ? *found : nullptr;
    if (table->m_ReaderCount.fetch_sub(1) == 1)
        ThreadSemaphorePost(table->m_WriterLock);
    return text;
}

// Stores a copy of the text under the hash; with `keep_existing` an entry already there wins (checked
// under the write lock, so two threads registering one hash keep one text).
const char* TableInsert(SHashStringTable* table, u64 hash, const char* text, bool keep_existing)
{
    ThreadMutexLock(table->m_Mutex);
    ThreadSemaphoreWait(table->m_WriterLock);
    const char* result = nullptr;
    char** existing = keep_existing ? table->m_Map.Find(hash) : nullptr;
    if (existing)
        result = *existing;
    else if (table->m_Texts.GetSize() < table->m_Texts.GetCapacity() || table->m_Texts.Grow(table->m_Texts.GetCapacity()))
    {
        u64 length = strlen(text);
        char* copy = static_cast<char*>(AllocatorAlloc(table->m_Allocator, length + 1, 1));
        if (copy)
        {
            memcpy(copy, text, length + 1);
            table->m_Texts.PushBack(copy);
            if (table->m_Map.Insert(hash, copy))
                result = copy;
        }
    }
    ThreadSemaphorePost(table->m_WriterLock);
    ThreadMutexUnlock(table->m_Mutex);
    return result;
}

const char* RegisterText(SHashStringContext* ctx, u64 hash, const char* name)
{
    if (const char* existing = TableRead(&ctx->m_Registered, hash))
        return existing;
    char id[32];
    HashStringFormatId(id, hash);
    char text[TEXT_BUFFER_SIZE];
    SNPrintf(text, sizeof(text), "%s = %s", id, name ? name : "");
    return TableInsert(&ctx->m_Registered, hash, text, true);
}

// Keeps the text after the answer's last line feed, without control characters, at most `size` - 1
// characters.
void CleanAnswer(const char* data, u64 length, char* out, u32 size)
{
    u64 start = 0;
    for (u64 i = 0; i < length; ++i)
        if (data[i] == '\n')
            start = i + 1;
    u32 used = 0;
    for (u64 i = start; i < length && used + 1 < size; ++i)
    {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != 0x7F)
            out[used++] = char(c);
    }
    out[used] = 0;
}
} // namespace
#endif

void HashStringAddRegistration(SHashStringRegistration* node)
{
    node->m_Next = s_Registrations;
    s_Registrations = node;
}

void HashStringRunRegistrations()
{
    for (SHashStringRegistration* node = s_Registrations; node; node = node->m_Next)
        if (node->m_Function)
            node->m_Function();
}

char* HashStringFormatId(char (&out)[32], u64 hash)
{
    if (hash <= 0xFFFFFFFFull)
        SNPrintf(out, sizeof(out), "0x%08x", u32(hash));
    else if (hash < (1ull << 48))
        SNPrintf(out, sizeof(out), "0x%012llx", static_cast<unsigned long long>(hash));
    else
        SNPrintf(out, sizeof(out), "0x%016llx", static_cast<unsigned long long>(hash));
    return out;
}

const char* HashStringGetDefaultServerAddress()
{
    const char* address = getenv("ULV_HASH_SERVER_ADDRESS");
    if (!address || !*address)
        address = getenv("NATVIS_HASH_SERVER_ADDRESS");
    return address && *address ? address : nullptr;
}

#if VD_HASH_REGISTRY_ENABLED

void HashStringCreate(const SHashStringCreateParams& params)
{
    const char* address = params.m_ServerAddress;
    bool local_only = params.m_LocalOnly;
    for (i32 i = 0; params.m_ArgV && i + 1 < params.m_ArgC; ++i)
    {
        if (params.m_ArgV[i] && !strcmp(params.m_ArgV[i], "--hashstring-server") && params.m_ArgV[i + 1])
        {
            address = params.m_ArgV[i + 1];
            local_only = false;
        }
    }
    VD_ASSERT(g_HashStringCtx == nullptr);
    VD_ASSERT(params.m_Allocator);
    if (g_HashStringCtx || !params.m_Allocator)
        return;
    if (!address)
        address = HashStringGetDefaultServerAddress();
    // No address at all: the server is off and every unknown hash is answered locally.
    if (!address || !*address)
        local_only = true;

    SHashStringContext* ctx =
        static_cast<SHashStringContext*>(AllocatorAlloc(params.m_Allocator, sizeof(SHashStringContext), 8));
    if (!ctx)
        return;
    ctx->m_Allocator = params.m_Allocator;
    TableInit(&ctx->m_Registered, params.m_Allocator);
    TableInit(&ctx->m_Answers, params.m_Allocator);
    ctx->m_ServerUsable = 1;
    ctx->m_ServerTimedOut = 0;
    ctx->m_ServerUnreachable = 0;
    ctx->m_LocalOnly = local_only ? 1 : 0;
    ctx->m_ServerAddress = AllocatorStrDup(params.m_Allocator, address ? address : "");
    ctx->m_Connection = nullptr;
    g_HashStringCtx = ctx;
    HashStringRunRegistrations();
}

void HashStringDestroy()
{
    SHashStringContext* ctx = g_HashStringCtx;
    if (!ctx)
        return;
    g_HashStringCtx = nullptr;
    HttpConnectionDestroy(ctx->m_Connection);
    TableDestroy(&ctx->m_Registered);
    TableDestroy(&ctx->m_Answers);
    AllocatorFree(ctx->m_Allocator, ctx->m_ServerAddress);
    AllocatorFree(ctx->m_Allocator, ctx);
}

const char* HashStringRegister(u64 hash, const char* name)
{
    SHashStringContext* ctx = g_HashStringCtx;
    return ctx ? RegisterText(ctx, hash, name) : nullptr;
}

const char* HashStringLookup(u64 hash, const char* category)
{
    SHashStringContext* ctx = g_HashStringCtx;
    if (!ctx)
        return "(not initialized)";
    if (const char* text = TableRead(&ctx->m_Registered, hash))
        return text;
    if (const char* text = TableRead(&ctx->m_Answers, hash))
        return text;

    if (ctx->m_ServerUsable && !ctx->m_LocalOnly)
    {
        char answer[HASHSTRING_MAX_SERVER_ANSWER + 1];
        u64 start = TimerGetTicks();
        i32 result = HashStringQueryServer(hash, category, answer, sizeof(answer));
        u64 elapsed = TimerGetTicks() - start;
        if (result != HTTP_REQUEST_ERROR_SUCCESS && result != HTTP_REQUEST_ERROR_NOT_FOUND)
        {
            ctx->m_ServerUnreachable = 1;
            ctx->m_ServerUsable = 0;
            VD_LOG_WARNING("HASHSTRING", "Hash server unreachable");
        }
        if (elapsed > SLOW_SERVER_TICKS)
        {
            ctx->m_ServerTimedOut = 1;
            ctx->m_ServerUsable = 0;
            VD_LOG_WARNING("HASHSTRING", "Hash server slow - time to resolve hash: %.3fs",
                           f64(elapsed) / f64(TIMER_FREQUENCY));
        }
        if (result == HTTP_REQUEST_ERROR_SUCCESS && answer[0])
            if (const char* text = RegisterText(ctx, hash, answer))
                return text;
    }

    const char* status = " (error)";
    if (ctx->m_LocalOnly)
        status = " (local-only)";
    else if (ctx->m_ServerUnreachable)
        status = " (unreachable)";
    else if (ctx->m_ServerTimedOut)
        status = " (timeout)";
    else if (ctx->m_ServerUsable)
        status = " (not found)";
    char id[32];
    HashStringFormatId(id, hash);
    char text[TEXT_BUFFER_SIZE];
    SNPrintf(text, sizeof(text), "%s%s", id, status);
    const char* stored = TableInsert(&ctx->m_Answers, hash, text, true);
    return stored ? stored : "(out of memory)";
}

i32 HashStringQueryServer(u64 hash, const char* category, char* answer, u32 answer_size)
{
    SHashStringContext* ctx = g_HashStringCtx;
    if (answer && answer_size)
        answer[0] = 0;
    if (!ctx)
        return HTTP_REQUEST_ERROR_COULD_NOT_CONNECT;
    if (!ctx->m_Connection)
    {
        ctx->m_Connection = HttpConnectionCreateWithURL(ctx->m_ServerAddress);
        if (!ctx->m_Connection || !HttpConnectionSetTimeouts(ctx->m_Connection, SERVER_TIMEOUT_MS))
        {
            HttpConnectionDestroy(ctx->m_Connection);
            ctx->m_Connection = nullptr;
            return HTTP_REQUEST_ERROR_COULD_NOT_CONNECT;
        }
        // A debugging aid must not hold a thread up for a minute on a dead address.
        ctx->m_Connection->m_ConnectTimeoutMs = SERVER_TIMEOUT_MS;
    }
    char* path;
    if (category && *category && strcmp(category, "*") != 0)
        path = AllocatorPrintf(AllocatorGetDefault(), nullptr, "%s?key=%#llx&hcategory=%s", "/get",
                               static_cast<unsigned long long>(hash), category);
    else
        path = AllocatorPrintf(AllocatorGetDefault(), nullptr, "%s?key=%#llx", "/get",
                               static_cast<unsigned long long>(hash));
    if (!path)
        return HTTP_REQUEST_ERROR_COULD_NOT_CONNECT;
    SHttpRequest* request = HttpConnectionCreateRequest(ctx->m_Connection, METHOD_GET, path, nullptr);
    AllocatorFree(AllocatorGetDefault(), path);
    if (!request)
        return HTTP_REQUEST_ERROR_COULD_NOT_CONNECT;
    if (HttpRequestBeginRequest(request))
        while (!HttpRequestIsRequestDone(request))
            ThreadYield();
    EHttpRequestError result = HTTP_REQUEST_ERROR_UNKNOWN;
    u64 status = 0;
    if (!HttpRequestGetResultCode(request, &result, &status))
        result = HTTP_REQUEST_ERROR_UNKNOWN;
    const char* data = nullptr;
    u64 size = 0;
    if (result == HTTP_REQUEST_ERROR_SUCCESS && answer && answer_size &&
        HttpRequestGetResponseData(request, &data, &size) && data && size >= 2)
        CleanAnswer(data, size - 1, answer, answer_size);
    while (!HttpRequestIsRequestRemovable(request))
        ThreadYield();
    HttpRequestDestroy(request);
    return result;
}

bool HashStringCanQueryServer()
{
    SHashStringContext* ctx = g_HashStringCtx;
    return ctx && ctx->m_ServerUsable && !ctx->m_LocalOnly;
}

void HashStringResetServer()
{
    SHashStringContext* ctx = g_HashStringCtx;
    if (!ctx)
        return;
    SHashStringTable* table = &ctx->m_Answers;
    ThreadMutexLock(table->m_Mutex);
    ThreadSemaphoreWait(table->m_WriterLock);
    TableClear(table);
    ThreadSemaphorePost(table->m_WriterLock);
    ThreadMutexUnlock(table->m_Mutex);
    ctx->m_ServerTimedOut = 0;
    ctx->m_ServerUnreachable = 0;
    ctx->m_ServerUsable = 1;
}

#else

void HashStringCreate(const SHashStringCreateParams& params) { (void)params; }
void HashStringDestroy() {}
const char* HashStringRegister(u64 hash, const char* name)
{
    (void)hash;
    (void)name;
    return nullptr;
}
const char* HashStringLookup(u64 hash, const char* category)
{
    (void)hash;
    (void)category;
    return "(not initialized)";
}
i32 HashStringQueryServer(u64 hash, const char* category, char* answer, u32 answer_size)
{
    (void)hash;
    (void)category;
    if (answer && answer_size)
        answer[0] = 0;
    return HTTP_REQUEST_ERROR_COULD_NOT_CONNECT;
}
bool HashStringCanQueryServer() { return false; }
void HashStringResetServer() {}

#endif

const char* HashStringLookupName(u64 hash, const char* category)
{
    const char* text = HashStringLookup(hash, category);
    char id[32];
    HashStringFormatId(id, hash);
    const size_t length = std::strlen(id);
    if (std::strncmp(text, id, length) == 0 && std::strncmp(text + length, " = ", 3) == 0)
        return text + length + 3;
    return text;
}
