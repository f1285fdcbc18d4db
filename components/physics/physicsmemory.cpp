// Physics memory: the option parser, the kit's allocator over the engine heap under tag 27, the physics
// memory object and its console switches, and the log routes of kit texts.
#include "components/physics/physicsmemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/base/iconsole.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/profile/profiler.h"
#include "platform/physicskit/physicskit.h"

CPhysicsMemory* s_PhysicsMemory = nullptr;

namespace
{
const char* const kPhysicsChannel = "PHYSICS";
constexpr const char* kOptionPrefix = "/physicsmemory";

struct SKind
{
    const char* m_Option;
    const char* m_Name;
};
// Indexed by EPhysicsMemoryKind.
const SKind kKinds[] = {
    {"freelist_large_block", "freelist_large_block"},
    {"freelist", "freelist"},
    {"checking", "checking"},
    {"simple", "simple"},
    {"optimizer", "optimizer"},
    {"leak", "leak_detect"},
};
constexpr i32 KIND_COUNT = i32(sizeof(kKinds) / sizeof(kKinds[0]));

i32 s_MemoryKind = E_PHYSICS_MEMORY_FREELIST_LARGE_BLOCK;
bool s_ConsoleVariablesRegistered = false;

// The kit's blocks: heap 0 under tag 27 while the memory system runs, the C runtime otherwise and in
// the sanitizer build (so that the sanitizer sees each block). A block goes back to whoever made it.
void* PhysicsHeapAlloc(void*, size_t size, size_t alignment)
{
    MemoryScopePush(PHYSICS_MEMORY_TAG);
    void* block = nullptr;
#if !defined(VD_SANITIZE)
    if (MemoryIsInitialized())
        block = MemoryAlloc(E_MEMORY_HEAP_ID_DEFAULT, size, alignment, MemoryScopeGetTag());
    else
#endif
        block = std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
    MemoryScopePop();
    return block;
}

void PhysicsHeapFree(void*, void* block)
{
#if !defined(VD_SANITIZE)
    if (MemoryOwnsBlock(block))
    {
        // After the memory system stopped its heaps are gone: the block is left to the process's end.
        if (MemoryIsInitialized())
            MemoryFree(E_MEMORY_HEAP_ID_DEFAULT, block);
        return;
    }
#endif
    std::free(block);
}

void InitReport(void*, const char* text)
{
    HavokInitReportToLog(text);
}
} // namespace

// Option --------------------------------------------------------------------------------------------------
void ParsePhysicsMemoryArgument(const char* argument, i32* kind)
{
    if (!argument || !kind || std::strncmp(argument, kOptionPrefix, std::strlen(kOptionPrefix)) != 0)
        return;
    const char* separator = std::strchr(argument, ':');
    if (!separator)
        separator = std::strchr(argument, '=');
    if (!separator || separator[1] == '\0')
        return;
    const char* value = separator + 1;
    for (i32 i = 0; i < KIND_COUNT; ++i)
        if (std::strcmp(value, kKinds[i].m_Option) == 0)
        {
            *kind = i;
            return;
        }
    VD_LOG(E_LOG_ERROR, kPhysicsChannel, "Unknown memory system: %s", value);
}

i32 ParsePhysicsMemoryOption(i32 argc, const char* const* argv)
{
    i32 kind = E_PHYSICS_MEMORY_FREELIST_LARGE_BLOCK;
    for (i32 i = 0; argv && i < argc; ++i)
        ParsePhysicsMemoryArgument(argv[i], &kind);
    return kind;
}

void PhysicsSetMemoryKind(i32 kind)
{
    s_MemoryKind = kind;
}

i32 PhysicsGetMemoryKind()
{
    return s_MemoryKind;
}

const char* PhysicsMemoryKindName(i32 kind)
{
    return kind >= 0 && kind < KIND_COUNT ? kKinds[kind].m_Name : "unknown";
}

// Physics memory ------------------------------------------------------------------------------------------
CPhysicsMemory::CPhysicsMemory(i32 kind) : m_Kind(kind)
{
    VD_PROFILE_SCOPE("CPhysicsMemory_Constructor");
    MemoryScopePush(PHYSICS_MEMORY_TAG);
    VD_ASSERT_TEXT(!PhysicsKitBaseIsInitialized(), "hkMemorySystem::getInstancePtr() == NULL");
    VD_ASSERT_TEXT(kind >= 0 && kind < KIND_COUNT, "false && \"Unsupported memory system\"");
    SPhysicsKitBaseParams params;
    params.m_Allocator.m_Alloc = &PhysicsHeapAlloc;
    params.m_Allocator.m_Free = &PhysicsHeapFree;
    params.m_Report = &InitReport;
    const i32 result = PhysicsKitBaseInit(&params);
    m_Started = result == E_PHYSICSKIT_RESULT_OK;
    VD_ASSERT_TEXT(m_Started, "false && \"hkBaseSystem::init failed!\"");
    RegisterPhysicsMemoryConsoleVariables();
    MemoryScopePop();
}

CPhysicsMemory::~CPhysicsMemory()
{
    UnregisterPhysicsMemoryConsoleVariables();
    if (m_Started)
        PhysicsKitBaseQuit();
}

void CPhysicsMemory::PrintStatistics(std::string& out)
{
    SPhysicsKitMemoryStats stats;
    PhysicsKitMemoryGetStats(&stats);
    char text[256];
    std::snprintf(text, sizeof(text),
                  "Physics heap (tag %u)\nlive blocks: %llu\nlive bytes: %llu\npeak bytes: %llu\nblocks made: %llu\n",
                  unsigned(PHYSICS_MEMORY_TAG), static_cast<unsigned long long>(stats.m_LiveBlocks),
                  static_cast<unsigned long long>(stats.m_LiveBytes), static_cast<unsigned long long>(stats.m_PeakBytes),
                  static_cast<unsigned long long>(stats.m_TotalBlocks));
    out += text;
}

// Console switches ----------------------------------------------------------------------------------------
bool& PhysicsMemoryShowHeapStats()
{
    static bool s_Show = false;
    return s_Show;
}

bool& PhysicsMemoryDumpHeapStats()
{
    static bool s_Dump = false;
    return s_Dump;
}

bool RegisterPhysicsMemoryConsoleVariables()
{
    Base::IConsole* console = Base::GetConsole();
    if (s_ConsoleVariablesRegistered || !console)
        return false;
    s_ConsoleVariablesRegistered = true;
    console->RegisterBool(&PhysicsMemoryShowHeapStats(), "physics.memory.show.heap_stats",
                          "Display on-screen heap statistics", "Dev|Performance|Memory|Physics Heap Stats");
    console->RegisterBool(&PhysicsMemoryDumpHeapStats(), "physics.memory.dump.tty.heap_stats",
                          "Dump on the TTY the heap statistics", "");
    return true;
}

void UnregisterPhysicsMemoryConsoleVariables()
{
    Base::IConsole* console = Base::GetConsole();
    if (!s_ConsoleVariablesRegistered || !console)
        return;
    s_ConsoleVariablesRegistered = false;
    console->UnregisterVariable(std::string("physics.memory.show.heap_stats"));
    console->UnregisterVariable(std::string("physics.memory.dump.tty.heap_stats"));
}

// Log routes ----------------------------------------------------------------------------------------------
void LogTextLines(const char* channel, char* text)
{
    VD_ASSERT_TEXT(channel != nullptr, "domain");
    VD_ASSERT_TEXT(text != nullptr, "text");
    if (!channel || !text)
        return;
    char* line = text;
    while (*line)
    {
        char* end = std::strchr(line, '\n');
        const bool last = end == nullptr;
        if (end)
            *end = '\0';
        VD_LOG(E_LOG_INFO, channel, "%s", line);
        if (last)
            break;
        line = end + 1;
    }
}

void HavokInitReportToLog(const char* text)
{
    VD_LOG(E_LOG_ERROR, kPhysicsChannel, "%s", text ? text : "");
}

void HavokReportToLog(const char* text)
{
    VD_LOG(E_LOG_VERBOSE, "HAVOK", "%s", text ? text : "");
}
