// Requests per second of the polled HTTP server for small keep-alive GET requests from 8 client threads
// on loopback, beside nginx with one worker (started here on a temporary configuration) serving the
// same bytes. Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "libs/network/httpserver.h"
#include "libs/network/socket.h"

extern char** environ;

namespace
{
constexpr int CLIENT_THREADS = 8;
constexpr int REQUESTS_PER_THREAD = 4000;
const char BODY[] = "hello, vordale\n";
std::map<std::string, double> g_Rates;

// One keep-alive client: sends small GETs one after another and reads each whole answer.
bool RunClient(u16 port, int requests)
{
    SOCKET s = INVALID_SOCKET;
    if (ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &s) != E_SOCKET_ERROR_OK)
        return false;
    ClientSocketSetNoDelay(s, true);
    ClientSocketSetTimeouts(s, 5000, 5000);
    static const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    char buffer[4096];
    bool ok = true;
    for (int i = 0; i < requests && ok; ++i)
    {
        i32 sent = 0;
        ok = ClientSocketSend(s, request, sizeof(request) - 1, &sent) == E_SOCKET_ERROR_OK &&
             sent == i32(sizeof(request) - 1);
        u32 have = 0;
        size_t expected = 0;
        while (ok)
        {
            u32 n = 0;
            if (ClientSocketReceive(s, buffer + have, i32(sizeof(buffer) - 1 - have), &n) != E_SOCKET_ERROR_OK)
            {
                ok = false;
                break;
            }
            have += n;
            buffer[have] = '\0';
            const char* end = std::strstr(buffer, "\r\n\r\n");
            if (!end)
                continue;
            if (expected == 0)
            {
                const char* length = strcasestr(buffer, "Content-Length:");
                if (!length)
                {
                    ok = false;
                    break;
                }
                expected = size_t(end - buffer) + 4 + size_t(std::atoi(length + 15));
            }
            if (have >= expected)
                break;
        }
    }
    ClientSocketClose(s);
    return ok;
}

void RunLoad(benchmark::State& state, u16 port)
{
    for (auto _ : state)
    {
        std::atomic<bool> ok{true};
        std::vector<std::thread> clients;
        for (int t = 0; t < CLIENT_THREADS; ++t)
            clients.emplace_back([&] {
                if (!RunClient(port, REQUESTS_PER_THREAD))
                    ok = false;
            });
        for (std::thread& c : clients)
            c.join();
        if (!ok)
        {
            state.SkipWithError("a client failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * CLIENT_THREADS * REQUESTS_PER_THREAD);
}

// ---- Our server ----

void Answer(const char*, void*, SHttpServerRequest* request)
{
    HttpServerSetContentType(request, "text/plain");
    HttpServerRequestWrite(request, BODY, sizeof(BODY) - 1);
}

void BM_VordaleHttpServer(benchmark::State& state)
{
    SHttpServer* server = nullptr;
    if (HttpServerCreate(0, &Answer, nullptr, &server) != HTTP_SERVER_OK)
    {
        state.SkipWithError("server not created");
        return;
    }
    HttpServerSetChunked(server, false);
    u16 port = HttpServerGetPort(server);
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        while (!stop.load(std::memory_order_relaxed))
            HttpServerPollBlocking(server);
    });
    RunLoad(state, port);
    stop = true;
    // Wake the blocking poll with one last connection.
    SOCKET wake = INVALID_SOCKET;
    ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &wake);
    poller.join();
    ClientSocketClose(wake);
    HttpServerDestroy(server);
}

// ---- nginx with one worker ----

u16 FreePort()
{
    SOCKET s = INVALID_SOCKET;
    u16 port = 0;
    if (ServerSocketCreate(0, &s) == E_SOCKET_ERROR_OK)
        SocketGetLocalPort(s, &port);
    ServerSocketClose(s);
    return port;
}

void BM_NginxOneWorker(benchmark::State& state)
{
    char prefix[] = "/tmp/vordale-nginx-XXXXXX";
    if (!mkdtemp(prefix))
    {
        state.SkipWithError("no temporary directory");
        return;
    }
    u16 port = FreePort();
    std::string conf = std::string(prefix) + "/nginx.conf";
    FILE* f = std::fopen(conf.c_str(), "w");
    std::fprintf(f,
                 "worker_processes 1;\ndaemon off;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                 "events { worker_connections 64; }\n"
                 "http {\n access_log off;\n keepalive_requests 1000000;\n server_tokens off;\n"
                 " client_body_temp_path %s;\n proxy_temp_path %s;\n fastcgi_temp_path %s;\n"
                 " uwsgi_temp_path %s;\n scgi_temp_path %s;\n"
                 " server {\n  listen 127.0.0.1:%u;\n  default_type text/plain;\n"
                 "  location / { return 200 \"%s\"; }\n }\n}\n",
                 prefix, prefix, prefix, prefix, prefix, prefix, prefix, unsigned(port), "hello, vordale\\n");
    std::fclose(f);
    pid_t pid = -1;
    const char* argv[] = {"nginx", "-p", prefix, "-c", conf.c_str(), nullptr};
    std::string path = std::string("/usr/sbin:/usr/bin:") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    if (posix_spawnp(&pid, "nginx", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    {
        state.SkipWithError("nginx not available (apt-get install nginx-light)");
        return;
    }
    // Wait (bounded) until it listens.
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i)
    {
        SOCKET s = INVALID_SOCKET;
        up = ClientSocketConnect(SOCKET_ADDRESS_LOOPBACK, port, &s) == E_SOCKET_ERROR_OK;
        ClientSocketClose(s);
        if (!up)
            usleep(10000);
    }
    if (up)
        RunLoad(state, port);
    else
        state.SkipWithError("nginx did not start");
    kill(pid, SIGQUIT);
    int status = 0;
    waitpid(pid, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(prefix, ignored);
}

// Records items per second of each benchmark so that the ratio can be printed.
class CRateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                g_Rates[run.benchmark_name()] = it->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
} // namespace

BENCHMARK(BM_VordaleHttpServer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_NginxOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ours = 0, nginx = 0;
    for (const auto& entry : g_Rates)
    {
        if (entry.first.find("BM_VordaleHttpServer") == 0)
            ours = entry.second;
        if (entry.first.find("BM_NginxOneWorker") == 0)
            nginx = entry.second;
    }
    if (ours > 0 && nginx > 0)
        std::printf("requests/s: vordale %.0f, nginx (1 worker) %.0f, nginx/vordale = %.2f (target <= 2.0)\n", ours,
                    nginx, nginx / ours);
    benchmark::Shutdown();
    return 0;
}
