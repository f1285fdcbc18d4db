// The performance log: its fixed lines, the file name rule, dump-name cleaning and the commands.
#include <gtest/gtest.h>

#include "components/console/debugmenu.h"
#include "game/debugtools/performancelog.h"
#include "game/debugtools/tests/debugtoolstestsupport.h"

namespace
{
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

TEST(PerformanceLog, TheLogHasItsFixedFrameAndItems)
{
    const std::string text = PerformanceLogBuild();
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "<?xml-stylesheet type=\"text/xsl\" href=\"..\\style.xsl\"?>");
    EXPECT_EQ(lines[1], "<performancelog>");
    EXPECT_EQ(lines[2], "\t<information>");
    EXPECT_EQ(lines[3], "\t\t<item name=\"platform\" value=\"linux64\" />");
    EXPECT_EQ(lines[5], "\t\t<item name=\"bound_by\" value=\"CPU\" />");
    EXPECT_EQ(lines[6], "\t\t<item name=\"position\" value=\"0.000,0.000,0.000\" />");
    EXPECT_EQ(lines[8], "\t</information>");
    EXPECT_EQ(lines[9], "\t<gameobjects>");
    EXPECT_EQ(lines[10], "\t</gameobjects>") << "no game objects: no lines";
    EXPECT_EQ(lines.back(), "</performancelog>");
    EXPECT_EQ(text.back(), '\n');

    struct SCase
    {
        const char* m_Text;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"\t\t<item name=\"system\" used=\"0\" allocated=\"0\" free=\"0\"/>\n", "first memory item"},
        {"\t\t<item name=\"external\" used=\"0\" allocated=\"0\" free=\"0\"/>\n\t</memoryoverview>\n",
         "thirteenth and last memory item"},
        {"\t<graphicsdevice>\n\t\t<resourcetype name=\"UNMOVABLE\" used_video=\"0\" used_system=\"0\" />\n",
         "resource types in type order"},
        {"\t\t<resourcetype name=\"OCCLUSIONQUERY\" used_video=\"0\" used_system=\"0\" />\n", "sixteenth named type"},
        {"\t<internal>\n\t</internal>\n\t<graphics>\t</graphics>\t<models>\n", "the graphics element has no line feeds"},
        {"\t\t<item name=\"MODEL INFO NOT AVALIABLE\" size=\"0\"/>\n\t</models>\n", "the models placeholder"},
        {"\t<animationscripts>\n\t</animationscripts>\n</performancelog>\n", "the end"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_NE(text.find(c.m_Text), std::string::npos);
    }
    size_t items = 0;
    for (const std::string& line : lines)
        items += line.find("<resourcetype ") != std::string::npos;
    EXPECT_EQ(items, 23u);
}

TEST(PerformanceLog, FileNamesAndDumpNames)
{
    struct tm time = {};
    time.tm_mon = 2;
    time.tm_mday = 3;
    time.tm_hour = 14;
    time.tm_min = 5;
    struct SPathCase
    {
        const char* m_Name;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SPathCase paths[] = {
        {"Dump", "/dbg/memory_dumps/Dump_0303_1405.xml", "default name at 14:05 on 3 March"},
        {"abcdefghijklmnopqrstuvwxyz0123456789", "/dbg/memory_dumps/abcdefghijklmnopqrstuvwxyz01_0303_1405.xml",
         "names are cut to 28 characters"},
    };
    for (const SPathCase& c : paths)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(PerformanceLogMakePath("/dbg/", c.m_Name, time), c.m_Expected);
    }
    EXPECT_EQ(PerformanceLogMakePath("/" + std::string(300, 'f') + "/", "Dump", time).size(), 255u)
        << "the path is cut to 255 characters";

    struct SNameCase
    {
        const char* m_Name;
        const char* m_Expected;
        const char* m_pWhy;
    };
    const SNameCase names[] = {
        {"my dump!", "my_dump_", "a blank and an exclamation mark become underscores"},
        {"Level-3", "Level-3", "letters, digits and '-' stay"},
        {"../etc/x", "__\\etc\\x", "dots and slashes cannot leave the dump folder"},
        {"caf\xc3\xa9", "caf__", "non-ASCII bytes are replaced"},
    };
    for (const SNameCase& c : names)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(PerformanceLogSanitizeName(c.m_Name), c.m_Expected);
    }
}

TEST(PerformanceLog, WritingCreatesTheFoldersAndReportsFailures)
{
    CScratchFolder folder;
    const std::string root = folder.Join("DebugOutput/");
    EXPECT_TRUE(WritePerformanceLogTo(root, "Dump"));
    SDirectoryHandle* handle = nullptr;
    ASSERT_EQ(DirectoryOpen(folder.Join("DebugOutput/memory_dumps").c_str(), &handle), E_DIRECTORY_RESULT_OK);
    std::string written;
    while (const SDirectoryEntry* entry = DirectoryReadEntry(handle))
        if (entry->m_Name[0] != '.')
            written = entry->m_Name;
    DirectoryClose(handle);
    EXPECT_EQ(written.substr(0, 5), "Dump_");
    EXPECT_EQ(folder.Read("DebugOutput/memory_dumps/" + written), PerformanceLogBuild());

    CDebugToolsLog log;
    folder.Write("file.txt", "in the way");
    EXPECT_FALSE(WritePerformanceLogTo(folder.Join("file.txt/"), "Dump"));
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Failed to open '"));
#endif
}

TEST(PerformanceLog, TheCommandsRegisterOnceEachAndTheMenuRunsTheSecond)
{
    CTestConsole console;
    CDebugMenu menu;
    {
        CDumpMemoryUse plain;
        CDumpMemoryUseDebugMenu with_menu;
        Base::IConsoleCommand* dump = console.FindCommand("mem.dump");
        Base::IConsoleCommand* dump_menu = console.FindCommand("mem.dump.menu");
        ASSERT_EQ(dump, &plain);
        ASSERT_EQ(dump_menu, &with_menu);
        EXPECT_EQ(dump->GetCommandType(), u32(Base::IConsoleCommand::CT_Command));
        EXPECT_EQ(dump_menu->GetCommandType(), u32(Base::IConsoleCommand::CT_Simple));
        std::string help;
        dump_menu->GetHelp(help);
        EXPECT_EQ(help, "Dump memory use");
        const SDebugMenuEntry* entry = menu.FindEntry("Dev|Performance|Memory|Dump report");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_Command, &with_menu);
    }
    EXPECT_EQ(console.FindCommand("mem.dump"), nullptr);
    EXPECT_EQ(console.FindCommand("mem.dump.menu"), nullptr);
}
} // namespace
