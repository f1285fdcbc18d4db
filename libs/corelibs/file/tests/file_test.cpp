// File results, handles, whole-file load and save, copy, move, delete and the owning file object.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "libs/corelibs/file/file.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/file/tests/platformtest.h"
#include "libs/testsupport/assertrecorder.h"

using vdtest::CTempFolder;
using vdtest::SCountingAllocator;
using vdtest::ReadFile;
using vdtest::WriteFile;

namespace
{
// While alive, every descriptor below a lowered soft limit is taken, so the next open fails with
// EMFILE whoever runs the test (root included).
class CNoFreeDescriptors
{
public:
    CNoFreeDescriptors()
    {
        getrlimit(RLIMIT_NOFILE, &m_Saved);
        rlimit lowered = m_Saved;
        lowered.rlim_cur = 64;
        setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_Taken.push_back(fd);
    }
    ~CNoFreeDescriptors()
    {
        for (int fd : m_Taken)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &m_Saved);
    }

private:
    rlimit m_Saved;
    std::vector<int> m_Taken;
};

u64 PositionOf(SFile* file)
{
    u64 position = ~0ull;
    EXPECT_EQ(FileTell(file, &position), E_FILE_OK);
    return position;
}
} // namespace

// ---- Results ----

TEST(FileResults, TextsAndSystemErrors)
{
    struct SCase
    {
        int m_Errno;
        EFileResult m_Result;
        const char* m_Text;
    } cases[] = {
        {0, E_FILE_OK, "No error"},
        {EACCES, E_FILE_PERMISSION_DENIED, "Permission denied"},
        {EPERM, E_FILE_NOT_PERMITTED, "Operation not permitted"},
        {ENOENT, E_FILE_NOT_FOUND, "No such file or directory"},
        {EEXIST, E_FILE_EXISTS, "File exists"},
        {ENOTEMPTY, E_FILE_EXISTS, "File exists"},
        {EISDIR, E_FILE_IS_A_DIRECTORY, "Is a directory"},
        {ENOTDIR, E_FILE_NOT_A_DIRECTORY, "Not a directory"},
        {EXDEV, E_FILE_NOT_SAME_DEVICE, "File was not on the same device"},
        {ENOSPC, E_FILE_NO_SPACE, "No space left on device"},
        {EMFILE, E_FILE_TOO_MANY_OPEN, "Too many open files"},
        {ENFILE, E_FILE_TABLE_OVERFLOW, "File table overflow"},
        {EROFS, E_FILE_READ_ONLY, "Read-only file system"},
        {ESPIPE, E_FILE_ILLEGAL_SEEK, "Illegal seek"},
        {EBADF, E_FILE_BAD_FILE_NUMBER, "Bad file number"},
        {ENAMETOOLONG, E_FILE_INVALID_ARGUMENT, "Invalid argument"},
        {EHOSTUNREACH, E_FILE_UNKNOWN_ERROR, "Unknown error"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Errno);
        EXPECT_EQ(FileResultFromSystemError(c.m_Errno), c.m_Result);
        EXPECT_STREQ(FileGetResultString(c.m_Result), c.m_Text);
    }
    errno = EACCES;
    EXPECT_EQ(FileGetLastError(), E_FILE_PERMISSION_DENIED);
    EXPECT_STREQ(FileGetResultString(E_FILE_INCOMPLETE),
                 "Operation couldn't read or write the complete buffer requested.");
    EXPECT_STREQ(FileGetResultString(25), "");
    EXPECT_STREQ(FileGetResultString(u32(-1)), "");
}

TEST(FileResults, FromPathResults)
{
    struct SCase
    {
        u32 m_Path;
        EFileResult m_File;
    } cases[] = {
        {E_PATH_RESULT_OK, E_FILE_OK},
        {E_PATH_RESULT_PATH_NOT_FOUND, E_FILE_NOT_FOUND},
        {E_PATH_RESULT_PATH_TO_LONG, E_FILE_INVALID_ARGUMENT},
        {E_PATH_RESULT_PERMISSION_DENIED, E_FILE_NOT_PERMITTED},
        {E_PATH_RESULT_INVALID_ARGUMENT, E_FILE_INVALID_ARGUMENT},
        {E_PATH_RESULT_UNKNOWN_ERROR, E_FILE_UNKNOWN_ERROR},
        {E_PATH_RESULT_PLATFORM_UNSUPPORTED, E_FILE_UNKNOWN_ERROR},
        {99, E_FILE_UNKNOWN_ERROR},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(FileResultFromPathResult(c.m_Path), c.m_File) << c.m_Path;
}

// ---- Opening and raw handles ----

TEST(FileOpen, ModesCreateTruncateKeepAndPosition)
{
    CTempFolder temp;
    struct SCase
    {
        u32 m_Mode;
        bool m_Existing;
        EFileResult m_Result;
        const char* m_ContentAfter; // null: the file must not exist
        u64 m_Position;
        const char* m_pWhy;
    } cases[] = {
        {0, true, E_FILE_OK, "hello", 0, "read keeps the file"},
        {0, false, E_FILE_NOT_FOUND, nullptr, 0, "read needs the file"},
        {4, false, E_FILE_NOT_FOUND, nullptr, 0, "4 is read too"},
        {1, true, E_FILE_OK, "", 0, "write truncates"},
        {5, false, E_FILE_OK, "", 0, "5 is write too and creates"},
        {2, true, E_FILE_OK, "", 0, "read-write truncates"},
        {3, true, E_FILE_OK, "hello", 5, "append positions at the end"},
        {7, false, E_FILE_OK, "", 0, "7 is append and creates"},
        {8, true, E_FILE_OK, "hello", 0, "update keeps the file at its start"},
        {9, false, E_FILE_NOT_FOUND, nullptr, 0, "update needs the file"},
        {10, true, E_FILE_INVALID_ARGUMENT, "hello", 0, "modes above 9 are refused before anything is opened"},
    };
    int index = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string path = temp / ("f" + std::to_string(index++));
        if (c.m_Existing)
            WriteFile(path, "hello");
        SFile* file = reinterpret_cast<SFile*>(0x1234);
        EXPECT_EQ(FileOpen(path.c_str(), c.m_Mode, &file), c.m_Result);
        if (c.m_Result == E_FILE_OK)
        {
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(PositionOf(file), c.m_Position);
            EXPECT_EQ(FileClose(file), E_FILE_OK);
        }
        else
        {
            EXPECT_EQ(file, nullptr) << "the handle is null after a failed open";
        }
        EXPECT_EQ(vdtest::Exists(path), c.m_ContentAfter != nullptr);
        if (c.m_ContentAfter)
        {
            EXPECT_EQ(ReadFile(path), c.m_ContentAfter);
        }
    }
}

TEST(FileOpen, RefusesFoldersAndMissingParents)
{
    CTempFolder temp;
    SFile* file = nullptr;
    EXPECT_EQ(FileOpen(temp.Path().c_str(), 0, &file), E_FILE_IS_A_DIRECTORY);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(FileOpen(temp.Path().c_str(), 1, &file), E_FILE_IS_A_DIRECTORY);
    EXPECT_EQ(FileOpen((temp / "no/such/file").c_str(), 1, &file), E_FILE_NOT_FOUND);
    EXPECT_EQ(FileOpen("", 0, &file), E_FILE_NOT_FOUND);
}

TEST(FileOpen, RelativePathsAndBackslashesReachTheSameFile)
{
    CTempFolder temp;
    std::filesystem::create_directories(temp / "data/sub");
    WriteFile(temp / "data/sub/x.bin", "payload");
    vdtest::CScopedCurrentFolder cd(temp / "data");
    for (const char* path : {"sub/x.bin", "sub\\x.bin", "./sub//x.bin", "../data/sub/x.bin"})
    {
        SCOPED_TRACE(path);
        SFile* file = nullptr;
        ASSERT_EQ(FileOpen(path, 0, &file), E_FILE_OK);
        char buffer[7];
        EXPECT_EQ(FileReadAll(file, buffer, sizeof(buffer)), E_FILE_OK);
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), "payload");
        FileClose(file);
    }
}

TEST(FileHandle, ReadWriteSeekTellAndSize)
{
    CTempFolder temp;
    const std::string path = temp / "rw";
    SFile* file = nullptr;
    ASSERT_EQ(FileOpen(path.c_str(), E_FILE_MODE_READ_WRITE, &file), E_FILE_OK);
    u64 written = 0;
    EXPECT_EQ(FileWrite(file, "0123456789", 10, &written), E_FILE_OK);
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(FileWrite(file, "", 0, nullptr), E_FILE_OK) << "the count may be null";
    u64 size = 0;
    EXPECT_EQ(FileGetSize(file, &size), E_FILE_OK);
    EXPECT_EQ(size, 10u);

    struct SCase
    {
        i64 m_Offset;
        u32 m_Whence;
        u64 m_Position;
        const char* m_pWhy;
    } seeks[] = {
        {3, E_FILESEEK_SET, 3, "from the start"},
        {2, E_FILESEEK_CUR, 5, "from the current position"},
        {-4, E_FILESEEK_END, 6, "back from the end"},
        {20, E_FILESEEK_SET, 20, "beyond the end is allowed"},
    };
    for (const SCase& c : seeks)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(FileSeek(file, c.m_Offset, c.m_Whence), E_FILE_OK);
        EXPECT_EQ(PositionOf(file), c.m_Position);
    }
    EXPECT_EQ(FileSeek(file, -1, E_FILESEEK_SET), E_FILE_INVALID_ARGUMENT) << "a negative position";

    ASSERT_EQ(FileSeek(file, 6, E_FILESEEK_SET), E_FILE_OK);
    char buffer[16] = {};
    u64 read = 0;
    EXPECT_EQ(FileRead(file, buffer, sizeof(buffer), &read), E_FILE_OK);
    EXPECT_EQ(read, 4u) << "a plain read stops at the end";
    EXPECT_EQ(std::string(buffer, read), "6789");
    EXPECT_EQ(FileRead(file, buffer, sizeof(buffer), &read), E_FILE_OK);
    EXPECT_EQ(read, 0u);

    ASSERT_EQ(FileSeek(file, 8, E_FILESEEK_SET), E_FILE_OK);
    EXPECT_EQ(FileReadAll(file, buffer, 4), E_FILE_INCOMPLETE) << "an exact read past the end";
    ASSERT_EQ(FileSeek(file, 0, E_FILESEEK_SET), E_FILE_OK);
    EXPECT_EQ(FileReadAll(file, buffer, 10), E_FILE_OK);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(FileFlush(file), E_FILE_OK);
    EXPECT_EQ(FileClose(file), E_FILE_OK);
}

TEST(FileHandle, AppendModeWritesAtTheEnd)
{
    CTempFolder temp;
    const std::string path = temp / "log";
    WriteFile(path, "one\n");
    SFile* file = nullptr;
    ASSERT_EQ(FileOpen(path.c_str(), E_FILE_MODE_APPEND, &file), E_FILE_OK);
    EXPECT_EQ(FileWriteAll(file, "two\n", 4), E_FILE_OK);
    FileClose(file);
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
}

TEST(FileHandle, WrongAccessIsReported)
{
    CTempFolder temp;
    const std::string path = temp / "ro";
    WriteFile(path, "abc");
    SFile* file = nullptr;
    ASSERT_EQ(FileOpen(path.c_str(), E_FILE_MODE_READ, &file), E_FILE_OK);
    u64 written = 77;
    EXPECT_EQ(FileWrite(file, "x", 1, &written), E_FILE_BAD_FILE_NUMBER);
    EXPECT_EQ(written, 77u) << "out-values are written only on success";
    FileClose(file);
    EXPECT_EQ(ReadFile(path), "abc");
}

TEST(FileHandle, CallerErrorsAssertAndFail)
{
    CAssertRecorder recorder;
    char buffer[4];
    SFile* file = nullptr;
    struct SCase
    {
        EFileResult m_Result;
        EFileResult m_Expected;
        const char* m_Assert;
    } cases[] = {
        {FileClose(nullptr), E_FILE_INVALID_HANDLE, "file != 0"},
        {FileRead(nullptr, buffer, 4, nullptr), E_FILE_INVALID_HANDLE, "file != 0"},
        {FileWrite(nullptr, buffer, 4, nullptr), E_FILE_INVALID_HANDLE, "file != 0"},
        {FileSeek(nullptr, 0, 0), E_FILE_INVALID_HANDLE, "file != 0"},
        {FileOpen(nullptr, 0, &file), E_FILE_INVALID_ARGUMENT, "path != 0"},
        {FileDelete(nullptr), E_FILE_INVALID_ARGUMENT, "path != 0"},
        {FilePrintf(nullptr, nullptr, "%d", 1), E_FILE_INVALID_HANDLE, "file != 0"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Assert);
        EXPECT_EQ(c.m_Result, c.m_Expected);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw(c.m_Assert));
#endif
    }

    CTempFolder temp;
    const std::string path = temp / "f";
    ASSERT_EQ(FileOpen(path.c_str(), E_FILE_MODE_READ_WRITE, &file), E_FILE_OK);
    recorder.Clear();
    EXPECT_EQ(FileRead(file, nullptr, 4, nullptr), E_FILE_INVALID_ARGUMENT);
    EXPECT_EQ(FileRead(file, nullptr, 0, nullptr), E_FILE_OK) << "a null buffer is fine for no bytes";
    EXPECT_EQ(FileWrite(file, nullptr, 4, nullptr), E_FILE_INVALID_ARGUMENT);
    EXPECT_EQ(FileSeek(file, 0, 3), E_FILE_INVALID_ARGUMENT);
    FileClose(file);
    const std::string too_long(ULV_MAX_PATH_LENGTH, 'a');
    EXPECT_EQ(FileOpen(too_long.c_str(), 0, &file), E_FILE_INVALID_ARGUMENT);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("ptr != 0 || len == 0"));
    EXPECT_TRUE(recorder.Saw("ptr != 0"));
    EXPECT_TRUE(recorder.Saw("whence == E_FILESEEK_SET || whence == E_FILESEEK_CUR || whence == E_FILESEEK_END"));
    EXPECT_TRUE(recorder.Saw("strlen(path) < ULV_MAX_PATH_LENGTH"));
    EXPECT_EQ(recorder.Count(), 4u);
#endif
}

// ---- Formatted write ----

TEST(FilePrintf, WritesTheWholeTextOnce)
{
    CTempFolder temp;
    struct SCase
    {
        u64 m_Length;
        const char* m_pWhy;
    } cases[] = {
        {0, "empty text"},
        {4095, "longest text that fits the stack buffer"},
        {4096, "first length that needs the heap"},
        {5000, "a long text"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string path = temp / ("p" + std::to_string(c.m_Length));
        std::string text(c.m_Length, 'x');
        for (u64 i = 0; i < c.m_Length; i += 7)
            text[i] = char('a' + i % 26);
        SFile* file = nullptr;
        ASSERT_EQ(FileOpen(path.c_str(), 1, &file), E_FILE_OK);
        u64 written = 12345;
        EXPECT_EQ(FilePrintf(file, &written, "%s", text.c_str()), E_FILE_OK);
        EXPECT_EQ(written, c.m_Length);
        FileClose(file);
        EXPECT_EQ(ReadFile(path), text);
    }
}

TEST(FilePrintf, FormatsArgumentsAndRefusesAnInvalidFormat)
{
    CTempFolder temp;
    const std::string path = temp / "fmt";
    SFile* file = FileOpenWrite(path.c_str());
    ASSERT_TRUE(FileIsOpen(file));
    EXPECT_EQ(FilePrintf(file, "%d-%s;", 42, "x"), E_FILE_OK);
    // A character the C locale cannot convert makes the formatter fail: nothing is written.
    u64 written = 99;
    EXPECT_EQ(FilePrintf(file, &written, "%lc", wint_t(0xD800)), E_FILE_INVALID_ARGUMENT);
    EXPECT_EQ(written, 99u);
    FileClose(file);
    EXPECT_EQ(ReadFile(path), "42-x;");
}

// ---- Whole files ----

TEST(FileLoad, WholeFilesWithAndWithoutTerminator)
{
    CTempFolder temp;
    const std::string binary("a\0b\0c", 5);
    WriteFile(temp / "empty", "");
    WriteFile(temp / "binary", binary);
    std::filesystem::create_directory(temp / "folder");
    struct SCase
    {
        std::string m_Path;
        bool m_Text;
        EFileResult m_Result;
        std::string m_Content;
        const char* m_pWhy;
    } cases[] = {
        {temp / "empty", true, E_FILE_OK, "", "an empty text file gives one zero byte"},
        {temp / "empty", false, E_FILE_OK, "", "an empty binary file"},
        {temp / "binary", false, E_FILE_OK, binary, "zero bytes inside the data"},
        {temp / "binary", true, E_FILE_OK, binary, "text variant of binary data"},
        {temp / "missing", false, E_FILE_NOT_FOUND, "", "missing file"},
        {temp / "folder", true, E_FILE_IS_A_DIRECTORY, "", "a folder"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SCountingAllocator counting;
        u64 size = 777;
        void* data = reinterpret_cast<void*>(0x1);
        EFileResult result;
        if (c.m_Text)
        {
            char* text = reinterpret_cast<char*>(0x1);
            result = FileLoadText(c.m_Path.c_str(), &counting.m_Base, &text, &size);
            data = text;
        }
        else
        {
            result = FileLoad(c.m_Path.c_str(), &counting.m_Base, &data, &size);
        }
        EXPECT_EQ(result, c.m_Result);
        if (result != E_FILE_OK)
        {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(counting.m_Live, 0);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, c.m_Content.size());
        EXPECT_EQ(std::string(static_cast<char*>(data), size), c.m_Content);
        EXPECT_EQ(counting.m_LastSize, c.m_Content.size() + (c.m_Text ? 1 : 0));
        if (c.m_Text)
        {
            EXPECT_EQ(static_cast<char*>(data)[size], '\0');
        }
        AllocatorFree(&counting.m_Base, data);
        EXPECT_EQ(counting.m_Live, 0);
    }
}

TEST(FileLoad, OtherNamesForTheSameLoad)
{
    CTempFolder temp;
    WriteFile(temp / "t", "text");
    SAllocator* allocator = AllocatorGetDefault();
    void* data = nullptr;
    u64 size = 0;
    ASSERT_EQ(FileReadAll((temp / "t").c_str(), true, allocator, &data, &size), E_FILE_OK);
    EXPECT_STREQ(static_cast<char*>(data), "text");
    AllocatorFree(allocator, data);
    ASSERT_EQ(FileReadAll((temp / "t").c_str(), allocator, &data, &size), E_FILE_OK);
    EXPECT_EQ(size, 4u);
    AllocatorFree(allocator, data);
    ASSERT_EQ(FileReadWhole((temp / "t").c_str(), allocator, &data, nullptr), E_FILE_OK);
    AllocatorFree(allocator, data);
    EXPECT_EQ(FileReadWhole((temp / "none").c_str(), allocator, &data, &size), E_FILE_NOT_FOUND);
    EXPECT_EQ(data, nullptr);
}

TEST(FileSave, CreatesOrTruncatesWithExactlyTheBytes)
{
    CTempFolder temp;
    const std::string path = temp / "saved";
    EXPECT_EQ(FileSave(path.c_str(), nullptr, 0), E_FILE_OK);
    EXPECT_TRUE(vdtest::Exists(path));
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(FileSaveText(path.c_str(), "longer content"), E_FILE_OK);
    EXPECT_EQ(FileSave(path.c_str(), "short", 5), E_FILE_OK);
    EXPECT_EQ(ReadFile(path), "short") << "an existing file is replaced";
    EXPECT_EQ(FileWriteAll(path.c_str(), "abc", 3), E_FILE_OK);
    EXPECT_EQ(ReadFile(path), "abc");
    EXPECT_EQ(FileSave((temp / "no/folder").c_str(), "x", 1), E_FILE_NOT_FOUND);
    EXPECT_EQ(FileSave(temp.Path().c_str(), "x", 1), E_FILE_IS_A_DIRECTORY);
}

TEST(FileSave, AFailureHalfWayLeavesThePreviousFileByteIdentical)
{
    // A file-size limit below the new data's size makes the kernel refuse the write half-way, as a full
    // disk would. The save once truncated the target first, so the old file was lost.
    CTempFolder temp;
    const std::string path = temp / "settings.bin";
    std::string old_bytes(8192, '\0');
    for (size_t i = 0; i < old_bytes.size(); ++i)
        old_bytes[i] = char(i * 7 + 3);
    WriteFile(path, old_bytes);
    const std::string new_bytes(64 * 1024, 'n');

    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    lowered.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
    const EFileResult result = FileSave(path.c_str(), new_bytes.data(), new_bytes.size());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, E_FILE_TOO_LARGE);
    EXPECT_EQ(ReadFile(path), old_bytes) << "the previous file is byte-identical";
    EXPECT_EQ(vdtest::CountEntries(temp.Path()), 1u) << "no temporary file is left behind";
    EXPECT_EQ(FileSave(path.c_str(), new_bytes.data(), new_bytes.size()), E_FILE_OK);
    EXPECT_EQ(ReadFile(path), new_bytes);
}

TEST(FileSave, WritersThatStopHalfWayReplaceNothing)
{
    CTempFolder temp;
    const std::string path = temp / "dump.txt";
    WriteFile(path, "previous dump");
    {
        CFileSaver saver(path.c_str());
        ASSERT_NE(saver.GetHandle(), nullptr);
        EXPECT_EQ(FilePrintf(saver.GetHandle(), nullptr, "%s", "half of a new "), E_FILE_OK);
        // Dropped without a commit, as a writer that returns early on an error does.
    }
    EXPECT_EQ(ReadFile(path), "previous dump");
    {
        CFileSaver saver(path.c_str());
        saver.Write("partial", 7);
        saver.Fail(E_FILE_IO_ERROR);
        saver.Write("more", 4);
        EXPECT_EQ(saver.Commit(), E_FILE_IO_ERROR);
    }
    EXPECT_EQ(ReadFile(path), "previous dump");
    EXPECT_EQ(vdtest::CountEntries(temp.Path()), 1u);
    {
        CFileSaver saver(path.c_str());
        FilePrintf(saver.GetHandle(), nullptr, "new %d", 2);
        EXPECT_EQ(saver.Commit(), E_FILE_OK);
        EXPECT_EQ(saver.Commit(), E_FILE_INVALID_HANDLE) << "a save is committed once";
    }
    EXPECT_EQ(ReadFile(path), "new 2");
}

TEST(FileSave, KeepsPermissionsAndNeverWritesThroughALink)
{
    CTempFolder temp;
    const std::string path = temp / "private.cfg";
    WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(FileSaveText(path.c_str(), "new"), E_FILE_OK);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the saved file keeps the old one's permission bits";

    std::filesystem::create_directory(temp / "outside");
    WriteFile(temp / "outside/victim", "precious");
    std::filesystem::create_symlink(temp / "outside/victim", temp / "link");
    EXPECT_EQ(FileSaveText((temp / "link").c_str(), "saved"), E_FILE_OK);
    EXPECT_FALSE(vdtest::IsSymlink(temp / "link")) << "the link itself is replaced";
    EXPECT_EQ(ReadFile(temp / "link"), "saved");
    EXPECT_EQ(ReadFile(temp / "outside/victim"), "precious");
}

TEST(FileSave, ExistsAndSizeByPath)
{
    CTempFolder temp;
    WriteFile(temp / "f", "12345");
    std::filesystem::create_directory(temp / "d");
    struct SCase
    {
        std::string m_Path;
        EFileResult m_Result;
        u64 m_Size;
        bool m_Exists;
    } cases[] = {
        {temp / "f", E_FILE_OK, 5, true},
        {temp / "d", E_FILE_OK, 0, false},
        {temp / "missing", E_FILE_NOT_FOUND, 0, false},
        {"", E_FILE_INVALID_ARGUMENT, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Path);
        u64 size = 99;
        EXPECT_EQ(FileGetSizeByPath(c.m_Path.c_str(), &size), c.m_Result);
        EXPECT_EQ(size, c.m_Size) << "the size is written in every case";
        EXPECT_EQ(FileExists(c.m_Path.c_str()), c.m_Exists);
    }
}

// ---- Copy, move, delete ----

TEST(FileCopy, ReplacesOnlyWhenAsked)
{
    CTempFolder temp;
    WriteFile(temp / "src", "new content");
    WriteFile(temp / "dst", "old");
    EXPECT_EQ(FileCopy((temp / "src").c_str(), (temp / "dst").c_str(), 0), E_FILE_EXISTS);
    EXPECT_EQ(ReadFile(temp / "dst"), "old");
    EXPECT_EQ(FileCopy((temp / "src").c_str(), (temp / "dst").c_str(), E_FILE_COPY_REPLACE_EXISTING), E_FILE_OK);
    EXPECT_EQ(ReadFile(temp / "dst"), "new content");
    EXPECT_EQ(FileCopy((temp / "src").c_str(), (temp / "fresh").c_str(), 0), E_FILE_OK);
    EXPECT_EQ(ReadFile(temp / "fresh"), "new content");
    EXPECT_EQ(vdtest::CountEntries(temp.Path()), 3u) << "no temporary file is left behind";
}

TEST(FileCopy, FailuresTouchNothing)
{
    CTempFolder temp;
    WriteFile(temp / "src", "data");
    std::filesystem::create_directory(temp / "folder");
    struct SCase
    {
        std::string m_Src;
        std::string m_Dst;
        u32 m_Flags;
        EFileResult m_Result;
        const char* m_pWhy;
    } cases[] = {
        {temp / "missing", temp / "a", 0, E_FILE_NOT_FOUND, "missing source"},
        {temp / "folder", temp / "b", 0, E_FILE_IS_A_DIRECTORY, "a folder is not copied as a file"},
        {temp / "src", temp / "no/c", 0, E_FILE_NOT_FOUND, "missing destination folder"},
        {temp / "src", temp / "folder", E_FILE_COPY_REPLACE_EXISTING, E_FILE_IS_A_DIRECTORY,
         "a folder is never replaced by a file"},
        {"/dev/zero", temp / "d", 0, E_FILE_INVALID_ARGUMENT, "a device has no end to copy"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(FileCopy(c.m_Src.c_str(), c.m_Dst.c_str(), c.m_Flags), c.m_Result);
    }
    EXPECT_EQ(vdtest::CountEntries(temp.Path()), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "folder"));
}

TEST(FileCopy, NeverWritesThroughALinkAtTheDestination)
{
    CTempFolder temp;
    std::filesystem::create_directory(temp / "outside");
    WriteFile(temp / "outside/victim", "precious");
    WriteFile(temp / "src", "copied");
    std::filesystem::create_symlink(temp / "outside/victim", temp / "link");
    std::filesystem::create_symlink(temp / "outside/not-yet", temp / "dangling");

    EXPECT_EQ(FileCopy((temp / "src").c_str(), (temp / "link").c_str(), 0), E_FILE_EXISTS);
    EXPECT_EQ(FileCopy((temp / "src").c_str(), (temp / "dangling").c_str(), 0), E_FILE_EXISTS);
    EXPECT_FALSE(vdtest::Exists(temp / "outside/not-yet")) << "no file is made through a dangling link";

    EXPECT_EQ(FileCopy((temp / "src").c_str(), (temp / "link").c_str(), E_FILE_COPY_REPLACE_EXISTING), E_FILE_OK);
    EXPECT_FALSE(vdtest::IsSymlink(temp / "link")) << "the link itself is replaced";
    EXPECT_EQ(ReadFile(temp / "link"), "copied");
    EXPECT_EQ(ReadFile(temp / "outside/victim"), "precious");
}

TEST(FileMove, RenamesFilesAndFolders)
{
    CTempFolder temp;
    WriteFile(temp / "a", "A");
    WriteFile(temp / "b", "B");
    std::filesystem::create_directories(temp / "dir/sub");
    EXPECT_EQ(FileMove((temp / "a").c_str(), (temp / "b").c_str(), 0), E_FILE_EXISTS);
    EXPECT_EQ(ReadFile(temp / "a"), "A");
    EXPECT_EQ(ReadFile(temp / "b"), "B");
    EXPECT_EQ(FileMove((temp / "a").c_str(), (temp / "b").c_str(), E_FILE_MOVE_REPLACE_EXISTING), E_FILE_OK);
    EXPECT_FALSE(vdtest::Exists(temp / "a"));
    EXPECT_EQ(ReadFile(temp / "b"), "A");
    EXPECT_EQ(FileMove((temp / "dir").c_str(), (temp / "moved").c_str(), 0), E_FILE_OK);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "moved/sub"));
    EXPECT_EQ(FileMove((temp / "missing").c_str(), (temp / "x").c_str(), 0), E_FILE_NOT_FOUND);
}

TEST(FileMove, AnotherFileSystemIsReported)
{
    CTempFolder temp;
    if (!vdtest::SharedMemoryOnAnotherFileSystem(temp.Path()))
        GTEST_SKIP() << "needs /dev/shm on another file system";
    WriteFile(temp / "f", "x");
    const std::string target = "/dev/shm/vdtest_move_" + std::to_string(getpid());
    EXPECT_EQ(FileMove((temp / "f").c_str(), target.c_str(), 0), E_FILE_NOT_SAME_DEVICE);
    EXPECT_TRUE(vdtest::Exists(temp / "f"));
    EXPECT_FALSE(vdtest::Exists(target));
}

TEST(FileDelete, FilesLinksAndReadOnlyFiles)
{
    CTempFolder temp;
    WriteFile(temp / "plain", "x");
    WriteFile(temp / "readonly", "x");
    chmod((temp / "readonly").c_str(), 0444);
    WriteFile(temp / "target", "kept");
    std::filesystem::create_symlink(temp / "target", temp / "link");
    std::filesystem::create_directory(temp / "folder");
    struct SCase
    {
        std::string m_Path;
        u32 m_Flags;
        EFileResult m_Result;
        const char* m_pWhy;
    } cases[] = {
        {temp / "plain", 0, E_FILE_OK, "a file"},
        {temp / "readonly", E_FILE_DELETE_READ_ONLY, E_FILE_OK, "a read-only file with the flag"},
        {temp / "link", 0, E_FILE_OK, "a link is deleted, not its target"},
        {temp / "plain", 0, E_FILE_NOT_FOUND, "already gone"},
        {temp / "folder", 0, E_FILE_IS_A_DIRECTORY, "folders are not files"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(FileDeleteEx(c.m_Path.c_str(), c.m_Flags), c.m_Result);
    }
    EXPECT_EQ(ReadFile(temp / "target"), "kept");
    EXPECT_FALSE(vdtest::Exists(temp / "link"));
    EXPECT_FALSE(vdtest::Exists(temp / "readonly"));
}

// ---- The owning file object ----

TEST(ScopedFile, DeletesOnlyWhatItsOwnOpenCreatedOrTruncated)
{
    CTempFolder temp;
    enum EAction
    {
        E_NONE,
        E_READ_TOO_MUCH,
        E_WRITE,
    };
    struct SCase
    {
        u32 m_Mode;
        bool m_Existing;
        EAction m_Action;
        EFileResult m_Error;
        bool m_Deleted;
        const char* m_pWhy;
    } cases[] = {
        {1, false, E_READ_TOO_MUCH, E_FILE_BAD_FILE_NUMBER, true, "mode 1: a failed transfer deletes the new file"},
        {5, true, E_READ_TOO_MUCH, E_FILE_BAD_FILE_NUMBER, true, "mode 5 truncated an existing file"},
        {2, true, E_READ_TOO_MUCH, E_FILE_INCOMPLETE, true, "mode 2 truncated it too"},
        {6, false, E_READ_TOO_MUCH, E_FILE_INCOMPLETE, true, "mode 6 created it"},
        {0, true, E_WRITE, E_FILE_BAD_FILE_NUMBER, false, "mode 0 never deletes"},
        {3, true, E_READ_TOO_MUCH, E_FILE_INCOMPLETE, false, "mode 3 keeps what was there"},
        {8, true, E_READ_TOO_MUCH, E_FILE_INCOMPLETE, false, "mode 8 keeps what was there"},
        {1, false, E_NONE, E_FILE_OK, false, "no failure: the file stays"},
    };
    int index = 0;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string path = temp / ("s" + std::to_string(index++));
        if (c.m_Existing)
            WriteFile(path, "existing");
        {
            CScopedFile file(path.c_str(), c.m_Mode);
            ASSERT_TRUE(file.IsOk());
            ASSERT_NE(file.GetHandle(), nullptr);
            char buffer[64];
            if (c.m_Action == E_READ_TOO_MUCH)
                file.Read(buffer, sizeof(buffer));
            else if (c.m_Action == E_WRITE)
                file.Write("x", 1);
            EXPECT_EQ(file.GetError(), c.m_Error);
            file.Write("more", 4);
            EXPECT_EQ(file.GetError(), c.m_Error) << "later transfers are no-ops after a failure";
        }
        EXPECT_EQ(vdtest::Exists(path), !c.m_Deleted);
    }
}

TEST(ScopedFile, AFailedOpenNeverDeletesAnExistingFile)
{
    CTempFolder temp;
    const std::string path = temp / "keep";
    WriteFile(path, "precious");
    {
        CNoFreeDescriptors no_descriptors;
        CScopedFile file(path.c_str(), E_FILE_MODE_WRITE);
        EXPECT_EQ(file.GetError(), E_FILE_TOO_MANY_OPEN);
        EXPECT_EQ(file.GetHandle(), nullptr);
    }
    EXPECT_EQ(ReadFile(path), "precious");

    if (!vdtest::RunningAsRoot())
    {
        chmod(path.c_str(), 0444);
        {
            CScopedFile file(path.c_str(), 5);
            EXPECT_EQ(file.GetError(), E_FILE_PERMISSION_DENIED);
        }
        EXPECT_EQ(ReadFile(path), "precious");
    }
}

TEST(ScopedFile, LeavesAFileThatReplacedItsPath)
{
    CTempFolder temp;
    const std::string path = temp / "target";
    {
        CScopedFile file(path.c_str(), E_FILE_MODE_WRITE);
        ASSERT_TRUE(file.IsOk());
        WriteFile(temp / "other", "someone else's");
        std::filesystem::rename(temp / "other", path);
        char buffer[4];
        file.Read(buffer, sizeof(buffer));
        EXPECT_FALSE(file.IsOk());
    }
    EXPECT_EQ(ReadFile(path), "someone else's");
}

TEST(ScopedFile, DefaultConstructionReopenAndClose)
{
    CTempFolder temp;
    CScopedFile file;
    EXPECT_TRUE(file.IsOk());
    EXPECT_EQ(file.GetHandle(), nullptr);
    char buffer[4];
    file.Read(buffer, sizeof(buffer));
    EXPECT_EQ(file.GetError(), E_FILE_NOT_PERMITTED) << "no open file";

    const std::string first = temp / "first";
    const std::string second = temp / "second";
    EXPECT_EQ(file.Open(first.c_str(), E_FILE_MODE_WRITE), E_FILE_OK);
    EXPECT_TRUE(file.IsOk()) << "opening clears the recorded failure";
    file.Write("1", 1);
    EXPECT_EQ(file.Open(second.c_str(), E_FILE_MODE_WRITE), E_FILE_OK);
    file.Write("22", 2);
    file.Close();
    EXPECT_EQ(file.GetHandle(), nullptr);
    EXPECT_EQ(ReadFile(first), "1");
    EXPECT_EQ(ReadFile(second), "22");

    ScopedFile reader(first.c_str(), E_FILE_MODE_READ);
    char one = 0;
    reader.Read(&one, 1);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(one, '1');
}
