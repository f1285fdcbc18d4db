// Program entry of VordaleKwy: brings up the core services in order and shuts them down in reverse.
#include <cstdio>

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

    ThreadDetachCurrent();
    LogShutdown();
    MemoryShutdown();
    return 0;
}
