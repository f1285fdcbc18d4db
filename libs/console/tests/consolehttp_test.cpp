// Console over HTTP: the verbs and their JSON documents, the token for changes, escaping, long
// paths, payloads, custom answers and the out-of-space answer, against the console's own server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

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
        std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (with_token)
            request += std::string(CONSOLE_TOKEN_HEADER ": ") + ConsoleGetToken(m_Console) + "\r\n";
        request += extra_headers;
        if (method == "POST")
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        request += "\r\n" + body;
        EXPECT_EQ(send(fd, request.data(), request.size(), 0), ssize_t(request.size()));
        std::string received;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            EXPECT_EQ(ConsoleUpdate(m_Console), E_CONSOLE_RESULT_OK);
            char buffer[4096];
            ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, size_t(n));
            else if (n == 0)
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
