// libFuzzer target for the settings files the program reads from its working folder: the input as
// "commandline.txt" (split into arguments behind the real ones) and as "memory.cfg" (the memory options).
// Every argument must be a non-empty word, and a trace file named by the configuration file a plain name.
#include <cstring>
#include <string>

#include "components/filesystem/argfile.h"
#include "fuzz/fuzzsupport.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/memory/memoryutil.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    static CFuzzScratchFolder folder;
    const std::string prefix = folder.Path() + "/";
    if (!FuzzWriteSeed(prefix + ARGUMENT_FILE_NAME, data, size) || !FuzzWriteSeed(prefix + MEMORY_CONFIG_FILE, data, size))
        return 0;

    const char* given[] = {"VordaleKwy", "-j2"};
    i32 count = 0;
    char** arguments = BuildArgumentsFromArray(2, given, prefix.c_str(), &count);
    FuzzCheck(arguments != nullptr || count == 0);
    FuzzCheck(count == 0 || (count >= 2 && std::strcmp(arguments[0], "VordaleKwy") == 0));
    for (i32 i = 2; i < count; ++i)
        FuzzCheck(arguments[i][0] != '\0' && std::strchr(arguments[i], ' ') == nullptr);
    FreeArguments(count, arguments);
    arguments = BuildArgumentsFromText("VordaleKwy --frames=3", prefix.c_str(), &count);
    FreeArguments(count, arguments);

    SMemoryInitParams params;
    MemoryOptionsLoad(&params, (prefix + MEMORY_CONFIG_FILE).c_str(), 1, given);
    FuzzCheck(FuzzTerminated(params.m_TraceFileName) && FuzzTerminated(params.m_TraceHost));
    FuzzCheck(params.m_TraceFileName[0] == '\0' || PathIsPlainName(params.m_TraceFileName));
    FuzzCheck(params.m_TracePort >= 0 && params.m_TracePort < 65536);
    return 0;
}
