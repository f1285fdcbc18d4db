// The program's memory options: the defaults, then "memory.cfg", then the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/corelibs/memory/memoryutil.h"

namespace
{
TEST(MemoryOptionsTest, DefaultsThenConfigFileThenCommandLine)
{
    struct SCase
    {
        const char* m_Config; ///< null: no file
        std::vector<const char*> m_Args;
        u32 m_Flags;
        const char* m_TraceFile;
        u32 m_SharkHeaps;
        bool m_Ok;
        const char* m_Why;
    };
    const u32 base = E_MEMORY_FLAG_RESERVE | E_MEMORY_FLAG_DEBUG;
    const SCase cases[] = {
        {nullptr, {}, base, "", 0, true, "the defaults alone"},
        {"", {}, base, "", 0, true, "an empty file adds nothing"},
        {"-mem_tag\n-mem_fill", {}, base | E_MEMORY_FLAG_TAG | E_MEMORY_FLAG_FILL, "", 0, true, "file options"},
        {nullptr, {"-mem_age"}, base | E_MEMORY_FLAG_AGE, "", 0, true, "command-line options"},
        {"-mem_map", {"-mem_native"}, base | E_MEMORY_FLAG_MAP | E_MEMORY_FLAG_NATIVE, "", 0, true,
         "file and command line add up"},
        {"-mem_trace=file.trace", {"-mem_trace=cli.trace"}, base | E_MEMORY_FLAG_TRACE, "cli.trace", 0, true,
         "the command line is read last and wins"},
        {nullptr, {"-mem_shark", "-mem_shark_heaps", "0x3"}, base | E_MEMORY_FLAG_SHARK, "", 3, true,
         "a value may be a separate argument"},
        {"-mem_trace=", {}, base | E_MEMORY_FLAG_TRACE, "", 0, false, "a malformed file option is reported"},
        {nullptr, {"--frames=3", "/h"}, base, "", 0, true, "other options are not memory options"},
    };
    char folder[] = "/tmp/vordale_memcfg_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string config = std::string(folder) + "/memory.cfg";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        std::remove(config.c_str());
        if (c.m_Config)
        {
            FILE* file = std::fopen(config.c_str(), "wb");
            ASSERT_NE(nullptr, file);
            std::fputs(c.m_Config, file);
            std::fclose(file);
        }
        std::vector<const char*> argv = {"VordaleKwy"};
        argv.insert(argv.end(), c.m_Args.begin(), c.m_Args.end());
        SMemoryInitParams params;
        EXPECT_EQ(c.m_Ok, MemoryOptionsLoad(&params, config.c_str(), i32(argv.size()), argv.data()));
        EXPECT_EQ(c.m_Flags, params.m_Flags);
        EXPECT_STREQ(c.m_TraceFile, params.m_TraceFileName);
        EXPECT_EQ(c.m_SharkHeaps, params.m_SharkHeapMask);
        EXPECT_EQ(&MemoryOutOfMemoryReport, params.m_PanicCallback) << "-mem_panic_util is a default";
    }
    DirectoryRemoveTree(folder);
}
} // namespace
