// Byte streams: the abstract CStream with its value, string and text helpers, and CRamStream, a
// stream over memory that the caller owns.
#pragma once

#include <cstring>
#include <string>

#include "engine/property/rtti.h"
#include "libs/corelibs/base/types.h"

#define VD_STREAM_RESULT_LIST(X)                                                                             \
    X(E_STREAM_OK, 0)                                                                                        \
    X(E_STREAM_NOTHING_TO_READ, 1)                                                                           \
    X(E_STREAM_BUFFER_FULL, 2)                                                                               \
    X(E_STREAM_END, 3)

/// Result codes of stream transfers; callers test for non-zero.
enum EStreamResult : i32
{
#define VD_STREAM_RESULT_ENUM(name, value) name = value,
    VD_STREAM_RESULT_LIST(VD_STREAM_RESULT_ENUM)
#undef VD_STREAM_RESULT_ENUM
};

/// The name of a result code, "Unknown stream result" for any other number.
const char* StreamResultName(i32 result);

/// Longest length-prefixed string ReadString accepts.
constexpr u32 STREAM_MAX_STRING_LENGTH = 1024;

class CStream : public CRtti
{
    VD_RTTI_DECLARE(CStream, CRtti)

public:
    CStream() {}
    ~CStream() override {}

    /// Reads up to element_size * count bytes; *bytes_read receives the number read.
    virtual i32 Read(void* destination, u64 element_size, u64 count, u64* bytes_read) = 0;
    /// Writes up to element_size * count bytes; *bytes_written receives the number written.
    virtual i32 Write(const void* source, u64 element_size, u64 count, u64* bytes_written) = 0;
    virtual void Flush() = 0;
    virtual u64 GetPosition() const = 0;
    /// Sets the position counted from the start.
    virtual void SetPosition(u64 position) = 0;
    virtual void Skip(u64 count) = 0;
    /// Sets the position `offset` bytes before the end.
    virtual void SeekFromEnd(u64 offset) = 0;
    /// True when the stream has data behind it.
    virtual bool IsOpen() const = 0;
    /// True when the position has reached the end of the data.
    virtual bool IsEof() const = 0;

    /// The stream's name (a file path or a description), used in messages.
    const std::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name ? name : ""; }

    /// Four bytes as stored (little-endian); bytes missing at the end read as 0.
    u32 ReadU32();
    /// One value of T's size; returns the number of bytes read.
    template <class T>
    u64 ReadValue(T* destination)
    {
        u64 read = 0;
        Read(destination, sizeof(T), 1, &read);
        return read;
    }
    /// A u32 byte count, then that many bytes. A count above 1024 is logged as corrupt and gives an
    /// empty string with the stream just after the count; a count that cannot be read gives "".
    std::string ReadString();
    /// ReadString into `text`; returns how far the stream advanced.
    u64 ReadString(std::string& text);
    /// The whole stream from its start; empty when the read fails.
    std::string ReadAll();
    /// Writes `length` bytes; returns the number written.
    u64 WriteBytes(const void* source, u64 length);
    /// Writes the four bytes of `value`; returns the number written.
    u64 WriteU32(u32 value);
    /// Writes the length as u32, then the bytes; returns the total written. The writer for ReadString.
    u64 WriteString(const std::string& text);
    /// Writes a zero-terminated text without its terminator; returns the number written.
    u64 WriteText(const char* text);
    /// Formats into 1024 bytes (at most 1023 characters survive) and writes the text.
    u64 Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::string m_Name;
};

/// A stream over a buffer it does not own; it never grows the buffer.
class CRamStream : public CStream
{
    VD_RTTI_DECLARE(CRamStream, CStream)

public:
    CRamStream(void* data, u64 size);
    CRamStream(void* data, u64 size, const char* name);
    /// Read-only forms: a write reports the assert "m_ReadOnly == false" and writes nothing.
    CRamStream(const void* data, u64 size);
    CRamStream(const void* data, u64 size, const char* name);

    i32 Read(void* destination, u64 element_size, u64 count, u64* bytes_read) override;
    /// A write that does not fit is cut at the size without an error code.
    i32 Write(const void* source, u64 element_size, u64 count, u64* bytes_written) override;
    void Flush() override {}
    u64 GetPosition() const override { return m_Position; }
    /// Unchecked; a position beyond the size reads and writes nothing.
    void SetPosition(u64 position) override { m_Position = position; }
    /// Asserts "Eof<=Size" when skipping past the size, then stops at the size.
    void Skip(u64 count) override;
    /// Asserts "Size >= offset", then stops at the start.
    void SeekFromEnd(u64 offset) override;
    bool IsOpen() const override { return m_Data != nullptr; }
    bool IsEof() const override { return m_Position >= m_Eof; }

    u64 GetSize() const { return m_Size; }
    const u8* GetData() const { return m_Data; }

private:
    u8* m_Data;
    u64 m_Position = 0;
    u64 m_Size;
    u64 m_Eof;
    bool m_ReadOnly;
};
