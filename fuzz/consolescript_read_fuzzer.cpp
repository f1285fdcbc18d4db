// libFuzzer target for the console's ".butt" scripts: the input written as a script in a scratch folder,
// read into the pending queue with its directives, and its lines run (waits allowed at first, then all
// at once as the start-up script runs) against built-in commands, a variable and a command with a
// secret argument.
#include <string>
#include <unistd.h>

#include "components/console/console.h"
#include "fuzz/fuzzsupport.h"

namespace
{
/// Most lines one input runs: a script that executes itself queues its lines again without end.
constexpr u32 MAX_LINES = 2048;

u32 g_Now = 0;
u32 FuzzTimeMs()
{
    return g_Now += 5;
}
void FuzzSubscribe(const char*) {}

std::string Login(const std::string& user, const std::string& password)
{
    return user + ":" + std::to_string(password.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    static CFuzzScratchFolder folder;
    static const std::string path = folder.Join("script.butt");
    // Scripts are read from the working folder, by a name relative to it.
    static const bool in_folder = chdir(folder.Path().c_str()) == 0;
    if (!in_folder || !FuzzWriteSeed(path, data, size))
        return 0;
    SConsoleHooks hooks;
    hooks.m_GetTimeMs = &FuzzTimeMs;
    hooks.m_SubscribeEvent = &FuzzSubscribe;
    hooks.m_UnsubscribeEvent = &FuzzSubscribe;
    CConsole console(hooks);
    bool flag = false;
    console.AddBoolVariable(&flag, "fuzz.flag", "a switch");
    console.RegisterCommand("login", "login <user> <password>", &Login, 1);
    i32 autostart = 0;
    bool demo = false;
    if (!console.ReadButtfile("script.butt", &autostart, &demo))
        return 0;
    FuzzCheck(autostart >= 0 && autostart <= 3);
    u32 lines = 0;
    for (; lines < 16 && console.GetPendingCount() > 0; ++lines)
    {
        console.ProcessPendingCommand(true);
        console.HandleEvent("fuzz.event");
    }
    for (; lines < MAX_LINES && console.GetPendingCount() > 0; ++lines)
        console.ProcessPendingCommand(false);
    return 0;
}
