// Event benchmark: sending and posting-plus-dispatching events with 0 and 4 arguments to 1 and 16
// handlers, each against a plain vector of std::function called directly in the same iterations.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/benchreport.h"
#include "components/events/event.h"

using namespace NEvent;

namespace
{
constexpr u32 EVENTS_PER_ITERATION = 256;
const char* const MODES[] = {"send", "post"};
const u32 ARGUMENT_COUNTS[] = {0, 4};
const u32 HANDLER_COUNTS[] = {1, 16};

u64 g_Sum = 0;

class CBenchHandler : public CEventHandler
{
public:
    void HandleEvent(const SEventRecord*, const SEventArguments& arguments) override
    {
        g_Sum += arguments.m_Pointers[0] ? *static_cast<const i32*>(arguments.m_Pointers[0]) : 1;
    }
};

void Run(benchmark::State& state, const char* mode, u32 arguments, u32 handlers)
{
    CEventSystem system(65536, 65536);
    CEventSystem::Instance = &system;
    {
        CEvent receive;
        receive.RegisterByName("bench.event", EVENT_SIGNATURE_ANY, true);
        std::vector<CBenchHandler> receivers(handlers);
        for (CBenchHandler& receiver : receivers)
            receiver.Subscribe(receive);
        CEvent sender;
        sender.RegisterByName("bench.event", EVENT_SIGNATURE_ANY, false);

        const i32 values[4] = {1, 2, 3, 4};
        SEventArguments record;
        for (u32 i = 0; i < arguments; ++i)
            record.Set(i + 1, &values[i]);

        std::vector<std::function<void(const SEventArguments&)>> direct;
        for (u32 i = 0; i < handlers; ++i)
            direct.emplace_back([](const SEventArguments& a) {
                g_Sum += a.m_Pointers[0] ? *static_cast<const i32*>(a.m_Pointers[0]) : 1;
            });
        auto peer = [&] {
            for (u32 e = 0; e < EVENTS_PER_ITERATION; ++e)
                for (const auto& function : direct)
                    function(record);
            benchmark::DoNotOptimize(g_Sum);
        };
        if (std::string(mode) == "send")
            RunPaired(
                state,
                [&] {
                    for (u32 e = 0; e < EVENTS_PER_ITERATION; ++e)
                        sender.SendWithArguments(record);
                    benchmark::DoNotOptimize(g_Sum);
                },
                peer);
        else
            RunPaired(
                state,
                [&] {
                    for (u32 e = 0; e < EVENTS_PER_ITERATION; ++e)
                        sender.Post(record);
                    system.DispatchPostedEvents();
                    benchmark::DoNotOptimize(g_Sum);
                },
                peer);
        state.SetItemsProcessed(i64(state.iterations()) * EVENTS_PER_ITERATION);
    }
    CEventSystem::Instance = nullptr;
}

std::string Key(const char* mode, u32 arguments, u32 handlers)
{
    return std::string("Event/") + mode + "/args:" + std::to_string(arguments) + "/handlers:" + std::to_string(handlers);
}
} // namespace

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    for (const char* mode : MODES)
        for (u32 arguments : ARGUMENT_COUNTS)
            for (u32 handlers : HANDLER_COUNTS)
                benchmark::RegisterBenchmark(Key(mode, arguments, handlers).c_str(),
                                             [=](benchmark::State& state) { Run(state, mode, arguments, handlers); })
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);

    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nEvents against a std::function vector called directly (median; per event, all handlers):\n");
    std::printf("  %-34s %10s  %10s  %6s\n", "case", "event ns", "direct ns", "ratio");
    for (const char* mode : MODES)
        for (u32 arguments : ARGUMENT_COUNTS)
            for (u32 handlers : HANDLER_COUNTS)
            {
                const std::string key = Key(mode, arguments, handlers);
                if (reporter.Ratio(key) <= 0)
                    continue;
                std::printf("  %-34s %10.2f  %10.2f  %5.2fx\n", key.c_str(),
                            reporter.OwnTime(key) * 1e3 / EVENTS_PER_ITERATION,
                            reporter.PeerNs(key) / EVENTS_PER_ITERATION, reporter.Ratio(key));
            }
    std::printf("\nTargets:\n");
    for (u32 arguments : ARGUMENT_COUNTS)
        for (u32 handlers : HANDLER_COUNTS)
        {
            const std::string what = "post+dispatch, " + std::to_string(arguments) + " arguments, " +
                                     std::to_string(handlers) + " handlers, vs direct";
            PrintTarget(what.c_str(), reporter.Ratio(Key("post", arguments, handlers)), 3.0, true);
        }
    return 0;
}
