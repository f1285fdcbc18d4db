// Small building blocks of the base services: a byte ring buffer, text cutting and conversions, the
// loading-lock token, the main-thread record, hashed names that register their text, and the
// streaming-install interface, which this platform does not have.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"

/// A fixed-capacity byte queue that wraps around its storage.
class CByteRingBuffer
{
public:
    /// Allocates `capacity` bytes; empty, read position 0.
    explicit CByteRingBuffer(u64 capacity);
    ~CByteRingBuffer();
    CByteRingBuffer(const CByteRingBuffer&) = delete;
    CByteRingBuffer& operator=(const CByteRingBuffer&) = delete;

    /// Stores as many of the bytes as fit after the stored ones; returns how many were stored.
    u64 Write(const void* bytes, u64 length);
    /// Takes up to `length` of the oldest bytes; returns how many were read.
    u64 Read(void* destination, u64 length);

    u64 GetCapacity() const { return m_Capacity; }
    u64 GetReadPosition() const { return m_ReadPosition; }
    u64 GetFill() const { return m_Fill; }
    /// The raw storage, for inspection.
    const u8* GetData() const { return m_Data; }

private:
    u8* m_Data;
    u64 m_Capacity;
    u64 m_ReadPosition;
    u64 m_Fill;
};

namespace Base
{
/// A token whose lifetime marks a loading phase: the process-wide loading-lock count is raised while
/// it lives.
struct SLoadingLock
{
    SLoadingLock();
    ~SLoadingLock();
    SLoadingLock(const SLoadingLock&) = delete;
    SLoadingLock& operator=(const SLoadingLock&) = delete;
};
} // namespace Base

/// A new loading-lock token; the phase lasts until the last holder lets go.
std::shared_ptr<Base::SLoadingLock> CreateLoadingLock();
/// True while any loading-lock token lives.
bool IsLoadingLocked();

/// Records the calling thread as the main thread.
void SetMainThread();
/// True on the thread recorded by SetMainThread.
bool IsMainThread();

/// UTF-8 to wide text (one code point per wide character); empty for an empty or invalid text.
std::wstring Utf8ToWide(const std::string& text);
/// Wide text to UTF-8; empty for an empty text or one holding an invalid code point.
std::string WideToUtf8(const std::wstring& text);

/// The folder for debug dumps: the working directory followed by "/DebugOutput/", built once; empty
/// when the working directory cannot be read.
const std::string& GetDebugOutputFolder();
/// True when GetDebugOutputFolder is not empty.
bool HasDebugOutputFolder();

/// The part after the first "//" up to the next "/" (the whole rest when no "/" follows); the whole
/// text when it has no "//".
std::string GetUrlHost(const std::string& text);

/// HashString of the text after registering the text for that hash (where the registry exists).
u32 RegisterHashedName(const char* text);
/// The same over a byte range.
u32 RegisterHashedName(const char* begin, const char* end);
/// The 64-bit name hash of the text after registering it.
u64 RegisterHashedName64(const char* text);
/// The same over a byte range.
u64 RegisterHashedName64(const char* begin, const char* end);

/// A copy of the text with its terminator in memory from `allocate(size, alignment 1)`; null when the
/// text is null or the allocation fails.
char* DuplicateStringWith(void* (*allocate)(u64 size, u64 alignment), const char* text);

/// The pieces between the occurrences of the separator, empty ones included, and always the piece
/// after the last one; empty when the text or the separator is empty.
std::vector<std::string> SplitText(const std::string& text, const std::string& separator);

/// A token of TokenizeText: at most 511 characters.
struct STokenText
{
    char m_Text[512];
};
/// Appends every non-empty piece of `text` between delimiter characters, cut to 511 characters. A text
/// of 3072 or more characters is refused (asserted) and appends nothing.
void TokenizeText(const char* text, const char* delimiters, std::vector<STokenText>& tokens);

/// high x 2^32 + low, with low taken as unsigned.
inline u64 PackInt32Pair(i32 low, i32 high)
{
    return (u64(u32(high)) << 32) | u64(u32(low));
}

/// Case-insensitive (ASCII) comparison: negative, 0 or positive.
i32 CompareTextNoCase(const char* a, const char* b);

// Streaming installation does not exist on this platform.
enum EStreamInstallError : i32
{
    E_SIS_ERROR_OK = 0,
    E_SIS_ERROR_NOT_IMPLEMENTED = 1,
};
typedef void (*StreamInstallCallback)(void* user);
/// Always E_SIS_ERROR_NOT_IMPLEMENTED.
i32 StreamInstallInit();
void StreamInstallShutdown();
/// Always false.
bool StreamInstallIsInstalling(const void* item);
/// Always false.
bool StreamInstallSetCallback(const void* item, StreamInstallCallback callback);
/// Always false.
bool StreamInstallIsAvailable();
