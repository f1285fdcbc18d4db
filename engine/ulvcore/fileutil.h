// Path texts taken apart and normalised, the directory walk with a callback object, text lines read
// from a stream, and the development logs of file reads and file opens.
#pragma once

#include <cstdio>
#include <string>

#include "libs/corelibs/base/types.h"

class CStream;

// ---- Path texts -----------------------------------------------------------------------------------
// Both "/" and "\" separate directories when a path is taken apart.

/// The path without its directory (unless keep_directory) and without its extension (unless
/// keep_extension), optionally lower-cased. Only a "." inside the last component starts an extension.
std::string GetFileNameFromPath(const char* path, bool lower_case, bool keep_extension, bool keep_directory);
/// The same rules written into `buffer`; a "." that is the first character of the name starts no
/// extension. Returns the length, or 0 (nothing written) when the result and its terminator do not fit.
u32 ExtractFileName(char* buffer, u32 buffer_length, const char* path, bool lower_case, bool keep_extension,
                    bool keep_directory);
/// The text after the last separator, without its extension unless keep_extension (a leading "." is
/// no extension). Returns `destination`, or null (destination emptied when it has room) when the
/// name does not fit.
char* GetFileName(const char* path, bool keep_extension, char* destination, u32 destination_length);
/// The text after the last "."; empty when there is none or when it still holds a separator.
std::string GetExtension(const char* path);
/// False for a null extension or a path without "."; otherwise true when the characters after the
/// path's last "." agree with `extension` ignoring case until the path ends.
bool HasExtension(const char* path, const char* extension);
/// The text before the last separator (empty when there is none), optionally lower-cased.
std::string GetDirectoryFromPath(const char* path, bool lower_case);
/// The path without its extension when its last "." follows its last separator; otherwise unchanged.
std::string StripExtension(const char* path);
/// Every "\" replaced by "/".
std::string ToForwardSlashes(const std::string& path);
/// In place on a zero-terminated text; asserts "str != 0".
void ToForwardSlashes(char* str);
/// Every "/" replaced by "\".
std::string ToBackslashes(const std::string& path);
/// In place on a zero-terminated text; null passes through.
void ToBackslashes(char* str);
std::string ToLower(const std::string& text);
void ToLower(char* text);
std::string ToUpper(const std::string& text);
void ToUpper(char* text);
/// Replaces every `character` in [begin, end) by `replacement`; returns the range length.
u64 ReplaceChar(char* begin, char* end, char character, char replacement);
/// Forward slashes, lower case, and every space replaced by "_": the key form of a path.
std::string NormalizePath(const char* path);

// ---- Directory walk -------------------------------------------------------------------------------

/// One entry of a directory search as the walk's callbacks see it.
struct SFileSearchEntry
{
    char m_Name[256];    ///< the entry's name, at most 255 characters
    const char* m_Pattern; ///< the search pattern of the directory
    bool m_IsDirectory;
    u64 m_Size;
    u64 m_CreationTime; ///< times in 100 ns units since 1601-01-01 UTC
    u64 m_AccessTime;
    u64 m_WriteTime;
};

/// The callback object of ForEachFileInDirectory. Verdicts: 0 go on (walk into a directory), 1 skip
/// (a directory) or go on (a file), anything else ends the walk.
class CTraverseCallback
{
public:
    virtual ~CTraverseCallback() {}
    virtual i32 OnDirectory(const char* directory, const SFileSearchEntry& entry, const char* full_path)
    {
        (void)directory;
        (void)entry;
        (void)full_path;
        return 0;
    }
    virtual i32 OnFile(const char* directory, const SFileSearchEntry& entry, const char* full_path)
    {
        (void)directory;
        (void)entry;
        (void)full_path;
        return 0;
    }
};

/// Offers every entry below `directory` (names beginning with "." skipped) to the callback, walking
/// into directories whose verdict is 0. Directories reached through a symbolic link are offered but
/// never walked into, so a link loop cannot recurse. True when all entries were offered (also for a
/// directory that cannot be listed); false when a verdict or a path too long ended the walk.
bool ForEachFileInDirectory(CTraverseCallback* callback, const char* directory);

// ---- Lines ----------------------------------------------------------------------------------------

/// Appends the next non-empty line of the stream to `line` and leaves the stream just after its end
/// (CR, LF or CR LF). Reads at most 255 bytes at a time. False when nothing more can be read.
bool ReadLine(CStream& stream, std::string& line);

// ---- File-read logger (development aid; no lock) ---------------------------------------------------

/// Opens the unique-reads log and the all-reads log (either path may be null; equal paths share one
/// file and switch to one-file mode). Returns the all-reads log.
FILE* FileReadLoggerOpen(const char* unique_path, const char* all_path);
/// Closes both logs (a shared file once) and forgets them.
void FileReadLoggerClose();
/// In one-file mode as FileReadLogUnique; otherwise writes the path to the all-reads log when open.
void FileReadLog(const char* path);
/// Writes the path to the unique log unless it ends in ".tab" or ".arc" or equals the last path
/// written this way.
void FileReadLogUnique(const char* path);

/// Opens the file-open log and the sync-open log (either may be null; equal paths share one file).
void OpenFileOpenLogs(const char* file_open_path, const char* sync_open_path);
/// Closes both logs (a shared file once) and forgets them.
void CloseFileOpenLogs();
/// Writes the path to the file-open log when it is open.
void LogFileOpen(const char* path);
/// Writes the path to the sync-open log when it is open.
void LogSyncFileOpen(const char* path);
/// True while the file-open log or the sync-open log is open.
bool FileOpenLogsAreOpen();
