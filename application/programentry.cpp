// The program entry: the memory options and the memory system come before anything else, and a
// restart re-executes the program once everything is shut down.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "application/application.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/memory/memoryutil.h"

bool ProgramEntryHasEnoughMemory(u64 available)
{
    return available >= PROGRAM_MIN_AVAILABLE_MEMORY;
}

i32 ProgramEntry(i32 argc, char** argv)
{
    SMemoryInitParams memory_params;
    const bool options_ok = MemoryOptionsLoad(&memory_params, MEMORY_CONFIG_FILE, argc, argv);
#if defined(VD_SANITIZE)
    // The address sanitizer keeps shadow memory low in the address space: leave it alone there.
    memory_params.m_Flags &= ~u32(E_MEMORY_FLAG_RESERVE);
#endif
    SMemorySystemStatus status;
    MemoryGetSystemStatus(&status);
    if (!ProgramEntryHasEnoughMemory(status.m_AvailablePhysical))
    {
        std::fprintf(stderr, "VordaleKwy: %s (%llu MiB of physical memory available, %llu MiB needed)\n",
                     std::strerror(ENOMEM), (unsigned long long)(status.m_AvailablePhysical >> 20),
                     (unsigned long long)(PROGRAM_MIN_AVAILABLE_MEMORY >> 20));
        return E_APPLICATION_EXIT_FAILURE;
    }
    if (MemoryInit(&memory_params) != 0)
    {
        std::fprintf(stderr, "VordaleKwy: the memory system could not be started\n");
        return E_APPLICATION_EXIT_FAILURE;
    }

    bool restart = false;
    const i32 exit_code = WinMain(argc, argv, options_ok, &restart);
    MemoryShutdown();
    if (!restart)
        return exit_code;

    // The same program with the same arguments; no shell in between.
    std::fflush(nullptr);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "VordaleKwy: restart failed: %s\n", std::strerror(errno));
    return E_APPLICATION_EXIT_FAILURE;
}
