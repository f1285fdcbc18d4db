// Hash-name registry tests: stored texts and id widths, the registration list, and the hash server
// (a loopback server run by the test) with its status suffixes, caching and answer clean-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/corelibs/base/log.h"
#include "libs/hashstring/hashstring.h"
#include "libs/network/httpserver.h"

#if VD_HASH_REGISTRY_ENABLED
namespace
{
// A loopback hash server answering every request with one status and body; records the paths.
class CFakeHashServer
{
public:
    CFakeHashServer()
    {
        HttpServerCreate(0, &CFakeHashServer::OnRequest, this, &m_Server);
        HttpServerSetChunked(m_Server, false);
        m_Thread = std::thread([this] {
            while (!m_Stop.load())
            {
                HttpServerPoll(m_Server);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~CFakeHashServer()
    {
        m_Stop.store(true);
        m_Thread.join();
        HttpServerDestroy(m_Server);
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(HttpServerGetPort(m_Server)); }
    void Answer(i32 status, const std::string& body)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Status = status;
        m_Body = body;
    }
    std::vector<std::string> Paths()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Paths;
    }

private:
    static void OnRequest(const char* path, void* user_data, SHttpServerRequest* request)
    {
        CFakeHashServer* self = static_cast<CFakeHashServer*>(user_data);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        self->m_Paths.push_back(path);
        HttpServerRequestSetHTTPStatusCode(request, self->m_Status);
        HttpServerRequestWrite(request, self->m_Body.data(), self->m_Body.size());
    }

    SHttpServer* m_Server = nullptr;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    i32 m_Status = 404;
    std::string m_Body = "not found\n";
    std::vector<std::string> m_Paths;
};

std::atomic<u32> g_UnreachableLines{0};

void CountUnreachable(i32, const char*, const char*, const char* message, bool, u32, i32, u64, void*)
{
    if (message && strstr(message, "Hash server unreachable"))
        ++g_UnreachableLines;
}

} // namespace
#endif

namespace
{
class CHashStringTest : public ::testing::Test
{
protected:
    void Create(const char* address, bool local_only, i32 argc = 0, const char* const* argv = nullptr)
    {
        SHashStringCreateParams params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_ServerAddress = address;
        params.m_LocalOnly = local_only;
        params.m_ArgC = argc;
        params.m_ArgV = argv;
        HashStringCreate(params);
    }
    void TearDown() override { HashStringDestroy(); }
};
} // namespace

TEST_F(CHashStringTest, WithoutARegistryNothingIsStored)
{
    EXPECT_EQ(HashStringRegister(0x12345678, "abc"), nullptr);
    EXPECT_STREQ(HashStringLookup(0x12345678, nullptr), "(not initialized)");
    EXPECT_FALSE(HashStringCanQueryServer());
}

TEST(HashStringFormat, IdWidthFollowsTheHashSize)
{
    struct SCase
    {
        u64 m_Hash;
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x1, "0x00000001", "32-bit ids have eight digits"},
        {0xFFFFFFFF, "0xffffffff", "largest 32-bit id"},
        {0x100000000ull, "0x000100000000", "first 48-bit id"},
        {0x123456789ABCull, "0x123456789abc", "48-bit ids have twelve lower-case digits"},
        {0x1000000000000ull, "0x0001000000000000", "first 64-bit id"},
        {0xFEDCBA9876543210ull, "0xfedcba9876543210", "64-bit ids have sixteen digits"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        char id[32];
        EXPECT_STREQ(HashStringFormatId(id, c.m_Hash), c.m_Text);
    }
}

#if VD_HASH_REGISTRY_ENABLED

TEST_F(CHashStringTest, RegisteringKeepsTheFirstText)
{
    Create(nullptr, true);
    const char* first = HashStringRegister(0x12345678, "abc");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "0x12345678 = abc");
    EXPECT_EQ(first[11], '=');
    EXPECT_STREQ(first + 13, "abc");
    EXPECT_STREQ(HashStringRegister(0x12345678, "other"), "0x12345678 = abc");
    EXPECT_STREQ(HashStringLookup(0x12345678, nullptr), "0x12345678 = abc");
    EXPECT_STREQ(HashStringRegister(0x123456789ABCull, "wide"), "0x123456789abc = wide");
    EXPECT_STREQ(HashStringRegister(0xFEDCBA9876543210ull, "full"), "0xfedcba9876543210 = full");
    std::string long_name(3000, 'n');
    EXPECT_EQ(strlen(HashStringRegister(7, long_name.c_str())), 2047u) << "texts are cut at 2047 characters";
}

TEST_F(CHashStringTest, TheNameLookupDropsOnlyTheRegisteredIdPrefix)
{
    Create(nullptr, true);
    HashStringRegister(0x12345678, "abc");
    HashStringRegister(0x123456789ABCull, "wide");
    HashStringRegister(0x99, "0x00000099 = inner");
    struct SCase
    {
        u64 m_Hash;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x12345678, "abc", "a 32-bit id's prefix goes"},
        {0x123456789ABCull, "wide", "a wider id's prefix goes as well"},
        {0x99, "0x00000099 = inner", "only the one prefix goes, the name keeps its own text"},
        {0x5, "0x00000005 (local-only)", "an unregistered hash keeps the status text"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_STREQ(HashStringLookupName(c.m_Hash, nullptr), c.m_Expected);
    }
}

namespace
{
void RegisterGroup() { HashStringRegister(42, "static_name"); }
} // namespace

TEST_F(CHashStringTest, TheRegistrationListRunsAtCreation)
{
    static SHashStringRegistration node = {nullptr, RegisterGroup};
    HashStringAddRegistration(&node);
    Create(nullptr, true);
    EXPECT_STREQ(HashStringLookup(42, nullptr), "0x0000002a = static_name");
}

TEST_F(CHashStringTest, LocalOnlyAndNoAddressAskNobody)
{
    CFakeHashServer server;
    struct SCase
    {
        bool m_HaveAddress;
        bool m_LocalOnly;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {true, true, "local-only flag"},
        {false, false, "no address anywhere: the server is off"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::string address = server.Address();
        Create(c.m_HaveAddress ? address.c_str() : nullptr, c.m_LocalOnly);
        EXPECT_STREQ(HashStringLookup(1, nullptr), "0x00000001 (local-only)");
        EXPECT_FALSE(HashStringCanQueryServer());
        HashStringDestroy();
    }
    EXPECT_TRUE(server.Paths().empty());
}

TEST_F(CHashStringTest, ServerAnswersAreCleanedAndRegistered)
{
    CFakeHashServer server;
    std::string address = server.Address();
    Create(address.c_str(), false);
    struct SCase
    {
        u64 m_Hash;
        const char* m_Body;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const std::string long_body = std::string(400, 'x') + "\n";
    const std::string long_expected = "0x00000013 = " + std::string(HASHSTRING_MAX_SERVER_ANSWER, 'x');
    const SCase cases[] = {
        {0x10, "deer\n", "0x00000010 = deer", "the last byte of the body is dropped"},
        {0x11, "header line\nelk\n", "0x00000011 = elk", "only the text after the last line feed"},
        {0x12, "bo\x1b[2Jar\x07\n", "0x00000012 = bo[2Jar", "control characters are stripped"},
        {0x13, long_body.c_str(), long_expected.c_str(), "answers are capped"},
        {0x14, "\n", "0x00000014 (not found)", "an empty answer resolves nothing"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        server.Answer(200, c.m_Body);
        EXPECT_STREQ(HashStringLookup(c.m_Hash, nullptr), c.m_Expected);
    }
    size_t asked = server.Paths().size();
    EXPECT_STREQ(HashStringLookup(0x10, nullptr), "0x00000010 = deer");
    EXPECT_EQ(server.Paths().size(), asked) << "answers are cached";
}

TEST_F(CHashStringTest, CategoriesAndTheStarCategory)
{
    CFakeHashServer server;
    std::string address = server.Address();
    Create(address.c_str(), false);
    server.Answer(200, "x\n");
    HashStringLookup(0x20, "animals");
    HashStringLookup(0x21, "*");
    HashStringLookup(0x22, "");
    std::vector<std::string> paths = server.Paths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], "/get?key=0x20&hcategory=animals");
    EXPECT_EQ(paths[1], "/get?key=0x21");
    EXPECT_EQ(paths[2], "/get?key=0x22");
}

TEST_F(CHashStringTest, NotFoundLeavesTheServerUsable)
{
    CFakeHashServer server;
    std::string address = server.Address();
    Create(address.c_str(), false);
    server.Answer(404, "no\n");
    EXPECT_STREQ(HashStringLookup(0x30, nullptr), "0x00000030 (not found)");
    EXPECT_TRUE(HashStringCanQueryServer());
    server.Answer(200, "found\n");
    EXPECT_STREQ(HashStringLookup(0x31, nullptr), "0x00000031 = found");
}

TEST_F(CHashStringTest, AnUnreachableServerIsAskedOnceUntilReset)
{
    std::string address;
    {
        CFakeHashServer gone;
        address = gone.Address();
    }
    bool started_log = !LogInitialized();
    if (started_log)
        LogInit(SLogInitParams());
    LogCallback previous = nullptr;
    void* previous_data = nullptr;
    LogGetCallback(&previous, &previous_data);
    LogSetCallback(CountUnreachable, nullptr);
    g_UnreachableLines = 0;

    Create(address.c_str(), false);
    EXPECT_STREQ(HashStringLookup(0x40, nullptr), "0x00000040 (unreachable)");
    EXPECT_STREQ(HashStringLookup(0x41, nullptr), "0x00000041 (unreachable)");
    EXPECT_FALSE(HashStringCanQueryServer());
#if VD_LOG_ENABLED
    EXPECT_EQ(g_UnreachableLines.load(), 1u);
#endif
    HashStringResetServer();
    EXPECT_TRUE(HashStringCanQueryServer());
    EXPECT_STREQ(HashStringLookup(0x40, nullptr), "0x00000040 (unreachable)");
#if VD_LOG_ENABLED
    EXPECT_EQ(g_UnreachableLines.load(), 2u) << "asked again after the reset";
#endif
    LogSetCallback(previous, previous_data);
    if (started_log)
        LogShutdown();
}

TEST_F(CHashStringTest, TheCommandLineNamesTheServer)
{
    CFakeHashServer server;
    std::string address = server.Address();
    const char* argv[] = {"game", "--hashstring-server", address.c_str()};
    Create(nullptr, true, 3, argv);
    server.Answer(200, "boar\n");
    EXPECT_STREQ(HashStringLookup(0x50, nullptr), "0x00000050 = boar") << "the option clears local-only";
}

#endif
