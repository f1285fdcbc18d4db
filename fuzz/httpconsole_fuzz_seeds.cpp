// Writes a seed corpus for the HTTP console fuzzer: requests written by the project's own HTTP client
// (every console verb, changes with the "@TOKEN@" stand-in, values that must be refused, a POST with a
// payload), and requests that the server refuses or that arrive together.
#include <string>
#include <vector>

#include "fuzz/fuzzloopback.h"
#include "fuzz/fuzzsupport.h"
#include "libs/network/httpclient.h"

namespace
{
void Ignore(void*, const void*, u32) {}

// The requests the project's client sends for a list of GETs (with the token where asked) and a POST.
std::vector<std::string> ClientRequests()
{
    CFuzzRequestRecorder recorder;
    SHttpClient* client = HttpClientCreate("http://127.0.0.1", recorder.Port());
    if (!client)
        return {};
    struct SGet
    {
        const char* m_Path;
        bool m_Token;
    };
    const SGet gets[] = {
        {"/", false},
        {"/variable_list", false},
        {"/function_list", false},
        {"/get/number", false},
        {"/get/pair", false},
        {"/set/number/5", true},
        {"/set/number/2147483648", true},
        {"/set/number/12abc", true},
        {"/set/speed/3.3", true},
        {"/set/flag/true", true},
        {"/set/pair/7%20300", true},
        {"/invoke/echo/hi%20there", true},
        {"/invoke/custom/text%2Fplain/1", true},
        {"/invoke/failing", true},
        {"/set/number/9", false},
    };
    for (const SGet& get : gets)
    {
        if (get.m_Token)
            HttpClientAddHeader(client, get.m_Path, "X-Console-Token", "@TOKEN@");
        HttpClientAddHeader(client, get.m_Path, "X-Agent", "seed");
        HttpClientGet(client, get.m_Path, &Ignore, nullptr);
    }
    HttpClientAddPostHeader(client, "/invoke/echo/posted", "X-Console-Token", "@TOKEN@");
    const char payload[] = "a payload \xc3\xa9 with bytes";
    HttpClientPost(client, "/invoke/echo/posted", "text/plain", payload, sizeof(payload) - 1, &Ignore, nullptr);
    HttpClientDestroy(client);
    return recorder.Requests();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FuzzQuietLog();
    const std::string dir = argv[1];
    const std::vector<std::string> requests = ClientRequests();
    bool ok = requests.size() == 16;
    std::string all;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        ok &= FuzzWriteSeed(dir + "/client" + std::to_string(i) + ".http", requests[i]);
        all += requests[i];
    }
    // Several requests in one piece, kept-alive.
    ok &= FuzzWriteSeed(dir + "/together.http", all);
    // Requests the server refuses, each followed by a change without the token.
    const std::string unguarded = "GET /set/number/1 HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ok &= FuzzWriteSeed(dir + "/chunked.http", "POST /set/number/7 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Console-Token: "
                                               "@TOKEN@\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n" +
                                                   unguarded);
    ok &= FuzzWriteSeed(dir + "/toolarge.http",
                        "POST /invoke/echo/x HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n" + unguarded);
    ok &= FuzzWriteSeed(dir + "/longhead.http", "GET /get/number HTTP/1.1\r\nX-Pad: " + std::string(4200, 'p') +
                                                    "\r\n\r\n");
    ok &= FuzzWriteSeed(dir + "/foreign.http", "GET /set/number/1 HTTP/1.1\r\nHost: evil.example\r\nOrigin: "
                                               "http://evil.example\r\nX-Console-Token: @TOKEN@\r\n\r\n");
    ok &= FuzzWriteSeed(dir + "/badlines.http", "BREW /\x1b[0m HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\nNoColon\r\n\r\n");
    return ok ? 0 : 1;
}
