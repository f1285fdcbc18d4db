// Stack walker: frame and module lines, missing names, symbol-type names and the walk of the caller.
#include "components/devtools/stackwalker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Catches every output line instead of writing it.
class CCapturingWalker : public StackWalker
{
public:
    using StackWalker::ReportFrame;
    using StackWalker::ReportModule;
    std::vector<std::string> m_Lines;

protected:
    void Output(const char* text) override { m_Lines.push_back(text); }
};

std::unique_ptr<SStackWalkerFrame> EmptyFrame(u64 address)
{
    std::unique_ptr<SStackWalkerFrame> frame(new SStackWalkerFrame);
    std::memset(frame.get(), 0, sizeof(SStackWalkerFrame));
    frame->m_Address = address;
    return frame;
}

__attribute__((noinline)) bool WalkFromHere(CCapturingWalker& walker)
{
    const bool result = walker.WalkStack();
    asm volatile("" ::: "memory"); // keeps the call from becoming a tail call
    return result;
}
} // namespace

TEST(StackWalker, FrameLines)
{
    CCapturingWalker walker;
    auto frame = EmptyFrame(0x1234);
    walker.ReportFrame(E_STACKWALKER_FRAME_NEXT, *frame);
    std::strcpy(frame->m_ModuleName, "libgame.so");
    std::strcpy(frame->m_Name, "Hunt");
    walker.ReportFrame(E_STACKWALKER_FRAME_NEXT, *frame);
    std::strcpy(frame->m_LineFileName, "hunt.cpp");
    frame->m_LineNumber = 42;
    std::strcpy(frame->m_FullyUndecoratedName, "CHunter::Hunt()");
    walker.ReportFrame(E_STACKWALKER_FRAME_FIRST, *frame);
    walker.ReportFrame(E_STACKWALKER_FRAME_LAST, *frame);
    ASSERT_EQ(walker.m_Lines.size(), 3u);
    EXPECT_EQ(walker.m_Lines[0], "0x1234 ((module-name not available)): (filename not available): (function-name not available)\n");
    EXPECT_EQ(walker.m_Lines[1], "0x1234 (libgame.so): (filename not available): Hunt\n");
    EXPECT_EQ(walker.m_Lines[2], "hunt.cpp (42): CHunter::Hunt()\n");
}

TEST(StackWalker, SymbolTypeNamesAndModuleLines)
{
    EXPECT_STREQ(StackWalkerSymbolTypeName(7), "DIA");
    EXPECT_STREQ(StackWalkerSymbolTypeName(8), "Virtual");
    EXPECT_EQ(StackWalkerSymbolTypeName(9), nullptr);
    CCapturingWalker walker;
    walker.ReportModule("/lib/a.so", "a.so", 0x1000, 64, 0, nullptr, "/lib/a.so", 0);
    walker.ReportModule("/lib/b.so", "b.so", 0x2000, 32, 0, "DIA", "b.pdb", 0x0001000200030004ull);
    ASSERT_EQ(walker.m_Lines.size(), 2u);
    EXPECT_NE(walker.m_Lines[0].find("SymType: '-unknown-', PDB: '/lib/a.so'\n"), std::string::npos);
    EXPECT_NE(walker.m_Lines[1].find("fileVersion: 1.2.3.4\n"), std::string::npos);
}

TEST(StackWalker, WalkReportsSetupModulesAndTheCaller)
{
    CCapturingWalker walker;
    ASSERT_TRUE(WalkFromHere(walker));
    ASSERT_FALSE(walker.m_Lines.empty());
    EXPECT_EQ(walker.m_Lines[0].rfind("SymInit: Symbol-SearchPath: '.;", 0), 0u);
    bool saw_caller = false;
    for (const std::string& line : walker.m_Lines)
        saw_caller = saw_caller || line.find("WalkFromHere") != std::string::npos;
    EXPECT_TRUE(saw_caller);
    // A second walk does not report the set-up again.
    const size_t setup_lines = walker.m_Lines.size();
    walker.m_Lines.clear();
    ASSERT_TRUE(walker.WalkStack());
    EXPECT_LT(walker.m_Lines.size(), setup_lines);
    EXPECT_EQ(walker.m_Lines[0].find("SymInit"), std::string::npos);
}

TEST(StackWalker, OtherThreadsAndProcessesAreRefused)
{
    CCapturingWalker walker;
    EXPECT_FALSE(walker.WalkStack(gettid() + 100000));
    ASSERT_FALSE(walker.m_Lines.empty());
    EXPECT_EQ(walker.m_Lines.back().rfind("ERROR: WalkStack", 0), 0u);

    class COtherProcess : public StackWalker
    {
    public:
        COtherProcess() : StackWalker(E_STACKWALKER_OPTIONS_ALL, "symbols", getpid() + 1) {}
        std::string m_Text;

    protected:
        void Output(const char* text) override { m_Text += text; }
    } other;
    EXPECT_FALSE(other.LoadSymbols());
    EXPECT_EQ(other.m_Text.rfind("ERROR: ", 0), 0u);
}

TEST(StackWalker, UserSearchPathComesFirst)
{
    class CWithPath : public StackWalker
    {
    public:
        CWithPath() : StackWalker(0, "/opt/symbols", getpid()) {}

    protected:
        void Output(const char*) override {}
    } walker;
    ASSERT_TRUE(walker.LoadSymbols());
    EXPECT_EQ(std::string(walker.GetSearchPath()).rfind("/opt/symbols;.;", 0), 0u);
}
