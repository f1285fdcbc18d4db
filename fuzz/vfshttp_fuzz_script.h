// The input form of the VFS HTTP fuzzer, shared with its seed writer: a mode byte, then the answers the
// server gives, one after the other, in the order the providers ask. A size answer is a result byte and
// a 4-byte length; a body answer is a result byte, a piece count byte and the pieces (2-byte length and
// bytes; length 0xFFFF for the "start again" mark); a header answer is one byte; a connection answer is
// one byte (0xFF: no connection). Answers past the input's end are connection errors.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"
#include "libs/network/httpclient.h"

enum : u8
{
    FUZZ_HTTP_MODE_ARCHIVE = 0,
    FUZZ_HTTP_MODE_FILES = 1,
    FUZZ_HTTP_MODE_FILES_WITH_SIZE_CACHE = 2,
    FUZZ_HTTP_MODE_COUNT = 3,
};

constexpr u16 FUZZ_HTTP_PIECE_RESET = 0xFFFF;

/// The names the target asks for, and the size-cache path of the third mode.
inline const char* const* FuzzHttpNames(size_t* count)
{
    static const char* const s_Names[] = {"a.txt", "data/b.bin", "missing.txt"};
    *count = sizeof(s_Names) / sizeof(s_Names[0]);
    return s_Names;
}
constexpr const char* FUZZ_HTTP_SIZE_CACHE = "sizes.cache";

/// Result bytes and the client results they stand for.
inline i32 FuzzHttpResult(u8 byte)
{
    static const i32 s_Results[] = {HTTP_CLIENT_OK,
                                    HTTP_CLIENT_OK,
                                    HTTP_CLIENT_OK,
                                    HTTP_CLIENT_NOT_FOUND,
                                    HTTP_CLIENT_CONNECTION_ERROR,
                                    HTTP_CLIENT_SERVER_ERROR,
                                    HTTP_CLIENT_RANGE_NOT_SATISFIABLE,
                                    HTTP_CLIENT_INVALID_RESPONSE};
    return s_Results[byte % 8];
}
constexpr u8 FUZZ_HTTP_OK = 0, FUZZ_HTTP_NOT_FOUND = 3, FUZZ_HTTP_RANGE_NOT_SATISFIABLE = 6;

/// Builds a script answer by answer.
struct SFuzzHttpScript
{
    std::vector<u8> m_Bytes;

    explicit SFuzzHttpScript(u8 mode) : m_Bytes(1, mode) {}
    void Connection(bool ok) { m_Bytes.push_back(ok ? 0 : 0xFF); }
    void Header(bool ok) { m_Bytes.push_back(ok ? 0 : 0xFF); }
    void Size(u8 result, u32 length)
    {
        m_Bytes.push_back(result);
        Append(&length, 4);
    }
    /// A body in pieces of at most `piece` bytes, optionally started again once after its first piece.
    void Body(u8 result, const void* data, size_t size, size_t piece, bool restart = false)
    {
        m_Bytes.push_back(result);
        const size_t pieces = size ? (size + piece - 1) / piece : 0;
        m_Bytes.push_back(u8(pieces + (restart ? 2 : 0)));
        const u8* bytes = static_cast<const u8*>(data);
        for (size_t i = 0; i < pieces; ++i)
        {
            const u16 length = u16(size - i * piece < piece ? size - i * piece : piece);
            if (restart && i == 0)
            {
                Piece(bytes, length);
                const u16 reset = FUZZ_HTTP_PIECE_RESET;
                Append(&reset, 2);
            }
            Piece(bytes + i * piece, length);
        }
    }

private:
    void Piece(const u8* data, u16 length)
    {
        Append(&length, 2);
        Append(data, length);
    }
    void Append(const void* data, size_t size)
    {
        m_Bytes.insert(m_Bytes.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + size);
    }
};
