// Path texts, the directory walk, line reading from streams and the file-read and file-open logs.
#include "engine/ulvcore/fileutil.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>

#include "engine/property/stream.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/path.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/strutil.h"

namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

/// Index just behind the last separator, 0 when there is none.
size_t NameStart(const char* path, size_t length)
{
    for (size_t i = length; i > 0; --i)
        if (IsSeparator(path[i - 1]))
            return i;
    return 0;
}

/// End of the kept text of a name [name_start, length): the last "." of the name unless it is the
/// name's first character; `length` when there is no extension.
size_t ExtensionStart(const char* path, size_t name_start, size_t length)
{
    for (size_t i = length; i > name_start + 1; --i)
        if (path[i - 1] == '.')
            return i - 1;
    return length;
}

void LowerInPlace(char* begin, char* end)
{
    for (char* p = begin; p != end; ++p)
        *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

/// The range of `path` that the file-name rules keep.
void FileNameRange(const char* path, bool keep_extension, bool keep_directory, size_t* begin, size_t* end)
{
    size_t length = std::strlen(path);
    size_t name_start = NameStart(path, length);
    *begin = keep_directory ? 0 : name_start;
    *end = keep_extension ? length : ExtensionStart(path, name_start, length);
}
} // namespace

std::string GetFileNameFromPath(const char* path, bool lower_case, bool keep_extension, bool keep_directory)
{
    if (!path)
        return std::string();
    size_t begin = 0;
    size_t end = 0;
    FileNameRange(path, keep_extension, keep_directory, &begin, &end);
    std::string result(path + begin, path + end);
    if (lower_case)
        LowerInPlace(result.data(), result.data() + result.size());
    return result;
}

u32 ExtractFileName(char* buffer, u32 buffer_length, const char* path, bool lower_case, bool keep_extension,
                    bool keep_directory)
{
    VD_ASSERT(buffer != NULL);
    if (!buffer || !path)
        return 0;
    size_t begin = 0;
    size_t end = 0;
    FileNameRange(path, keep_extension, keep_directory, &begin, &end);
    size_t length = end - begin;
    if (length + 1 > buffer_length)
        return 0;
    std::memcpy(buffer, path + begin, length);
    buffer[length] = 0;
    if (lower_case)
        LowerInPlace(buffer, buffer + length);
    return u32(length);
}

char* GetFileName(const char* path, bool keep_extension, char* destination, u32 destination_length)
{
    if (!destination)
        return nullptr;
    size_t begin = 0;
    size_t end = 0;
    FileNameRange(path ? path : "", keep_extension, false, &begin, &end);
    size_t length = end - begin;
    if (length >= destination_length)
    {
        if (destination_length > 0)
            destination[0] = 0;
        return nullptr;
    }
    std::memcpy(destination, path + begin, length);
    destination[length] = 0;
    return destination;
}

std::string GetExtension(const char* path)
{
    if (!path)
        return std::string();
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strpbrk(dot + 1, "/\\"))
        return std::string();
    return std::string(dot + 1);
}

bool HasExtension(const char* path, const char* extension)
{
    if (!extension || !path)
        return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    const char* p = dot + 1;
    const char* e = extension;
    for (; *p; ++p, ++e)
    {
        if (*e == 0 || std::tolower(static_cast<unsigned char>(*p)) != std::tolower(static_cast<unsigned char>(*e)))
            return false;
    }
    return true;
}

std::string GetDirectoryFromPath(const char* path, bool lower_case)
{
    if (!path)
        return std::string();
    size_t name_start = NameStart(path, std::strlen(path));
    std::string result = name_start > 0 ? std::string(path, name_start - 1) : std::string();
    if (lower_case)
        LowerInPlace(result.data(), result.data() + result.size());
    return result;
}

std::string StripExtension(const char* path)
{
    if (!path)
        return std::string();
    size_t length = std::strlen(path);
    size_t name_start = NameStart(path, length);
    const char* dot = std::strrchr(path, '.');
    if (dot && size_t(dot - path) >= name_start)
        return std::string(path, size_t(dot - path));
    return std::string(path);
}

std::string ToForwardSlashes(const std::string& path)
{
    std::string result = path;
    ToForwardSlashes(result.data());
    return result;
}

void ToForwardSlashes(char* str)
{
    VD_ASSERT(str != 0);
    if (!str)
        return;
    for (; *str; ++str)
        if (*str == '\\')
            *str = '/';
}

std::string ToBackslashes(const std::string& path)
{
    std::string result = path;
    ToBackslashes(result.data());
    return result;
}

void ToBackslashes(char* str)
{
    if (!str)
        return;
    for (; *str; ++str)
        if (*str == '/')
            *str = '\\';
}

std::string ToLower(const std::string& text)
{
    std::string result = text;
    LowerInPlace(result.data(), result.data() + result.size());
    return result;
}

void ToLower(char* text)
{
    if (text)
        LowerInPlace(text, text + std::strlen(text));
}

std::string ToUpper(const std::string& text)
{
    std::string result = text;
    ToUpper(result.data());
    return result;
}

void ToUpper(char* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

u64 ReplaceChar(char* begin, char* end, char character, char replacement)
{
    for (char* p = begin; p != end; ++p)
        if (*p == character)
            *p = replacement;
    return u64(end - begin);
}

std::string NormalizePath(const char* path)
{
    std::string result = ToLower(ToForwardSlashes(std::string(path ? path : "")));
    ReplaceChar(result.data(), result.data() + result.size(), ' ', '_');
    return result;
}

// ---- Directory walk -------------------------------------------------------------------------------

bool ForEachFileInDirectory(CTraverseCallback* callback, const char* directory)
{
    if (!callback || !directory)
        return false;
    char aBuf[1024];
    size_t path_size = std::strlen(directory);
    VD_ASSERT(path_size + 4 < ARRAY_LENGTH(aBuf));
    if (path_size + 4 >= ARRAY_LENGTH(aBuf))
        return false;
    SNPrintf(aBuf, sizeof(aBuf), "%s/*", directory);
    const std::string pattern = aBuf;

    SDirectoryHandle* handle = nullptr;
    if (DirectoryOpen(directory, &handle) != E_DIRECTORY_RESULT_OK)
        return true;

    bool result = true;
    while (const SDirectoryEntry* info = DirectoryReadEntry(handle))
    {
        if (info->m_Name[0] == '.')
            continue;
        u64 buf_size = sizeof(aBuf) - path_size;
        bool fits = u64(SNPrintf(&aBuf[path_size], buf_size, "/%s", info->m_Name)) < buf_size;
        VD_ASSERT(fits);
        if (!fits)
        {
            result = false;
            break;
        }

        SFileSearchEntry entry = {};
        StrLCpy(entry.m_Name, info->m_Name, sizeof(entry.m_Name));
        entry.m_Pattern = pattern.c_str();
        entry.m_IsDirectory = info->m_Type == E_DIRECTORY_ENTRY_FOLDER;
        SPathInfo path_info;
        if (PathStat(aBuf, &path_info) == E_PATH_RESULT_OK)
        {
            entry.m_Size = path_info.m_Size;
            entry.m_CreationTime = path_info.m_CreationTime;
            entry.m_AccessTime = path_info.m_AccessTime;
            entry.m_WriteTime = path_info.m_WriteTime;
        }

        if (entry.m_IsDirectory)
        {
            i32 verdict = callback->OnDirectory(directory, entry, aBuf);
            if (verdict == 0)
            {
                struct stat link_info;
                bool is_link = lstat(aBuf, &link_info) == 0 && S_ISLNK(link_info.st_mode);
                if (!is_link && !ForEachFileInDirectory(callback, aBuf))
                {
                    result = false;
                    break;
                }
            }
            else if (verdict != 1)
            {
                result = false;
                break;
            }
        }
        else
        {
            i32 verdict = callback->OnFile(directory, entry, aBuf);
            if (verdict != 0 && verdict != 1)
            {
                result = false;
                break;
            }
        }
    }
    DirectoryClose(handle);
    return result;
}

// ---- Lines ----------------------------------------------------------------------------------------

bool ReadLine(CStream& stream, std::string& line)
{
    constexpr u64 CHUNK = 255;
    char buffer[CHUNK + 1];
    bool appended = false;
    for (;;)
    {
        u64 start = stream.GetPosition();
        u64 count = 0;
        stream.Read(buffer, 1, CHUNK, &count);
        if (count == 0)
            return appended;

        u64 end = 0;
        while (end < count && buffer[end] != '\r' && buffer[end] != '\n')
            ++end;
        if (end < count)
        {
            line.append(buffer, end);
            u64 after = end + 1;
            if (buffer[end] == '\r')
            {
                if (after < count)
                {
                    if (buffer[after] == '\n')
                        ++after;
                }
                else
                {
                    // The CR closed the chunk: its LF, if any, is the next byte of the stream.
                    char next = 0;
                    u64 next_count = 0;
                    stream.Read(&next, 1, 1, &next_count);
                    if (next_count == 1 && next == '\n')
                        ++after;
                }
            }
            stream.SetPosition(start + after);
            if (end > 0 || appended)
                return true;
            continue; // an empty line
        }

        line.append(buffer, count);
        appended = true;
        if (count < CHUNK || stream.IsEof())
            return true;
    }
}

// ---- File-read logger -----------------------------------------------------------------------------

namespace
{
struct SFileReadLogger
{
    FILE* m_UniqueLog = nullptr;
    FILE* m_AllLog = nullptr;
    bool m_OneFile = false;
    char m_LastPath[1024] = {};
};
SFileReadLogger s_ReadLogger;

struct SFileOpenLogs
{
    FILE* m_FileOpenLog = nullptr;
    FILE* m_SyncOpenLog = nullptr;
};
SFileOpenLogs s_OpenLogs;

void WritePathLine(FILE* file, const char* path)
{
    VD_ASSERT(file != 0);
    if (!file)
        return;
    std::fprintf(file, "%s\n", path);
    std::fflush(file);
}

/// Opens two logs where equal paths share one file; returns through the two out pointers.
void OpenLogPair(const char* first_path, const char* second_path, FILE** first, FILE** second, bool* shared)
{
    *shared = first_path && second_path && std::strcmp(first_path, second_path) == 0;
    if (first_path)
        *first = std::fopen(first_path, "w");
    if (*shared)
        *second = *first;
    else if (second_path)
        *second = std::fopen(second_path, "w");
}

void CloseLogPair(FILE** first, FILE** second)
{
    if (*first)
        std::fclose(*first);
    if (*second && *second != *first)
        std::fclose(*second);
    *first = nullptr;
    *second = nullptr;
}
} // namespace

FILE* FileReadLoggerOpen(const char* unique_path, const char* all_path)
{
    FileReadLoggerClose();
    OpenLogPair(unique_path, all_path, &s_ReadLogger.m_UniqueLog, &s_ReadLogger.m_AllLog, &s_ReadLogger.m_OneFile);
    s_ReadLogger.m_LastPath[0] = 0;
    return s_ReadLogger.m_AllLog;
}

void FileReadLoggerClose()
{
    CloseLogPair(&s_ReadLogger.m_UniqueLog, &s_ReadLogger.m_AllLog);
    s_ReadLogger.m_OneFile = false;
}

void FileReadLog(const char* path)
{
    if (!path)
        return;
    if (s_ReadLogger.m_OneFile)
        FileReadLogUnique(path);
    else if (s_ReadLogger.m_AllLog)
        WritePathLine(s_ReadLogger.m_AllLog, path);
}

void FileReadLogUnique(const char* path)
{
    if (!path || !s_ReadLogger.m_UniqueLog)
        return;
    if (StrEndsWith(path, ".tab") || StrEndsWith(path, ".arc") || std::strcmp(path, s_ReadLogger.m_LastPath) == 0)
        return;
    WritePathLine(s_ReadLogger.m_UniqueLog, path);
    StrLCpy(s_ReadLogger.m_LastPath, path, sizeof(s_ReadLogger.m_LastPath));
}

void OpenFileOpenLogs(const char* file_open_path, const char* sync_open_path)
{
    CloseFileOpenLogs();
    bool shared = false;
    OpenLogPair(file_open_path, sync_open_path, &s_OpenLogs.m_FileOpenLog, &s_OpenLogs.m_SyncOpenLog, &shared);
}

void CloseFileOpenLogs()
{
    CloseLogPair(&s_OpenLogs.m_FileOpenLog, &s_OpenLogs.m_SyncOpenLog);
}

void LogFileOpen(const char* path)
{
    if (path && s_OpenLogs.m_FileOpenLog)
        WritePathLine(s_OpenLogs.m_FileOpenLog, path);
}

void LogSyncFileOpen(const char* path)
{
    if (path && s_OpenLogs.m_SyncOpenLog)
        WritePathLine(s_OpenLogs.m_SyncOpenLog, path);
}

bool FileOpenLogsAreOpen()
{
    return s_OpenLogs.m_FileOpenLog || s_OpenLogs.m_SyncOpenLog;
}
