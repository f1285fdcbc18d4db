// Tests of call-stack capture and resolution.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "libs/corelibs/diagnostics/callstack.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"

namespace
{
__attribute__((noinline)) u16 CaptureHere(u64* addresses, u32 capacity)
{
    u16 count = BacktraceCapture(addresses, capacity);
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
    return count;
}

std::string g_Lines;
void CaptureLog(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64, void*)
{
    g_Lines += std::to_string(severity) + " " + channel + " " + message + "\n";
}
} // namespace

TEST(CallstackTest, CaptureStartsInTheCaller)
{
    u64 addresses[16];
    std::memset(addresses, 0xAB, sizeof(addresses));
    EXPECT_EQ(BacktraceCapture(addresses, 0), 0);
    EXPECT_EQ(addresses[0], 0xABABABABABABABABull) << "capacity 0 leaves the array untouched";
    u16 count = CaptureHere(addresses, 16);
    ASSERT_GT(count, 1);
    SBacktraceEntry entries[16];
    char text[4096];
    ASSERT_EQ(BacktraceResolve(addresses, entries, 1, text, sizeof(text)), 1);
    EXPECT_NE(std::strstr(entries[0].m_Symbol, "CaptureHere"), nullptr)
        << entries[0].m_Symbol << " " << entries[0].m_File << ":" << entries[0].m_Line;
#if VD_HAVE_LIBDW
    EXPECT_NE(std::strstr(entries[0].m_File, "callstack_test.cpp"), nullptr) << entries[0].m_File;
    EXPECT_GT(entries[0].m_Line, 0u);
#endif
    for (u32 i = count; i < 16; ++i)
        EXPECT_EQ(addresses[i], 0u) << "zeroed over its capacity";
}

TEST(CallstackTest, ResolutionFailuresUseTheFixedTexts)
{
    u64 addresses[2] = {0x10, u64(reinterpret_cast<uintptr_t>(&BacktraceResolve))};
    SBacktraceEntry entries[2];
    char text[4096];
    ASSERT_EQ(BacktraceResolve(addresses, entries, 2, text, sizeof(text)), 2);
    EXPECT_STREQ(entries[0].m_Symbol, "failed to lookup symbol");
    EXPECT_STREQ(entries[0].m_File, "failed to lookup file");
    EXPECT_EQ(entries[0].m_Line, 0u);
    EXPECT_NE(std::strstr(entries[1].m_Symbol, "BacktraceResolve"), nullptr);
    // A second resolution in the same process works too; a 1-byte buffer holds no text.
    char tiny[1];
    ASSERT_EQ(BacktraceResolve(addresses + 1, entries, 1, tiny, 1), 1);
    EXPECT_STREQ(entries[0].m_Symbol, "out of memory");
}

TEST(CallstackTest, AThreadWithASmallStackResolvesSourceLinesToo)
{
    // Reading the DWARF line tables needs far more stack than 64 KiB (the game's init thread's).
    struct SRun
    {
        u64 m_Address;
        SBacktraceEntry m_Entry;
        char m_Text[4096];
        i32 m_Resolved = 0;
    } run;
    run.m_Address = u64(reinterpret_cast<uintptr_t>(&BacktraceResolve));
    SThread* thread = ThreadCreate(
        "SmallStack",
        [](void* argument) {
            SRun* r = static_cast<SRun*>(argument);
            r->m_Resolved = BacktraceResolve(&r->m_Address, &r->m_Entry, 1, r->m_Text, sizeof(r->m_Text));
        },
        &run, 64 * 1024);
    ThreadDestroy(thread);
    ASSERT_EQ(run.m_Resolved, 1);
    EXPECT_NE(std::strstr(run.m_Entry.m_Symbol, "BacktraceResolve"), nullptr);
}

TEST(CallstackTest, TextPoolAppendFitsExactly)
{
    char buffer[12];
    SBacktraceTextPool pool = {buffer + 6, buffer + 12};
    const char* copy = BacktraceTextPoolAppend(&pool, "hello", 5);
    EXPECT_STREQ(copy, "hello");
    EXPECT_EQ(pool.m_Next, buffer + 12);
    SBacktraceTextPool small = {buffer, buffer + 5};
    EXPECT_STREQ(BacktraceTextPoolAppend(&small, "hello", 5), "out of memory");
    EXPECT_EQ(small.m_Next, buffer);
}

TEST(CallstackTest, LogDebugWritesOneLinePerEntry)
{
    SLogInitParams params;
    LogInit(params);
    LogSetCallback(&CaptureLog, nullptr);
    g_Lines.clear();
    u64 address = u64(reinterpret_cast<uintptr_t>(&BacktraceTextPoolAppend));
    BacktraceLogDebug(&address, 1);
    LogShutdown();
    EXPECT_EQ(g_Lines.rfind("4 DEBUG 1) BacktraceTextPoolAppend", 0), 0u) << g_Lines;
#if VD_HAVE_LIBDW
    EXPECT_NE(g_Lines.find(" callstack.cpp("), std::string::npos) << g_Lines;
#endif
}
