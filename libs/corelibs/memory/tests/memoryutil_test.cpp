// Tests of the memory utilities: tag names, memory options, the heap allocator records and the
// memory and leak reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/corelibs/diagnostics/memorytracer.h"
#include "libs/corelibs/file/tests/platformtest.h"
#include "libs/corelibs/memory/memoryutil.h"
#include "libs/corelibs/memory/traceheap.h"
#include "libs/testsupport/assertrecorder.h"
#include "libs/testsupport/logcapture.h"

namespace
{
void CollectLine(void* user, const char* line)
{
    static_cast<std::vector<std::string>*>(user)->push_back(line);
}

bool Contains(const std::vector<std::string>& lines, const char* text)
{
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST(MemoryUtilTest, TagNames)
{
    char buffer[64];
    EXPECT_STREQ(MemoryTagName(0), "Untagged");
    EXPECT_STREQ(MemoryTagName(36), "User 2");
    EXPECT_STREQ(MemoryTagName(37), "_COUNT_");
    EXPECT_STREQ(MemoryTagName(38), "");
    EXPECT_STREQ(MemoryTagDisplayName(40, buffer), "Tag 40");
    EXPECT_STREQ(MemoryTagDisplayName(61, buffer), "[ Pools ]");
    EXPECT_STREQ(MemoryTagDisplayName(57, buffer), "Vendor");
    EXPECT_STREQ(MemoryTagDisplayName(37, buffer), "Tag 37");
    EXPECT_STREQ(MemoryKindName(1, 1), "garlic");
    EXPECT_STREQ(MemoryTypeName(1), "write-combine");
}

TEST(MemoryUtilTest, ParseMemoryOptions)
{
    struct SCase
    {
        const char* m_pText;
        u32 m_Flags;
        bool m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"", 0, true, "an empty text changes nothing"},
        {"-mem_tag -mem_tag", 0x5, true, "-mem_tag twice still sets only 0x5"},
        {"-mem_reserve -mem_debug", 0x21, true, "the default options"},
        {"x-mem_mapy", 0x40, true, "an option may appear inside another word"},
        {"-mem_age -mem_native", 0x1080, true, "age and native"},
        {"-mem_trace", 0x400, true, "trace with the default destination"},
        {"-mem_trace=", 0x400, false, "a file name that is missing is malformed"},
        {"-mem_trace:", 0x400, false, "a host that is missing is malformed"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SMemoryInitParams params;
        std::memset(&params, 0, sizeof(params));
        EXPECT_EQ(ParseMemoryOptions(&params, c.m_pText), c.m_Result);
        EXPECT_EQ(params.m_Flags, c.m_Flags);
    }
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    EXPECT_TRUE(ParseMemoryOptions(&params, nullptr));
    EXPECT_TRUE(ParseMemoryOptions(&params, "-mem_fill -mem_panic_util"));
    EXPECT_EQ(params.m_Flags, 0x100u);
    EXPECT_EQ(params.m_FillHeapMask, 0x5u) << "the flag and the second option word";
    EXPECT_EQ(params.m_PanicCallback, &MemoryOutOfMemoryReport);
}

TEST(MemoryUtilTest, TraceDestinationsAndGuardPageLimits)
{
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    EXPECT_TRUE(ParseMemoryOptions(&params, "-mem_trace:10.1.2.3:7000"));
    EXPECT_STREQ(params.m_TraceHost, "10.1.2.3");
    EXPECT_EQ(params.m_TracePort, 7000);
    std::memset(&params, 0, sizeof(params));
    EXPECT_TRUE(ParseMemoryOptions(&params, "-mem_trace:viewer"));
    EXPECT_STREQ(params.m_TraceHost, "viewer");
    EXPECT_EQ(params.m_TracePort, 0);
    std::memset(&params, 0, sizeof(params));
    EXPECT_TRUE(ParseMemoryOptions(&params, "-mem_trace=/tmp/trace.bin"));
    EXPECT_STREQ(params.m_TraceFileName, "/tmp/trace.bin");
    std::memset(&params, 0, sizeof(params));
    EXPECT_TRUE(ParseMemoryOptions(&params, "-mem_shark -mem_shark_min 64 -mem_shark_heaps 0x3 -mem_shark_tags 12"));
    EXPECT_EQ(params.m_Flags, u32(E_MEMORY_FLAG_SHARK));
    EXPECT_EQ(params.m_SharkMinSize, 64);
    EXPECT_EQ(params.m_SharkMaxSize, 0);
    EXPECT_EQ(params.m_SharkHeapMask, 3u) << "read 0 as a decimal number, then 3 as hexadecimal";
    EXPECT_EQ(params.m_SharkTagMask, 12u);
}

TEST(MemoryUtilTest, OptionsMergeDefaultsConfigAndCommandLine)
{
    char path[] = "/tmp/vd_memorycfg_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "-mem_map\n-mem_shark_min 128 -mem_shark\n";
    ASSERT_EQ(write(fd, text, sizeof(text) - 1), ssize_t(sizeof(text) - 1));
    close(fd);
    const char* argv[] = {"VordaleKwy", "-mem_fill", "-mem_shark_max", "4096"};
    SMemoryInitParams params;
    EXPECT_TRUE(MemoryOptionsLoad(&params, path, 4, argv));
    EXPECT_EQ(params.m_Flags, u32(0x21 | 0x40 | 0x800 | 0x100));
    EXPECT_EQ(params.m_PanicCallback, &MemoryOutOfMemoryReport);
    EXPECT_EQ(params.m_SharkMaxSize, 4096) << "an option and its value may be separate arguments";
    EXPECT_TRUE(MemoryOptionsLoad(&params, "/nonexistent/memory.cfg", 1, argv));
    EXPECT_EQ(params.m_Flags, 0x21u);
    unlink(path);
}


TEST(MemoryUtilTest, ASettingsFileNamesTraceFilesByPlainNamesOnly)
{
    // memory.cfg lies in the working folder, which may be a folder of data from anywhere: a trace path
    // there once truncated whatever file it named.
    struct SCase
    {
        const char* m_Config;
        bool m_Ok;
        const char* m_TraceFile;
        const char* m_Logged;
        const char* m_Why;
    } cases[] = {
        {"-mem_trace=run.trace", true, "run.trace", "Memory option from memory.cfg: -mem_trace=run.trace",
         "a plain name is taken and logged"},
        {"-mem_trace=/home/user/.bashrc", false, "", "Memory option from memory.cfg refused: -mem_trace=/home",
         "an absolute path"},
        {"-mem_trace=../../outside", false, "", "refused: -mem_trace=../../outside", "a path that climbs out"},
        {"-mem_trace=..", false, "", "refused: -mem_trace=..", "the parent folder itself"},
        {"-mem_map -mem_trace:127.0.0.1:7000", true, "", "Memory option from memory.cfg: -mem_trace:127.0.0.1:7000",
         "a viewer address is logged too"},
    };
    vdtest::CTempFolder folder;
    const std::string config = folder / "memory.cfg";
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Why);
        vdtest::WriteFile(config, c.m_Config);
        const char* argv[] = {"VordaleKwy"};
        SMemoryInitParams params;
        EXPECT_EQ(MemoryOptionsLoad(&params, config.c_str(), 1, argv), c.m_Ok);
        EXPECT_STREQ(params.m_TraceFileName, c.m_TraceFile);
        CLogCapture log;
        MemoryOptionsLogAccepted();
#if VD_LOG_ENABLED
        EXPECT_TRUE(log.Saw(c.m_Logged));
#endif
    }
    // The command line is the user's own: a path there is taken as given.
    const char* argv[] = {"VordaleKwy", "-mem_trace=/tmp/run.trace"};
    SMemoryInitParams params;
    EXPECT_TRUE(MemoryOptionsLoad(&params, nullptr, 2, argv));
    EXPECT_STREQ(params.m_TraceFileName, "/tmp/run.trace");
}

#if VD_BUILD_DEVELOPMENT
TEST(MemoryUtilTest, APlainTraceNameIsMadeInTheProgramsOwnFolder)
{
    vdtest::CTempFolder folder;
    const char* saved = std::getenv("XDG_STATE_HOME");
    const std::string saved_value = saved ? saved : "";
    setenv("XDG_STATE_HOME", (folder / "state").c_str(), 1);
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    std::strcpy(params.m_TraceFileName, "run.trace");
    MemoryTraceStart(&params);
    const bool active = MemTraceIsActive();
    MemoryTraceStop();
    if (saved)
        setenv("XDG_STATE_HOME", saved_value.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    EXPECT_TRUE(active);
    EXPECT_TRUE(vdtest::Exists(folder / "state/vordale/run.trace"));
    EXPECT_FALSE(vdtest::Exists("run.trace")) << "nothing in the working folder";
}
#endif

TEST(MemoryUtilTest, HeapAllocatorAndReports)
{
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    ASSERT_EQ(MemoryInit(&params), 0);
    SAllocator* heap = GetHeapAllocator(0);
    ASSERT_EQ(GetHeapAllocator(0), heap);
    MemoryScopePush(24);
    void* animals = AllocatorAlloc(heap, 40000, 16);
    MemoryScopePop();
    void* pools = MemoryAlloc(0, 100000, 16, 61);
    ASSERT_NE(animals, nullptr);

    std::vector<std::string> lines;
    MemoryReport("Title", "Sub", &CollectLine, &lines);
    EXPECT_EQ(lines.front(), "[----------------------------------------------------------------------]");
    EXPECT_TRUE(Contains(lines, "| Animals                              0.0     0.0     0.0  (   0.0)   |"));
    EXPECT_FALSE(Contains(lines, "| Render ")) << "a tag without bytes has no line";
    EXPECT_TRUE(Contains(lines, "| Reserved "));
    for (const std::string& line : lines)
        EXPECT_EQ(line.size(), 72u) << line;

    lines.clear();
    SMemoryLeakReportParams leaks = {&lines, 0, &CollectLine, nullptr, nullptr, "footer"};
    EXPECT_EQ(MemoryReportLeaks(&leaks), 1u) << "the pool-tag block does not count";
    EXPECT_TRUE(Contains(lines, "Memory leaks detected!"));
    EXPECT_TRUE(Contains(lines, "| Animals                                    1         40960 |"));
    EXPECT_TRUE(Contains(lines, "footer"));
    AllocatorFree(heap, animals);
    lines.clear();
    EXPECT_EQ(MemoryReportLeaks(&leaks), 0u);
    EXPECT_TRUE(lines.empty()) << "nothing when only pool and metadata blocks remain";
    MemoryFree(0, pools);
#if VD_ASSERTS_ENABLED
    {
        CAssertRecorder recorder;
        MemoryOutOfMemoryReport(64, 16, 24, 0, 0);
        EXPECT_TRUE(recorder.Saw("out of memory"));
    }
#endif
    MemoryShutdown();
}
