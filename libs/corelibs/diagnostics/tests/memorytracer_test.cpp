// Tests of MemTrace: the varint form, the layout of a fresh stream, string and stack tables, the file
// and socket transports and their failures.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "libs/corelibs/diagnostics/memorytracer.h"
#include "libs/corelibs/file/tests/platformtest.h"

#if VD_BUILD_DEVELOPMENT
// Helpers of the stream tests, which exist only where the tracer is built in.
namespace
{
std::vector<u8> g_Stream;
void CaptureSink(const void* data, u64 length)
{
    if (data)
        g_Stream.insert(g_Stream.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + length);
}

/// Reads one varint from the stream at *at.
u64 ReadVarint(const std::vector<u8>& s, size_t* at)
{
    u64 value = 0;
    for (u32 shift = 0; *at < s.size(); shift += 7)
    {
        u8 byte = s[(*at)++];
        value |= u64(byte & 0x7F) << shift;
        if (byte & 0x80)
            break;
    }
    return value;
}

std::vector<u8> ReadFile(const char* path)
{
    std::vector<u8> bytes;
    if (FILE* f = std::fopen(path, "rb"))
    {
        u8 chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

__attribute__((noinline)) void AllocateFromOneSite(u32 heap, u64 address)
{
    MemTraceHeapAllocate(heap, address, 32);
    asm volatile("" ::: "memory");
}
} // namespace
#endif

TEST(MemTraceTest, VarintForm)
{
    struct SCase
    {
        u64 m_Value;
        std::vector<u8> m_Bytes;
    };
    const SCase cases[] = {{0, {0x80}},
                           {5, {0x85}},
                           {127, {0xFF}},
                           {128, {0x00, 0x81}},
                           {~0ull, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x81}}};
    for (const SCase& c : cases)
    {
        u8 out[10];
        u32 n = MemTraceEncodeVarint(c.m_Value, out);
        EXPECT_EQ(std::vector<u8>(out, out + n), c.m_Bytes) << c.m_Value;
    }
    EXPECT_EQ(MemTraceHashString("", 0), 0xcbf29ce484222325ull);
    u64 frames_a[2] = {1, 2};
    u64 frames_b[2] = {2, 1};
    EXPECT_NE(MemTraceStackKey(frames_a, 2), MemTraceStackKey(frames_b, 2));
    EXPECT_EQ(MemTraceStackKey(frames_a, 2) & 1, 1u);
}

#if VD_BUILD_DEVELOPMENT
TEST(MemTraceTest, FreshStreamLayout)
{
    g_Stream.clear();
    MemTraceInit(&CaptureSink);
    EXPECT_TRUE(MemTraceIsActive());
    MemTraceFlush();
    const std::vector<u8>& s = g_Stream;
    ASSERT_GT(s.size(), 16u);
    size_t at = 0;
    EXPECT_EQ(ReadVarint(s, &at), 1u) << "record code 1";
    EXPECT_EQ(ReadVarint(s, &at), 0u) << "scope 0";
    ReadVarint(s, &at); // time
    EXPECT_EQ(ReadVarint(s, &at), 0u) << "the first stack is defined with id 0";
    u64 frames = ReadVarint(s, &at);
    EXPECT_GT(frames, 0u);
    for (u64 i = 0; i < frames; ++i)
        ReadVarint(s, &at);
    EXPECT_EQ(ReadVarint(s, &at), 0xBFAF0003u);
    EXPECT_EQ(ReadVarint(s, &at), 0u) << "string id 0";
    EXPECT_EQ(ReadVarint(s, &at), 5u) << "the platform name is \"Linux\"";
    EXPECT_EQ(std::string(s.begin() + long(at), s.begin() + long(at) + 5), "Linux");
    at += 5;
    EXPECT_EQ(ReadVarint(s, &at), 8u) << "pointer size";
    EXPECT_EQ(ReadVarint(s, &at), 10000000u) << "counter frequency";
    EXPECT_EQ(ReadVarint(s, &at), u64(reinterpret_cast<uintptr_t>(&MemTraceInit)));
    MemTraceShutdown();
    EXPECT_FALSE(MemTraceIsActive());
    EXPECT_EQ(MemTraceHeapCreate("late"), 0xFFFFFFFFu);
}

TEST(MemTraceTest, StacksAndStringsAreSentOnce)
{
    g_Stream.clear();
    MemTraceInit(&CaptureSink);
    u32 heap = MemTraceHeapCreate("Default");
    EXPECT_EQ(heap, 1u) << "heap 0 is the CRT heap";
    MemTraceFlush();
    size_t before = g_Stream.size();
    size_t sizes[2] = {0, 0};
    volatile u32 rounds = 2; // keeps the loop, so that both records come from one call site
    for (u32 i = 0; i < rounds && i < 2; ++i)
    {
        size_t start = g_Stream.size();
        AllocateFromOneSite(heap, 0x1000);
        MemTraceFlush();
        sizes[i] = g_Stream.size() - start;
    }
    size_t first = sizes[0];
    size_t second = sizes[1];
    EXPECT_LT(second, first) << "the second record names its stack by id alone";
    MemTraceAddressRelease(0);
    MemTraceFlush();
    EXPECT_EQ(g_Stream.size(), before + first + second) << "release of address 0 writes nothing";
    // A string of exactly 32768 bytes fits after a flush of the buffer.
    std::string big(32768, 'x');
    MemTraceHeapCreate(big.c_str());
    MemTraceHeapCreate(nullptr);
    MemTraceFlush();
    std::string all(g_Stream.begin(), g_Stream.end());
    EXPECT_NE(all.find(big), std::string::npos);
    EXPECT_NE(all.find("(null)"), std::string::npos);
    MemTraceShutdown();
}

TEST(MemTraceTest, FileStreamAndSwitchToSocket)
{
    vdtest::CTempFolder folder;
    const std::string trace = folder / "trace.bin";
    const char* path = trace.c_str();
    MemTraceInitFile(path);
    ASSERT_TRUE(MemTraceIsActive());
    MemTraceHeapCreate("Default");
    MemTraceFlush();
    std::vector<u8> file_bytes = ReadFile(path);
    ASSERT_GT(file_bytes.size(), 10u);
    EXPECT_EQ(file_bytes[0], 0x81);

    // A loopback viewer receives the file's bytes first, then the new records; the file is gone.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 1);
    std::vector<u8> received;
    std::thread viewer([&] {
        int client = accept(listener, nullptr, nullptr);
        u8 chunk[4096];
        ssize_t n;
        while ((n = recv(client, chunk, sizeof(chunk), 0)) > 0)
            received.insert(received.end(), chunk, chunk + n);
        close(client);
    });
    MemTraceInitSocket("127.0.0.1", ntohs(address.sin_port));
    EXPECT_TRUE(MemTraceIsActive());
    EXPECT_NE(access(path, F_OK), 0) << "the file is deleted after its upload";
    MemTraceHeapCreate("Graphics");
    MemTraceShutdown();
    viewer.join();
    close(listener);
    ASSERT_GE(received.size(), file_bytes.size());
    EXPECT_TRUE(std::equal(file_bytes.begin(), file_bytes.end(), received.begin()));
    std::string tail(received.begin() + long(file_bytes.size()), received.end());
    EXPECT_NE(tail.find("Graphics"), std::string::npos);
}

TEST(MemTraceTest, TransportFailureTurnsTheTracerOffAndKeepsTheFile)
{
    // No viewer listens: the connection fails and the tracer stays off.
    MemTraceInitSocket("127.0.0.1", 1);
    EXPECT_FALSE(MemTraceIsActive());
    EXPECT_EQ(MemTraceHeapCreate("x"), 0xFFFFFFFFu);
    // A file stream that cannot switch to a viewer keeps what it wrote so far.
    vdtest::CTempFolder folder;
    const std::string trace = folder / "trace.bin";
    const char* path = trace.c_str();
    MemTraceInitFile(path);
    MemTraceHeapCreate("Default");
    MemTraceFlush();
    MemTraceInitSocket("127.0.0.1", 1);
    EXPECT_FALSE(MemTraceIsActive());
    EXPECT_GT(ReadFile(path).size(), 10u) << "the trace written so far is kept";
    unlink(path);
    MemTraceInitFile("/nonexistent-dir/trace.bin");
    EXPECT_FALSE(MemTraceIsActive());
}

TEST(MemTraceTest, ATraceFileNeverOpensWhatIsAlreadyThere)
{
    // The tracer once opened its file with truncation, following links: a name from a data folder's
    // settings could overwrite any file the user can write. Now a file or a link at the name is left
    // alone and the trace takes the first free name behind it.
    vdtest::CTempFolder folder;
    vdtest::WriteFile(folder / "victim", "precious");
    vdtest::WriteFile(folder / "trace.bin", "an earlier trace");
    std::filesystem::create_symlink(folder / "victim", folder / "trace.bin.1");
    std::filesystem::create_symlink(folder / "not-yet", folder / "trace.bin.2");
    MemTraceInitFile((folder / "trace.bin").c_str());
    ASSERT_TRUE(MemTraceIsActive());
    MemTraceHeapCreate("Default");
    MemTraceShutdown();
    EXPECT_EQ(vdtest::ReadFile(folder / "victim"), "precious");
    EXPECT_EQ(vdtest::ReadFile(folder / "trace.bin"), "an earlier trace");
    EXPECT_FALSE(vdtest::Exists(folder / "not-yet")) << "nothing is made through a dangling link";
    const std::vector<u8> trace = ReadFile((folder / "trace.bin.3").c_str());
    ASSERT_GT(trace.size(), 10u);
    EXPECT_EQ(trace[0], 0x81);
}

TEST(MemTraceTest, SendFailureShutsTheStreamDown)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Reach the socket transport through a real viewer, then close the viewer's end.
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 1);
    MemTraceInitSocket("127.0.0.1", ntohs(address.sin_port));
    int client = accept(listener, nullptr, nullptr);
    close(client);
    close(listener);
    ASSERT_TRUE(MemTraceIsActive());
    for (u32 i = 0; i < 200000 && MemTraceIsActive(); ++i)
        MemTraceHeapAllocate(1, i * 16, 16);
    EXPECT_FALSE(MemTraceIsActive());
    EXPECT_EQ(MemTraceHeapCreate("after"), 0xFFFFFFFFu);
    close(pair[0]);
    close(pair[1]);
}
#endif
