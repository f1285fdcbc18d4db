// Console over HTTP: the verbs and their JSON documents, the token for changes, escaping, long
// paths, payloads, custom answers and the out-of-space answer, against the console's own server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "libs/network/encoding.h"

#include "libs/console/console.h"

namespace
{
struct SResponse
{
    int m_Status = 0;
    std::string m_Headers;
    std::string m_Body;
};

class CConsoleHttpTest : public ::testing::Test
{
protected:
    void SetUp() override { Create(4096); }
    void TearDown() override { ConsoleDestroy(m_Console); }

    void Create(u64 buffer_size)
    {
        if (m_Console)
            ConsoleDestroy(m_Console);
        SConsoleCreateContext params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_MaxNumVariables = 32;
        params.m_MaxStringLength = 64;
        params.m_Port = 0;
        params.m_InternalBufferSize = buffer_size;
        ASSERT_EQ(ConsoleCreate(params, &m_Console), E_CONSOLE_RESULT_OK);
    }

    // Sends one request and serves it on this thread until the whole answer has arrived (bounded).
    SResponse Request(const std::string& method, const std::string& path, bool with_token = true,
                      const std::string& body = "", const std::string& extra_headers = "")
    {
        std::string request = method + " " + path + " HTTP/1.1\r\n";
        if (!m_Host.empty())
            request += "Host: " + m_Host + "\r\n";
        request += "Connection: close\r\n";
        if (with_token)
            request += std::string(CONSOLE_TOKEN_HEADER ": ") + ConsoleGetToken(m_Console) + "\r\n";
        request += extra_headers;
        if (method == "POST")
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        return SendRaw(request);
    }

    // Sends the bytes on a connection of their own and serves until the answer is whole or the
    // connection closes (bounded).
    SResponse SendRaw(const std::string& request)
    {
        SResponse response;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(ConsoleGetPort(m_Console));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            close(fd);
            return response;
        }
        EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
        std::string received;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            EXPECT_EQ(ConsoleUpdate(m_Console), E_CONSOLE_RESULT_OK);
            char buffer[4096];
            ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, size_t(n));
            else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                break;
            size_t head_end = received.find("\r\n\r\n");
            if (head_end != std::string::npos)
            {
                size_t length_at = received.find("Content-Length: ");
                if (length_at != std::string::npos && length_at < head_end &&
                    received.size() >= head_end + 4 + std::stoul(received.substr(length_at + 16)))
                    break;
            }
        }
        close(fd);
        size_t head_end = received.find("\r\n\r\n");
        if (received.size() > 12 && head_end != std::string::npos)
        {
            response.m_Status = std::stoi(received.substr(9, 3));
            response.m_Headers = received.substr(0, head_end);
            response.m_Body = received.substr(head_end + 4);
        }
        return response;
    }

    std::string m_Host = "127.0.0.1";
    SConsoleContext* m_Console = nullptr;
};

const char HELP_DOCUMENT[] =
    "{\n\t\"status\": \"ok\",\n\t\"result_type\": \"invoke_result\",\n\t\"result\": { \n\t\t\"return\": \"Search the "
    "Console documentation at docs/console.md for the console commands: 'invoke', 'set', 'get', 'variable_list', "
    "'function_list'\"\n\t}\n}\n";

std::string FailureDocument(const std::string& message)
{
    return "{\n\t\"status\": \"failure\",\n\t\"result\": {\n\t\t\"status_msg\": \"" + message + "\"\n\t}\n}\n";
}

EConsoleResult Echo(SConsoleFunctionContext& ctx)
{
    snprintf(ctx.m_Output, ctx.m_OutputSize, "said \"%s\"\n\\%s", ctx.m_Arguments[0].m_String,
             ctx.m_Payload ? ctx.m_Payload : "");
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult MimeWithoutAnswer(SConsoleFunctionContext& ctx)
{
    ConsoleSetMimeType(ctx, "text/plain");
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult CustomAnswer(SConsoleFunctionContext& ctx)
{
    ConsoleSetMimeType(ctx, "text/plain\r\nX-Injected: 1");
    const char* agent = ConsoleGetAttribute(ctx, "X-Agent");
    std::string text = std::string("plain ") + (agent ? agent : "none");
    EXPECT_EQ(ConsoleWriteResponse(ctx, false, text.data(), text.size()), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(ConsoleWriteResponse(ctx, false, "again", 5), E_CONSOLE_RESULT_FUNCTION_ERROR);
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult Failing(SConsoleFunctionContext& ctx)
{
    snprintf(ctx.m_Output, ctx.m_OutputSize, "broken");
    return E_CONSOLE_RESULT_FUNCTION_ERROR;
}

EConsoleResult LongOutput(SConsoleFunctionContext& ctx)
{
    memset(ctx.m_Output, 'z', ctx.m_OutputSize - 1);
    ctx.m_Output[ctx.m_OutputSize - 1] = 0;
    return E_CONSOLE_RESULT_OK;
}
} // namespace

// ---- Documents ----

TEST_F(CConsoleHttpTest, TheRootAnswersWithTheHelpText)
{
    SResponse response = Request("GET", "/", false);
    EXPECT_EQ(response.m_Status, 200);
    EXPECT_EQ(response.m_Body, HELP_DOCUMENT);
    EXPECT_NE(response.m_Headers.find("application/json"), std::string::npos) << response.m_Headers;
    EXPECT_EQ(response.m_Headers.find("Access-Control-Allow-Origin"), std::string::npos) << "no open cross-origin";
    EXPECT_EQ(Request("GET", "http://127.0.0.1/", false).m_Body, HELP_DOCUMENT) << "absolute URIs lose their host";
}

TEST_F(CConsoleHttpTest, PathsUpTo512CharactersAreServed)
{
    std::string name(508, 'a');
    SResponse response = Request("GET", "/get/" + name.substr(0, 508), false);
    EXPECT_EQ(response.m_Status, 200) << "exactly 512 characters after the first slash";
    EXPECT_NE(response.m_Body.find("No such variable/function"), std::string::npos);
    response = Request("GET", "/get/" + std::string(509, 'a'), false);
    EXPECT_EQ(response.m_Status, 500);
    EXPECT_EQ(response.m_Body, FailureDocument("Uri was too long: 513. Max size is 512."));
}

TEST_F(CConsoleHttpTest, GetAndListsDescribeTheTable)
{
    i32 pair[2] = {3, -4};
    ASSERT_EQ(ConsoleVarAdd(m_Console, "pair", 2, pair, E_CONSOLE_VAR_INT32, "Two \"numbers\"", "spin"),
              E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "echo", Echo, nullptr, "Says it", 1, E_CONSOLE_VAR_STRING),
              E_CONSOLE_RESULT_OK);
    SResponse response = Request("GET", "/get/pair", false);
    EXPECT_EQ(response.m_Body, "{\n\t\"status\": \"ok\",\n\t\"result_type\": \"get_result\",\n\t\"result\": { \n"
                               "\t\t\"status_msg\": \"\",\n\t\t\"type\": \"int32\",\n\t\t\"value\": [ 3, -4 ]\n\t}\n}\n");
    response = Request("GET", "/get/missing", false);
    EXPECT_EQ(response.m_Body, "{\n\t\"status\": \"failure\",\n\t\"result_type\": \"get_result\",\n\t\"result\": { \n"
                               "\t\t\"status_msg\": \"No such variable/function\",\n\t\t\"type\": null,\n"
                               "\t\t\"value\": null\n\t}\n}\n");
    EXPECT_NE(Request("GET", "/get/echo", false).m_Body.find("Cannot run get on a function"), std::string::npos);

    EXPECT_EQ(Request("GET", "/variable_list", false).m_Body,
              "{\n\t\"status\": \"ok\",\n\t\"result_type\": \"variable_list\",\n\t\"result\": { \n\t\t\"variables\": [\n"
              "\t\t\t{\n\t\t\t\t\"name\": \"pair\",\n\t\t\t\t\"description\": \"Two \\\"numbers\\\"\",\n"
              "\t\t\t\t\"type\": \"int32\",\n\t\t\t\t\"numelements\": 2,\n\t\t\t\t\"edit_type\": \"spin\",\n"
              "\t\t\t\t\"range_min\": 0,\n\t\t\t\t\"range_max\": 0,\n\t\t\t\t\"step\": 0\n\t\t\t}\n\t\t]\n\t}\n}\n");
    EXPECT_EQ(Request("GET", "/function_list", false).m_Body,
              "{\n\t\"status\": \"ok\",\n\t\"result_type\": \"function_list\",\n\t\"result\": { \n\t\t\"functions\": [\n"
              "\t\t\t{\n\t\t\t\t\"name\": \"echo\",\n\t\t\t\t\"description\": \"Says it\",\n"
              "\t\t\t\t\"parameters\": [ \"string\" ]\n\t\t\t}\n\t\t]\n\t}\n}\n");
}

TEST_F(CConsoleHttpTest, UnknownVerbsGetTheInvalidRequestDocument)
{
    SResponse response = Request("GET", "/Get/pair", false);
    EXPECT_EQ(response.m_Status, 500) << "verbs are case-sensitive";
    EXPECT_EQ(response.m_Body,
              FailureDocument("Invalid request. Search the Console documentation at docs/console.md for the console "
                              "commands: 'invoke', 'set', 'get', 'variable_list', 'function_list'"));
}

// ---- Changes need the token ----

TEST_F(CConsoleHttpTest, SetAndInvokeRequireTheRunsToken)
{
    i32 number = 0;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "number", 1, &number, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "echo", Echo, nullptr, "", 1, E_CONSOLE_VAR_STRING), E_CONSOLE_RESULT_OK);
    struct SCase
    {
        std::string m_Path;
        std::string m_Headers;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"/set/number/5", "", "no token"},
        {"/set/number/5", std::string(CONSOLE_TOKEN_HEADER) + ": wrong\r\n", "a wrong token"},
        {"/invoke/echo/hi", std::string(CONSOLE_TOKEN_HEADER) + ": \r\n", "an empty token"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SResponse response = Request("GET", c.m_Path, false, "", c.m_Headers);
        EXPECT_EQ(response.m_Status, 403);
        EXPECT_NE(response.m_Body.find("Missing or wrong console token"), std::string::npos);
    }
    EXPECT_EQ(number, 0);
    SResponse response = Request("GET", "/set/number/1");
    EXPECT_EQ(response.m_Status, 200);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(response.m_Body, "{\n\t\"status\": \"ok\",\n\t\"result_type\": \"set_result\",\n\t\"result\": { \n"
                               "\t\t\"type\": \"int32\",\n\t\t\"value\": [ 1 ]\n\t}\n}\n");
}

TEST_F(CConsoleHttpTest, SetRefusesValuesThatDoNotParseWholeOrInRange)
{
    i32 number = 3;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "number", 1, &number, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    for (const char* text : {"2147483648", "4294967296", "12abc", "1e3", "1%202"})
    {
        SCOPED_TRACE(text);
        SResponse response = Request("GET", std::string("/set/number/") + text);
        EXPECT_EQ(response.m_Status, 500);
        EXPECT_NE(response.m_Body.find("\"status\": \"failure\""), std::string::npos) << response.m_Body;
        EXPECT_NE(response.m_Body.find("Could not convert"), std::string::npos) << response.m_Body;
        EXPECT_NE(response.m_Body.find("\"value\": [ 3 ]"), std::string::npos) << "read back unchanged";
    }
    EXPECT_EQ(number, 3);
}

TEST_F(CConsoleHttpTest, SetFailures)
{
    u8 small = 0;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "small", 1, &small, E_CONSOLE_VAR_UINT8, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "echo", Echo, nullptr, "", 1, E_CONSOLE_VAR_STRING), E_CONSOLE_RESULT_OK);
    SResponse response = Request("GET", "/set/small/7");
    EXPECT_EQ(small, 7) << "uint8 arguments are numbers";
    EXPECT_NE(response.m_Body.find("\"value\": [ 7 ]"), std::string::npos);

    response = Request("GET", "/set/nothing/1");
    EXPECT_EQ(response.m_Status, 500);
    EXPECT_EQ(response.m_Body, "{\n\t\"status\": \"failure\",\n\t\"result_type\": \"set_result\",\n\t\"result\": { \n"
                               "\t\t\"status_msg\": \"Could not get variable of name 'nothing'\",\n"
                               "\t\t\"type\": null,\n\t\t\"value\": null\n\t}\n}\n");
    response = Request("GET", "/set/echo/1");
    EXPECT_NE(response.m_Body.find("Can only set variables. 'echo' is a function."), std::string::npos);
    response = Request("GET", "/set/small/x");
    EXPECT_EQ(response.m_Status, 500);
    EXPECT_NE(response.m_Body.find("Could not convert 'x' to type E_CONSOLE_VAR_UINT8"), std::string::npos);
    EXPECT_NE(response.m_Body.find("\"value\": [ 7 ]"), std::string::npos) << "read back after the failed set";
}

TEST_F(CConsoleHttpTest, ARefusedRequestLeavesNoTokenForTheNextOne)
{
    i32 number = 0;
    static int s_Calls = 0;
    s_Calls = 0;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "number", 1, &number, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleFuncAdd(
                  m_Console, "touch",
                  [](SConsoleFunctionContext&) {
                      ++s_Calls;
                      return E_CONSOLE_RESULT_OK;
                  },
                  nullptr, "", 0),
              E_CONSOLE_RESULT_OK);
    const std::string token = std::string(CONSOLE_TOKEN_HEADER ": ") + ConsoleGetToken(m_Console) + "\r\n";
    struct SCase
    {
        std::string m_Refused;
        int m_Status;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"POST /set/number/7 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token +
             "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
         411, "a chunked POST without Content-Length"},
        {"POST /set/number/7 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token + "Content-Length: 999999999\r\n\r\n", 413,
         "a Content-Length over the limit"},
        {"POST /set/number/7 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token + "Content-Length: 1x\r\n\r\n", 400,
         "a Content-Length that is no number"},
        {"GET /set/number/7 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token + "Broken line\r\n\r\n", 400,
         "a header line without colon after the token"},
        {"GET /set/number/7 HTTP/1.1\r\n" + token + "X-Pad: " + std::string(5000, 'p') + "\r\n\r\n", 431,
         "a head over 4096 bytes"},
        {"DELETE /set/number/7 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token + "\r\n", 501, "an unsupported method"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SResponse refused = SendRaw(c.m_Refused);
        EXPECT_EQ(refused.m_Status, c.m_Status);
        for (const char* path : {"/set/number/5", "/invoke/touch"})
        {
            SCOPED_TRACE(path);
            SResponse response = Request("GET", path, false);
            EXPECT_EQ(response.m_Status, 403);
            EXPECT_NE(response.m_Body.find("Missing or wrong console token"), std::string::npos);
        }
    }
    EXPECT_EQ(number, 0) << "nothing changed";
    EXPECT_EQ(s_Calls, 0) << "nothing ran";
    EXPECT_EQ(Request("GET", "/set/number/5").m_Status, 200) << "a request with the token is still served";
    EXPECT_EQ(number, 5);
}

TEST_F(CConsoleHttpTest, ChangesNeedALoopbackHostAndNoForeignOrigin)
{
    i32 number = 0;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "number", 1, &number, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    struct SCase
    {
        const char* m_Host;
        const char* m_Headers;
        const char* m_Path;
        int m_Status;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"evil.example", "", "/set/number/1", 403, "a rebound name"},
        {"", "", "/set/number/2", 403, "no Host on a change"},
        {"127.0.0.1.evil.example", "", "/set/number/3", 403, "a longer name"},
        {"127.0.0.1", "Origin: http://evil.example\r\n", "/set/number/4", 403, "a page of another site"},
        {"127.0.0.1", "Origin: null\r\n", "/set/number/5", 403, "a sandboxed page"},
        {"evil.example", "", "/get/number", 403, "a rebound name cannot read either"},
        {"", "", "/get/number", 200, "reading without Host (HTTP/1.0 tools)"},
        {"localhost:8000", "Origin: http://localhost:3000\r\n", "/set/number/6", 200, "a local page"},
        {"[::1]", "", "/set/number/7", 200, "IPv6 loopback name"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Host = c.m_Host;
        SResponse response = Request("GET", c.m_Path, true, "", c.m_Headers);
        EXPECT_EQ(response.m_Status, c.m_Status) << response.m_Body;
        if (c.m_Status == 403)
        {
            EXPECT_NE(response.m_Body.find("Refused"), std::string::npos) << response.m_Body;
        }
    }
    EXPECT_EQ(number, 7) << "only the accepted changes were made";
}

TEST_F(CConsoleHttpTest, ForbiddenAnswersCarryTheirReasonPhrase)
{
    SResponse response = Request("GET", "/set/x/1", false);
    EXPECT_EQ(response.m_Status, 403);
    EXPECT_EQ(response.m_Headers.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << response.m_Headers;
}

// ---- Invoke ----

TEST_F(CConsoleHttpTest, InvokeEscapesTheFunctionsTextAndPassesThePayload)
{
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "echo", Echo, nullptr, "", 1, E_CONSOLE_VAR_STRING), E_CONSOLE_RESULT_OK);
    i32 number = 0;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "number", 1, &number, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    SResponse response = Request("POST", "/invoke/echo/a%22b", true, "body\x01");
    EXPECT_EQ(response.m_Status, 200);
    EXPECT_EQ(response.m_Body, "{\n\t\"status\": \"ok\",\n\t\"result_type\": \"invoke_result\",\n\t\"result\": { \n"
                               "\t\t\"return\": \"said \\\"a\\\"b\\\"\\n\\\\body\\u0001\"\n\t}\n}\n");
    response = Request("GET", "/invoke/number/1");
    EXPECT_EQ(response.m_Status, 500);
    EXPECT_NE(response.m_Body.find("Can only invoke functions. 'number' is a variable."), std::string::npos);
    response = Request("GET", "/invoke/missing");
    EXPECT_NE(response.m_Body.find("Could not get function of name 'missing'"), std::string::npos);
}

TEST_F(CConsoleHttpTest, CustomAnswersAndTheirFailures)
{
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "mime", MimeWithoutAnswer, nullptr, "", 0), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "custom", CustomAnswer, nullptr, "", 0), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "failing", Failing, nullptr, "", 0), E_CONSOLE_RESULT_OK);
    SResponse response = Request("GET", "/invoke/mime");
    EXPECT_EQ(response.m_Status, 500);
    EXPECT_EQ(response.m_Body,
              FailureDocument("When specifying a custom mime type, you MUST call ConsoleWriteResponse()"));

    response = Request("GET", "/invoke/custom", true, "", "X-Agent: tool\r\n");
    EXPECT_EQ(response.m_Status, 200);
    EXPECT_EQ(response.m_Body, "plain tool");
    EXPECT_NE(response.m_Headers.find("text/plain"), std::string::npos);
    EXPECT_EQ(response.m_Headers.find("X-Injected"), std::string::npos) << "a content type is one header line";

    response = Request("GET", "/invoke/failing");
    EXPECT_EQ(response.m_Status, 500);
    EXPECT_NE(response.m_Body.find("\"status\": \"failure\""), std::string::npos);
    EXPECT_NE(response.m_Body.find("\"return\": \"broken\""), std::string::npos);
}

TEST_F(CConsoleHttpTest, AnAnswerLargerThanTheBufferGetsTheOutOfSpaceBody)
{
    Create(256);
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "long", LongOutput, nullptr, "", 0), E_CONSOLE_RESULT_OK);
    SResponse response = Request("GET", "/invoke/long");
    EXPECT_EQ(response.m_Status, 500);
    EXPECT_EQ(response.m_Body, "Out of space for writing results. Increase the m_InternalBufferSize in the console's "
                               "creation parameters");
    EXPECT_EQ(response.m_Body.size(), 104u);

    response = Request("POST", "/invoke/long", true, std::string(300, 'p'));
    EXPECT_NE(response.m_Status, 200) << "a body larger than the buffer is refused";
    EXPECT_EQ(Request("GET", "/", false).m_Status, 200) << "the console still serves";
}

// ---- JSON documents are valid UTF-8 ----

TEST_F(CConsoleHttpTest, InvalidUtf8IsReplacedInTheDocuments)
{
    ASSERT_EQ(ConsoleFuncAdd(
                  m_Console, "bytes",
                  [](SConsoleFunctionContext& ctx) {
                      snprintf(ctx.m_Output, ctx.m_OutputSize, "a\xff" "b\xc3\xa9" "c\xe2\x82" "d\xed\xa0\x80");
                      return E_CONSOLE_RESULT_OK;
                  },
                  nullptr, "help \xc0\xaf", 1, E_CONSOLE_VAR_STRING),
              E_CONSOLE_RESULT_OK);
    SResponse response = Request("GET", "/invoke/bytes/x");
    EXPECT_EQ(response.m_Status, 200);
    EXPECT_NE(response.m_Body.find("\"return\": \"a\\ufffdb\xc3\xa9" "c\\ufffd\\ufffdd\\ufffd\\ufffd\\ufffd\""),
              std::string::npos)
        << "a stray byte, a cut sequence and a surrogate are replaced byte by byte; a whole sequence stays: "
        << response.m_Body;
    EXPECT_TRUE(Utf8IsValid(response.m_Body.data(), response.m_Body.size()));
    response = Request("GET", "/function_list", false);
    EXPECT_NE(response.m_Body.find("help \\ufffd\\ufffd"), std::string::npos) << "an overlong form";
    EXPECT_TRUE(Utf8IsValid(response.m_Body.data(), response.m_Body.size()));
    response = Request("GET", "/invoke/bytes%ff", true);
    EXPECT_TRUE(Utf8IsValid(response.m_Body.data(), response.m_Body.size())) << "a decoded name in a message";
}
