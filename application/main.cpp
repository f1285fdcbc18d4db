// Program entry of VordaleKwy: brings up the core services in order and shuts them down in reverse.
#include <cstdio>

#include "components/base/argfile.h"
#include "components/base/file.h"
#include "components/base/fssetup.h"
#include "libs/corelibs/log.h"
#include "libs/corelibs/memory.h"
#include "libs/corelibs/memoryutil.h"
#include "libs/corelibs/thread.h"

int main(int argc, char** argv)
{
    // The memory system comes first: defaults, then memory.cfg, then the command line.
    SMemoryInitParams memory_params;
    bool options_ok = MemoryOptionsLoad(&memory_params, MEMORY_CONFIG_FILE, argc, argv);
#if defined(VD_SANITIZE)
    // The address sanitizer keeps shadow memory low in the address space: leave it alone there.
    memory_params.m_Flags &= ~u32(E_MEMORY_FLAG_RESERVE);
#endif
    if (MemoryInit(&memory_params) != 0)
    {
        std::fputs("VordaleKwy: the memory system could not be started\n", stderr);
        return 1;
    }
    SLogInitParams log_params;
    LogInit(log_params);
    if (!options_ok)
        VD_LOG_ERROR("VORDALE", "Malformed -mem_trace destination; memory tracing options ignored in part");
    ThreadAttachCurrent("MainThread");
    VD_LOG_INFO("VORDALE", "VordaleKwy starting");

    // The command line and the words of "commandline.txt" in the working directory.
    i32 argument_count = 0;
    char** arguments = BuildArgumentsFromArray(argc, argv, "", &argument_count);

    // The one virtual file system, its streamer, and the VFS that files are read through.
    SVfs* vfs = VfsSetup("", argument_count, arguments);
    SetFileHackVfs(vfs);

    SetFileHackVfs(nullptr);
    VfsShutdown();
    FreeArguments(argument_count, arguments);
    ThreadDetachCurrent();
    LogShutdown();
    MemoryShutdown();
    return 0;
}
