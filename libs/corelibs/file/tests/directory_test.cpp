// Folders: results, create and remove, listing, tree copy, tree removal and temporary names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/file/tests/platformtest.h"
#include "libs/testsupport/assertrecorder.h"

using vdtest::CTempFolder;
using vdtest::Exists;
using vdtest::IsSymlink;
using vdtest::ReadFile;
using vdtest::WriteFile;

namespace
{
// Lists a folder through the code under test: name to type.
std::map<std::string, u32> List(const std::string& folder)
{
    std::map<std::string, u32> entries;
    SDirectoryHandle* handle = nullptr;
    EXPECT_EQ(DirectoryOpen(folder.c_str(), &handle), E_DIRECTORY_RESULT_OK);
    if (!handle)
        return entries;
    while (const SDirectoryEntry* entry = DirectoryReadEntry(handle))
    {
        EXPECT_EQ(entry->m_NameLength, std::strlen(entry->m_Name));
        entries[entry->m_Name] = entry->m_Type;
    }
    EXPECT_EQ(DirectoryReadEntry(handle), nullptr) << "the end stays the end";
    EXPECT_EQ(DirectoryClose(handle), E_DIRECTORY_RESULT_OK);
    return entries;
}

// A small tree: files at two levels, an empty folder and a read-only file.
void MakeTree(const std::string& root)
{
    std::filesystem::create_directories(root + "/sub/deeper");
    std::filesystem::create_directories(root + "/empty");
    WriteFile(root + "/top.txt", "top");
    WriteFile(root + "/sub/mid.bin", std::string("m\0d", 3));
    WriteFile(root + "/sub/deeper/leaf", "leaf");
    WriteFile(root + "/sub/readonly", "ro");
    chmod((root + "/sub/readonly").c_str(), 0444);
}

// Every path below a folder, relative, with file contents ("<dir>" for folders, "-> target" for links).
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> result;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_symlink())
            result[relative] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            result[relative] = "<dir>";
        else
            result[relative] = ReadFile(entry.path().string());
    }
    return result;
}
} // namespace

// ---- Results ----

TEST(DirectoryResults, TextsAndMappings)
{
    struct SCase
    {
        int m_Errno;
        EDirectoryResult m_Result;
        const char* m_Text;
    } cases[] = {
        {EEXIST, E_DIRECTORY_RESULT_ALREADY_EXISTS, "The directory already existed"},
        {ENOENT, E_DIRECTORY_RESULT_PATH_NOT_FOUND, "Could not find the path to the directory"},
        {EACCES, E_DIRECTORY_RESULT_PERMISSION_DENIED, "Permission denied"},
        {ENOTEMPTY, E_DIRECTORY_RESULT_NOT_EMPTY, "Pathname contains entries other than . and .."},
        {ENOTDIR, E_DIRECTORY_RESULT_NOT_A_DIRECTORY, "Name is not a directory"},
        {ELOOP, E_DIRECTORY_RESULT_SYMLINK_LOOP,
         "A loop exists in symbolic links encountered during resolution of the path argument"},
        {ENAMETOOLONG, E_DIRECTORY_RESULT_NAME_TOO_LONG,
         "The length of a component of a pathname is longer than {NAME_MAX}"},
        {EMFILE, E_DIRECTORY_RESULT_PROCESS_FILE_LIMIT,
         "The per-process limit on the number of open file descriptors has been reached"},
        {EIO, E_DIRECTORY_RESULT_IO_ERROR, "An I/O error occured."},
        {0, E_DIRECTORY_RESULT_UNKNOWN_ERROR, "Unknown error"},
        {EHOSTUNREACH, E_DIRECTORY_RESULT_UNKNOWN_ERROR, "Unknown error"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Errno);
        EXPECT_EQ(DirectoryResultFromSystemError(c.m_Errno), c.m_Result);
        EXPECT_STREQ(DirectoryGetResultString(c.m_Result), c.m_Text);
    }
    EXPECT_STREQ(DirectoryGetResultString(E_DIRECTORY_RESULT_OK), "No error");
    EXPECT_STREQ(DirectoryGetResultString(18), "");
    EXPECT_STREQ(DirectoryGetResultString(u32(-1)), "");

    struct SFileCase
    {
        u32 m_File;
        EDirectoryResult m_Directory;
    } file_cases[] = {
        {E_FILE_OK, E_DIRECTORY_RESULT_OK},
        {E_FILE_NOT_FOUND, E_DIRECTORY_RESULT_PATH_NOT_FOUND},
        {E_FILE_PERMISSION_DENIED, E_DIRECTORY_RESULT_PERMISSION_DENIED},
        {E_FILE_EXISTS, E_DIRECTORY_RESULT_ALREADY_EXISTS},
        {E_FILE_READ_ONLY, E_DIRECTORY_RESULT_READ_ONLY},
        {E_FILE_INCOMPLETE, E_DIRECTORY_RESULT_UNKNOWN_ERROR},
        {99, E_DIRECTORY_RESULT_UNKNOWN_ERROR},
    };
    for (const SFileCase& c : file_cases)
        EXPECT_EQ(DirectoryResultFromFileResult(c.m_File), c.m_Directory) << c.m_File;
}

// ---- Single folders ----

TEST(DirectoryCreate, CreateAndRemoveOneLevel)
{
    CTempFolder temp;
    WriteFile(temp / "file", "x");
    std::filesystem::create_directories(temp / "full/inner");
    struct SCase
    {
        std::string m_Path;
        bool m_Create;
        EDirectoryResult m_Result;
        const char* m_pWhy;
    } cases[] = {
        {temp / "new", true, E_DIRECTORY_RESULT_OK, "a new folder"},
        {temp / "new", true, E_DIRECTORY_RESULT_ALREADY_EXISTS, "the same folder again"},
        {temp / "a/b", true, E_DIRECTORY_RESULT_PATH_NOT_FOUND, "the parent must exist"},
        {temp / "file/x", true, E_DIRECTORY_RESULT_NOT_A_DIRECTORY, "a file as parent"},
        {temp / "full", false, E_DIRECTORY_RESULT_NOT_EMPTY, "only empty folders are removed"},
        {temp / "new", false, E_DIRECTORY_RESULT_OK, "an empty folder"},
        {temp / "new", false, E_DIRECTORY_RESULT_PATH_NOT_FOUND, "already removed"},
        {temp / "file", false, E_DIRECTORY_RESULT_NOT_A_DIRECTORY, "a file is not removed as a folder"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Create ? DirectoryCreate(c.m_Path.c_str()) : DirectoryRemove(c.m_Path.c_str()), c.m_Result);
    }
    EXPECT_TRUE(Exists(temp / "full/inner"));
    EXPECT_TRUE(Exists(temp / "file"));
}

// ---- Listing ----

TEST(DirectoryListing, NamesAndTypesOfEveryKind)
{
    CTempFolder temp;
    WriteFile(temp / "file.txt", "x");
    std::filesystem::create_directory(temp / "folder");
    std::filesystem::create_symlink(temp / "file.txt", temp / "link-to-file");
    std::filesystem::create_directory_symlink(temp / "folder", temp / "link-to-folder");
    std::filesystem::create_symlink(temp / "nowhere", temp / "dangling");
    ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0600), 0);
    const std::map<std::string, u32> expected = {
        {"file.txt", E_DIRECTORY_ENTRY_FILE},       {"folder", E_DIRECTORY_ENTRY_FOLDER},
        {"link-to-file", E_DIRECTORY_ENTRY_FILE},   {"link-to-folder", E_DIRECTORY_ENTRY_FOLDER},
        {"dangling", E_DIRECTORY_ENTRY_DEVICE},     {"pipe", E_DIRECTORY_ENTRY_DEVICE},
    };
    EXPECT_EQ(List(temp.Path()), expected);
    EXPECT_TRUE(List(temp / "folder").empty()) << "an empty folder lists nothing, not . or ..";
}

TEST(DirectoryListing, FailuresAndLongPaths)
{
    CTempFolder temp;
    WriteFile(temp / "file", "x");
    struct SCase
    {
        std::string m_Path;
        EDirectoryResult m_Result;
        const char* m_pWhy;
    } cases[] = {
        {temp / "missing", E_DIRECTORY_RESULT_PATH_NOT_FOUND, "missing folder"},
        {temp / "file", E_DIRECTORY_RESULT_NOT_A_DIRECTORY, "a file"},
        {"", E_DIRECTORY_RESULT_PATH_NOT_FOUND, "empty path"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SDirectoryHandle* handle = reinterpret_cast<SDirectoryHandle*>(0x1);
        EXPECT_EQ(DirectoryOpen(c.m_Path.c_str(), &handle), c.m_Result);
        EXPECT_EQ(handle, nullptr);
    }
    EXPECT_EQ(DirectoryClose(nullptr), E_DIRECTORY_RESULT_BAD_HANDLE);
    EXPECT_EQ(DirectoryReadEntry(nullptr), nullptr);

    // Folders far below the old 260-character limit are listed like any other.
    std::string deep = temp.Path();
    while (deep.size() < 400)
        deep += "/" + std::string(40, 'd');
    std::filesystem::create_directories(deep);
    WriteFile(deep + "/inside", "x");
    EXPECT_EQ(List(deep), (std::map<std::string, u32>{{"inside", E_DIRECTORY_ENTRY_FILE}}));
}

// ---- Tree copy ----

TEST(DirectoryCopy, CopiesAWholeTree)
{
    CTempFolder temp;
    MakeTree(temp / "src");
    EXPECT_EQ(DirectoryCopy((temp / "src").c_str(), (temp / "dst").c_str()), E_DIRECTORY_RESULT_OK);
    EXPECT_EQ(Snapshot(temp / "dst"), Snapshot(temp / "src"));
    EXPECT_EQ(DirectoryCopyEx((temp / "src").c_str(), (temp / "dst").c_str(), E_FILE_COPY_REPLACE_EXISTING),
              E_DIRECTORY_RESULT_OK)
        << "an existing destination folder is accepted";
    EXPECT_EQ(Snapshot(temp / "dst"), Snapshot(temp / "src"));
}

TEST(DirectoryCopy, RefusalsAndExistingFiles)
{
    CTempFolder temp;
    WriteFile(temp / "file", "x");
    EXPECT_EQ(DirectoryCopy((temp / "file").c_str(), (temp / "out").c_str()), E_DIRECTORY_RESULT_PATH_NOT_FOUND);
    EXPECT_FALSE(Exists(temp / "out")) << "a source that is not a folder creates nothing";
    EXPECT_EQ(DirectoryCopy((temp / "missing").c_str(), (temp / "out").c_str()), E_DIRECTORY_RESULT_PATH_NOT_FOUND);
    EXPECT_FALSE(Exists(temp / "out"));

    std::filesystem::create_directories(temp / "src");
    WriteFile(temp / "src/same", "new");
    std::filesystem::create_directories(temp / "dst");
    WriteFile(temp / "dst/same", "old");
    EXPECT_EQ(DirectoryCopy((temp / "src").c_str(), (temp / "dst").c_str()), E_DIRECTORY_RESULT_ALREADY_EXISTS);
    EXPECT_EQ(ReadFile(temp / "dst/same"), "old");
    EXPECT_EQ(DirectoryCopyEx((temp / "src").c_str(), (temp / "dst").c_str(), E_FILE_COPY_REPLACE_EXISTING),
              E_DIRECTORY_RESULT_OK);
    EXPECT_EQ(ReadFile(temp / "dst/same"), "new");
}

TEST(DirectoryCopy, NeverFollowsLinksOutOfEitherTree)
{
    CTempFolder temp;
    std::filesystem::create_directories(temp / "outside");
    WriteFile(temp / "outside/secret", "outside data");
    std::filesystem::create_directories(temp / "src/sub");
    WriteFile(temp / "src/sub/file", "inside");
    WriteFile(temp / "src/plain", "plain");
    std::filesystem::create_directory_symlink(temp / "outside", temp / "src/link-out");
    std::filesystem::create_symlink("plain", temp / "src/relative-link");
    const auto outside_before = Snapshot(temp / "outside");

    // Links in the source are copied as links.
    ASSERT_EQ(DirectoryCopy((temp / "src").c_str(), (temp / "copy").c_str()), E_DIRECTORY_RESULT_OK);
    EXPECT_TRUE(IsSymlink(temp / "copy/link-out"));
    EXPECT_EQ(std::filesystem::read_symlink(temp / "copy/link-out"), temp / "outside");
    EXPECT_TRUE(IsSymlink(temp / "copy/relative-link"));
    EXPECT_EQ(ReadFile(temp / "copy/relative-link"), "plain");

    // Links already standing in the destination are never written through.
    std::filesystem::create_directories(temp / "dst");
    std::filesystem::create_directory_symlink(temp / "outside", temp / "dst/sub");
    std::filesystem::create_symlink(temp / "outside/secret", temp / "dst/plain");
    for (u32 flags : {0u, E_FILE_COPY_REPLACE_EXISTING})
    {
        SCOPED_TRACE(flags);
        EXPECT_NE(DirectoryCopyEx((temp / "src").c_str(), (temp / "dst").c_str(), flags), E_DIRECTORY_RESULT_OK);
        EXPECT_EQ(Snapshot(temp / "outside"), outside_before);
    }
    std::filesystem::remove(temp / "dst/sub");
    EXPECT_EQ(DirectoryCopyEx((temp / "src").c_str(), (temp / "dst").c_str(), E_FILE_COPY_REPLACE_EXISTING),
              E_DIRECTORY_RESULT_OK);
    EXPECT_FALSE(IsSymlink(temp / "dst/plain")) << "the replaced link became a copy of the file";
    EXPECT_EQ(ReadFile(temp / "dst/plain"), "plain");
    EXPECT_EQ(Snapshot(temp / "outside"), outside_before);
}

TEST(DirectoryCopy, IntoItsOwnSubfolderCopiesOnce)
{
    CTempFolder temp;
    std::filesystem::create_directories(temp / "tree/b");
    WriteFile(temp / "tree/a", "a");
    EXPECT_EQ(DirectoryCopy((temp / "tree").c_str(), (temp / "tree/b/copy").c_str()), E_DIRECTORY_RESULT_OK);
    EXPECT_EQ(ReadFile(temp / "tree/b/copy/a"), "a");
    EXPECT_TRUE(std::filesystem::is_directory(temp / "tree/b/copy/b"));
    EXPECT_FALSE(Exists(temp / "tree/b/copy/b/copy")) << "the destination is not copied into itself";
}

// ---- Tree removal ----

TEST(DirectoryRemoveTree, RemovesEverythingAndLeavesTheRootClean)
{
    CTempFolder temp;
    MakeTree(temp / "tree");
    std::filesystem::create_directories(temp / "root");
    WriteFile(temp / "root/unrelated", "stays");
    EXPECT_EQ(DirectoryRemoveTreeEx((temp / "tree").c_str(), (temp / "root").c_str()), E_DIRECTORY_RESULT_OK);
    EXPECT_FALSE(Exists(temp / "tree"));
    EXPECT_EQ(vdtest::CountEntries(temp / "root"), 1u) << "moved entries are deleted in the root";
    EXPECT_EQ(ReadFile(temp / "root/unrelated"), "stays");
}

TEST(DirectoryRemoveTree, NeverFollowsLinksOutOfTheTree)
{
    CTempFolder temp;
    std::filesystem::create_directories(temp / "outside/nested");
    WriteFile(temp / "outside/nested/keep", "keep");
    WriteFile(temp / "outside/file", "file");
    std::filesystem::create_directories(temp / "tree/sub");
    std::filesystem::create_directory_symlink(temp / "outside", temp / "tree/link-to-folder");
    std::filesystem::create_symlink(temp / "outside/file", temp / "tree/sub/link-to-file");
    std::filesystem::create_symlink(temp / "nowhere", temp / "tree/dangling");
    std::filesystem::create_directories(temp / "root");
    const auto outside_before = Snapshot(temp / "outside");

    EXPECT_EQ(DirectoryRemoveTreeEx((temp / "tree").c_str(), (temp / "root").c_str()), E_DIRECTORY_RESULT_OK);
    EXPECT_FALSE(Exists(temp / "tree"));
    EXPECT_EQ(Snapshot(temp / "outside"), outside_before);
    EXPECT_EQ(vdtest::CountEntries(temp / "root"), 0u);

    // A path that is itself a link to a folder is not a folder to remove.
    std::filesystem::create_directory_symlink(temp / "outside", temp / "tree-link");
    EXPECT_EQ(DirectoryRemoveTreeEx((temp / "tree-link").c_str(), (temp / "root").c_str()),
              E_DIRECTORY_RESULT_NOT_A_DIRECTORY);
    EXPECT_TRUE(IsSymlink(temp / "tree-link"));
    EXPECT_EQ(Snapshot(temp / "outside"), outside_before);
}

TEST(DirectoryRemoveTree, RefusalsTouchNothing)
{
    CTempFolder temp;
    MakeTree(temp / "tree");
    WriteFile(temp / "file", "x");
    const auto before = Snapshot(temp.Path());
    struct SCase
    {
        std::string m_Path;
        std::string m_Root;
        EDirectoryResult m_Result;
        const char* m_pWhy;
    } cases[] = {
        {temp / "tree", temp / "no-root", E_DIRECTORY_RESULT_PATH_NOT_FOUND, "the root must exist"},
        {temp / "tree", temp / "file", E_DIRECTORY_RESULT_PATH_NOT_FOUND, "the root must be a folder"},
        {temp / "file", temp.Path(), E_DIRECTORY_RESULT_NOT_A_DIRECTORY, "a file is not a tree"},
        {temp / "missing", temp.Path(), E_DIRECTORY_RESULT_NOT_A_DIRECTORY, "a missing tree"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(DirectoryRemoveTreeEx(c.m_Path.c_str(), c.m_Root.c_str()), c.m_Result);
        EXPECT_EQ(Snapshot(temp.Path()), before);
    }
}

TEST(DirectoryRemoveTree, DefaultRootIsAPrivateFolderInTheTemporaryFolder)
{
    CTempFolder temp;
    std::filesystem::create_directories(temp / "tmp");
    vdtest::CScopedEnvironment tmpdir("TMPDIR", temp / "tmp");
    MakeTree(temp / "tree");
    EXPECT_EQ(DirectoryRemoveTree((temp / "tree").c_str()), E_DIRECTORY_RESULT_OK);
    EXPECT_FALSE(Exists(temp / "tree"));
    EXPECT_EQ(vdtest::CountEntries(temp / "tmp"), 0u) << "the private root is removed again";
    EXPECT_EQ(DirectoryRemoveTree((temp / "tree").c_str()), E_DIRECTORY_RESULT_NOT_A_DIRECTORY);

    vdtest::CScopedEnvironment unusable("TMPDIR", temp / "no-such-folder");
    MakeTree(temp / "tree2");
    EXPECT_EQ(DirectoryRemoveTree((temp / "tree2").c_str()), E_DIRECTORY_RESULT_PATH_NOT_FOUND);
    EXPECT_TRUE(Exists(temp / "tree2/sub/deeper/leaf")) << "nothing is touched without a root";
}

TEST(DirectoryRemoveTree, RootOnAnotherFileSystemDeletesInPlace)
{
    CTempFolder temp;
    if (!vdtest::SharedMemoryOnAnotherFileSystem(temp.Path()))
        GTEST_SKIP() << "needs /dev/shm on another file system";
    MakeTree(temp / "tree");
    EXPECT_EQ(DirectoryRemoveTreeEx((temp / "tree").c_str(), "/dev/shm"), E_DIRECTORY_RESULT_OK);
    EXPECT_FALSE(Exists(temp / "tree"));
}

// ---- Temporary names ----

TEST(DirectoryTempName, TenCharactersFromAToYAndDigits)
{
    std::set<char> seen;
    std::set<std::string> names;
    for (int i = 0; i < 2000; ++i)
    {
        char buffer[64];
        const int length = DirectoryMakeTempName(buffer, sizeof(buffer), "rmtree_file", "/root/dir");
        const std::string name = buffer;
        ASSERT_EQ(length, int(name.size()));
        ASSERT_EQ(name.rfind("/root/dir/rmtree_file_", 0), 0u) << name;
        const std::string tail = name.substr(std::strlen("/root/dir/rmtree_file_"));
        ASSERT_EQ(tail.size(), 10u) << name;
        for (char ch : tail)
        {
            ASSERT_TRUE((ch >= 'a' && ch <= 'y') || (ch >= '0' && ch <= '9')) << name;
            seen.insert(ch);
        }
        names.insert(name);
    }
    EXPECT_EQ(seen.count('z'), 0u);
    EXPECT_EQ(seen.size(), 35u) << "every letter a to y and every digit turns up";
    EXPECT_GT(names.size(), 1900u) << "names rarely repeat";
}

TEST(DirectoryTempName, SmallBuffersAndBadRoots)
{
    char buffer[16];
    const int needed = DirectoryMakeTempName(buffer, sizeof(buffer), "prefix", "/some/root");
    EXPECT_EQ(needed, int(std::strlen("/some/root/prefix_") + 10));
    EXPECT_STREQ(buffer, "") << "a name that does not fit leaves the buffer empty";
    char exact[29];
    EXPECT_EQ(DirectoryMakeTempName(exact, sizeof(exact), "prefix", "/some/root"), 28);
    EXPECT_EQ(std::strlen(exact), 28u) << "a buffer of length plus terminator is enough";
    {
        CAssertRecorder recorder;
        EXPECT_EQ(DirectoryMakeTempName(buffer, sizeof(buffer), "p", ""), -1);
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(DirectoryMakeTempName(buffer, sizeof(buffer), "p", nullptr), -1);
#if VD_ASSERTS_ENABLED
        ASSERT_EQ(recorder.Count(), 2u);
        EXPECT_TRUE(recorder.Saw("root_dir != nullptr && root_dir[0] != '\\0'"));
        EXPECT_EQ(recorder.Asserts()[0].m_Message, "Invalid root directory supplied: ");
#endif
    }
}

TEST(DirectoryTempName, GeneratorSequence)
{
    // Outputs of the 32-bit permuted congruential generator (output from the state before it
    // advances), worked out by hand from its definition.
    struct SCase
    {
        u32 m_Seed;
        u32 m_Outputs[3];
    } cases[] = {
        {0u, {0x00000000u, 0x07bb2fe2u, 0x22b6b6bcu}},
        {42u, {0x9655f3b1u, 0x48f432ffu, 0x465e7708u}},
        {0xDEADBEEFu, {0xf635a409u, 0x67299972u, 0x3779382au}},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Seed);
        u32 state = c.m_Seed;
        for (u32 expected : c.m_Outputs)
            EXPECT_EQ(DirectoryRandomNext(&state), expected);
    }
}
