// Directory watcher over inotify: additions, subfolders, renames, order of delivery, UTF-8 names and
// destruction while nothing changes.
#include "components/devtools/directorywatcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "libs/testsupport/basetestsupport.h"

namespace
{
class DirectoryWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Watcher = std::make_unique<CDirectoryWatcher>(m_Folder.Path().c_str());
        ASSERT_TRUE(m_Watcher->WaitUntilWatching());
        m_Connections.push_back(
            m_Watcher->ConnectFileAdded([this](const std::string& path) { m_Seen.push_back("added " + path); }));
        m_Connections.push_back(
            m_Watcher->ConnectFileRemoved([this](const std::string& path) { m_Seen.push_back("removed " + path); }));
        m_Connections.push_back(
            m_Watcher->ConnectFileModified([this](const std::string& path) { m_Seen.push_back("modified " + path); }));
        m_Connections.push_back(m_Watcher->ConnectFileRenamed(
            [this](const std::string& old_path, const std::string& new_path) {
                m_Seen.push_back("renamed " + old_path + " -> " + new_path);
            }));
    }

    // Updates until a delivered line equals `line` (bounded wait).
    bool WaitFor(const std::string& line)
    {
        for (int i = 0; i < 500; ++i)
        {
            m_Watcher->Update();
            for (const std::string& seen : m_Seen)
                if (seen == line)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    size_t CountOf(const std::string& prefix) const
    {
        size_t count = 0;
        for (const std::string& seen : m_Seen)
            count += seen.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    CBaseTestFolder m_Folder;
    std::unique_ptr<CDirectoryWatcher> m_Watcher;
    std::vector<std::string> m_Seen;
    std::vector<CSignalConnection> m_Connections;
};
} // namespace

TEST_F(DirectoryWatcherTest, NewFileArrivesAsAdded)
{
    m_Folder.Write("a.txt", "hello");
    EXPECT_TRUE(WaitFor("added a.txt"));
}

TEST_F(DirectoryWatcherTest, FileInSubfolderUsesForwardSlash)
{
    ASSERT_EQ(mkdir(m_Folder.Join("sub").c_str(), 0755), 0);
    // The new folder's watch is set up by the thread; a file written right away is still reported.
    m_Folder.Write("sub/b.txt", "x");
    EXPECT_TRUE(WaitFor("added sub/b.txt"));
    m_Folder.Write("sub/c.txt", "y");
    EXPECT_TRUE(WaitFor("added sub/c.txt"));
}

TEST_F(DirectoryWatcherTest, RenameIsOneEventWithOldAndNewPath)
{
    m_Folder.Write("x.txt", "x");
    ASSERT_TRUE(WaitFor("added x.txt"));
    ASSERT_EQ(std::rename(m_Folder.Join("x.txt").c_str(), m_Folder.Join("y.txt").c_str()), 0);
    EXPECT_TRUE(WaitFor("renamed x.txt -> y.txt"));
    EXPECT_EQ(CountOf("renamed"), 1u);
    EXPECT_EQ(CountOf("removed"), 0u);
}

TEST_F(DirectoryWatcherTest, FileRenamedInsideAMovedFolderKeepsTheFolderName)
{
    ASSERT_EQ(mkdir(m_Folder.Join("old").c_str(), 0755), 0);
    m_Folder.Write("old/f.txt", "x");
    ASSERT_TRUE(WaitFor("added old/f.txt"));
    ASSERT_EQ(std::rename(m_Folder.Join("old").c_str(), m_Folder.Join("new").c_str()), 0);
    // The folder rename is not a file event; later changes below it use the new folder name.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_Folder.Write("new/g.txt", "y");
    EXPECT_TRUE(WaitFor("added new/g.txt"));
}

TEST_F(DirectoryWatcherTest, EventsBeforeTheFirstUpdateArriveInOrder)
{
    m_Folder.Write("one.txt", "1");
    std::remove(m_Folder.Join("one.txt").c_str());
    ASSERT_TRUE(WaitFor("removed one.txt"));
    std::vector<std::string> order;
    for (const std::string& seen : m_Seen)
        if (seen == "added one.txt" || seen == "removed one.txt")
            order.push_back(seen);
    EXPECT_EQ(order, (std::vector<std::string>{"added one.txt", "removed one.txt"}));
}

TEST_F(DirectoryWatcherTest, NonAsciiNamesKeepTheirUtf8Bytes)
{
    const std::string name = "\xc3\xa9l\xc3\xa8ve-\xe9\xb9\xbf.txt"; // élève-鹿.txt
    m_Folder.Write(name, "x");
    EXPECT_TRUE(WaitFor("added " + name));
}

TEST_F(DirectoryWatcherTest, WriteToAnExistingFileIsModified)
{
    m_Folder.Write("m.txt", "1");
    ASSERT_TRUE(WaitFor("added m.txt"));
    FILE* file = std::fopen(m_Folder.Join("m.txt").c_str(), "a");
    ASSERT_NE(file, nullptr);
    std::fputs("more", file);
    std::fclose(file);
    EXPECT_TRUE(WaitFor("modified m.txt"));
}

TEST(DirectoryWatcher, DestroyingAnIdleWatcherReturns)
{
    CBaseTestFolder folder;
    // Without a wake-up the thread would wait for the next change forever and the join would hang.
    for (int i = 0; i < 3; ++i)
    {
        CDirectoryWatcher watcher(folder.Path().c_str());
        EXPECT_TRUE(watcher.WaitUntilWatching());
    }
}

TEST(DirectoryWatcher, MissingFolderDeliversNothing)
{
    CBaseTestFolder folder;
    CDirectoryWatcher watcher(folder.Join("missing").c_str());
    EXPECT_FALSE(watcher.WaitUntilWatching());
    int calls = 0;
    CSignalConnection connection = watcher.ConnectFileAdded([&](const std::string&) { ++calls; });
    watcher.Update();
    EXPECT_EQ(calls, 0);
}

TEST(DirectoryWatcher, DisconnectedSlotIsNotCalled)
{
    CBaseTestFolder folder;
    CSignalConnection late; // outlives the watcher
    CDirectoryWatcher watcher((folder.Path() + "/").c_str());
    ASSERT_TRUE(watcher.WaitUntilWatching());
    int calls = 0;
    CSignalConnection connection = watcher.ConnectFileAdded([&](const std::string&) { ++calls; });
    connection.Disconnect();
    late = watcher.ConnectFileRemoved([&](const std::string&) { ++calls; });
    folder.Write("z.txt", "z");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    watcher.Update();
    EXPECT_EQ(calls, 0);
}
