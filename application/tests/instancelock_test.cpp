// Lock files: exclusive between open descriptions, released on demand, and refused when they cannot be
// opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "application/instancelock.h"
#include "libs/corelibs/file/directory.h"

namespace
{
class CInstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vordale_lock_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_HadOld = old != nullptr;
        m_Old = old ? old : "";
        setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadOld)
            setenv("XDG_RUNTIME_DIR", m_Old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        DirectoryRemoveTree(m_Folder.c_str());
    }
    std::string m_Folder;
    std::string m_Old;
    bool m_HadOld = false;
};

TEST_F(CInstanceLockTest, SecondHolderIsBusyUntilTheFirstReleases)
{
    SInstanceLock first;
    SInstanceLock second;
    ASSERT_EQ(E_INSTANCE_LOCK_OK, InstanceLockAcquire(&first, "test.lock"));
    EXPECT_EQ(m_Folder + "/test.lock", first.m_Path);
    EXPECT_EQ(E_INSTANCE_LOCK_BUSY, InstanceLockAcquire(&second, "test.lock"));
    EXPECT_FALSE(InstanceLockIsHeld(&second));
    EXPECT_EQ(E_INSTANCE_LOCK_BUSY, InstanceLockAcquireWait(&second, "test.lock", 30));
    InstanceLockRelease(&first);
    EXPECT_FALSE(InstanceLockIsHeld(&first));
    EXPECT_EQ(E_INSTANCE_LOCK_OK, InstanceLockAcquire(&second, "test.lock"));
    EXPECT_EQ(E_INSTANCE_LOCK_OK, InstanceLockAcquire(&second, "test.lock")) << "taking a held lock again is fine";
    InstanceLockRelease(&second);
    InstanceLockRelease(&second);
}

TEST_F(CInstanceLockTest, FolderChoiceAndFailures)
{
    char folder[512];
    ASSERT_TRUE(InstanceLockGetFolder(folder, sizeof(folder)));
    EXPECT_EQ(m_Folder, folder);
    EXPECT_FALSE(InstanceLockGetFolder(folder, 4)) << "a folder that does not fit";

    setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    ASSERT_TRUE(InstanceLockGetFolder(folder, sizeof(folder)));
    EXPECT_EQ('/', folder[0]) << "a relative runtime folder is not used";

    setenv("XDG_RUNTIME_DIR", (m_Folder + "/missing").c_str(), 1);
    SInstanceLock lock;
    EXPECT_EQ(E_INSTANCE_LOCK_ERROR, InstanceLockAcquire(&lock, "test.lock"));

    setenv("XDG_RUNTIME_DIR", m_Folder.c_str(), 1);
    ASSERT_EQ(0, symlink("/tmp/elsewhere.lock", (m_Folder + "/planted.lock").c_str()));
    EXPECT_EQ(E_INSTANCE_LOCK_ERROR, InstanceLockAcquire(&lock, "planted.lock")) << "links are not followed";
}
} // namespace
