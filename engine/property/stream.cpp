// Stream helpers shared by every stream kind, and the memory stream.
#include "engine/property/stream.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

const char* StreamResultName(i32 result)
{
    switch (result)
    {
#define VD_STREAM_RESULT_NAME(name, value)                                                                   \
    case value:                                                                                              \
        return #name;
        VD_STREAM_RESULT_LIST(VD_STREAM_RESULT_NAME)
#undef VD_STREAM_RESULT_NAME
    }
    return "Unknown stream result";
}

// CStream helpers -------------------------------------------------------------------------------------

u32 CStream::ReadU32()
{
    u8 bytes[4] = {0, 0, 0, 0};
    u64 read = 0;
    Read(bytes, 1, 4, &read);
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

u64 CStream::ReadString(std::string& text)
{
    u64 start = GetPosition();
    text.clear();
    u8 bytes[4];
    u64 read = 0;
    Read(bytes, 1, 4, &read);
    if (read == 4)
    {
        u32 length = u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
        if (length > STREAM_MAX_STRING_LENGTH)
        {
            VD_LOG_ERROR("ULVCORE", "File contains possible corrupt string with strlen(%u): '%s'", length,
                         m_Name.c_str());
        }
        else if (length > 0)
        {
            text.resize(length);
            Read(text.data(), 1, length, &read);
            text.resize(read);
        }
    }
    return GetPosition() - start;
}

std::string CStream::ReadString()
{
    std::string text;
    ReadString(text);
    return text;
}

std::string CStream::ReadAll()
{
    SeekFromEnd(0);
    u64 size = GetPosition();
    SetPosition(0);
    std::string text(size, '\0');
    u64 read = 0;
    if (Read(text.data(), 1, size, &read) != E_STREAM_OK)
        text.clear();
    else
        text.resize(read);
    return text;
}

u64 CStream::WriteBytes(const void* source, u64 length)
{
    u64 written = 0;
    Write(source, 1, length, &written);
    return written;
}

u64 CStream::WriteU32(u32 value)
{
    u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    return WriteBytes(bytes, 4);
}

u64 CStream::WriteString(const std::string& text)
{
    u64 written = WriteU32(u32(text.size()));
    if (!text.empty())
        written += WriteBytes(text.data(), text.size());
    return written;
}

u64 CStream::WriteText(const char* text)
{
    return WriteBytes(text, std::strlen(text));
}

u64 CStream::Printf(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    buffer[sizeof(buffer) - 1] = '\0';
    if (length < 0)
        return 0;
    return WriteBytes(buffer, std::min<u64>(u64(length), sizeof(buffer) - 1));
}

// CRamStream ------------------------------------------------------------------------------------------

CRamStream::CRamStream(void* data, u64 size)
    : m_Data(static_cast<u8*>(data)), m_Size(size), m_Eof(size), m_ReadOnly(false)
{
}

CRamStream::CRamStream(void* data, u64 size, const char* name) : CRamStream(data, size)
{
    SetName(name);
}

CRamStream::CRamStream(const void* data, u64 size)
    : m_Data(static_cast<u8*>(const_cast<void*>(data))), m_Size(size), m_Eof(size), m_ReadOnly(true)
{
}

CRamStream::CRamStream(const void* data, u64 size, const char* name) : CRamStream(data, size)
{
    SetName(name);
}

// Byte count of element_size * count, saturated so that an absurd request cannot wrap around.
static u64 RequestSize(u64 element_size, u64 count)
{
    u64 total = 0;
    if (__builtin_mul_overflow(element_size, count, &total))
        return ~u64(0);
    return total;
}

i32 CRamStream::Read(void* destination, u64 element_size, u64 count, u64* bytes_read)
{
    u64 asked = RequestSize(element_size, count);
    u64 available = m_Position < m_Size ? m_Size - m_Position : 0;
    u64 copied = std::min(asked, available);
    if (copied > 0)
        std::memcpy(destination, m_Data + m_Position, copied);
    m_Position += copied;
    m_Eof = std::max(m_Eof, m_Position);
    if (bytes_read)
        *bytes_read = copied;
    return copied == asked ? E_STREAM_OK : E_STREAM_END;
}

i32 CRamStream::Write(const void* source, u64 element_size, u64 count, u64* bytes_written)
{
    if (bytes_written)
        *bytes_written = 0;
    VD_ASSERT(m_ReadOnly == false);
    if (m_ReadOnly)
        return E_STREAM_NOTHING_TO_READ;
    u64 asked = RequestSize(element_size, count);
    u64 room = m_Position < m_Size ? m_Size - m_Position : 0;
    u64 copied = std::min(asked, room);
    if (copied > 0)
        std::memcpy(m_Data + m_Position, source, copied);
    m_Position += copied;
    m_Eof = std::max(m_Eof, m_Position);
    if (bytes_written)
        *bytes_written = copied;
    return E_STREAM_OK;
}

void CRamStream::Skip(u64 count)
{
    // The position never passes the size, even when the check below only reports.
    u64 target = m_Position + count < m_Position ? ~u64(0) : m_Position + count;
    const u64 Eof = std::max(m_Eof, target);
    const u64 Size = m_Size;
    VD_ASSERT(Eof<=Size);
    m_Position = std::min(target, Size);
    m_Eof = std::min(Eof, Size);
}

void CRamStream::SeekFromEnd(u64 offset)
{
    const u64 Size = m_Size;
    VD_ASSERT(Size >= offset);
    m_Position = Size >= offset ? Size - offset : 0;
}
