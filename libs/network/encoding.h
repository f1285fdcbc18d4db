// Encodings the network library and its neighbours share: SHA-1 and HMAC-SHA1, base64, URL
// escaping and unescaping, the four-character-code formatter, UTF-8 checks and log-safe copies of text.
#pragma once

#include "libs/corelibs/base/types.h"

/// Running SHA-1 (and HMAC-SHA1) state.
struct SSha1Context
{
    u32 m_State[5];
    u8 m_Block[64];
    u64 m_Count;    ///< message bytes fed so far
    u8 m_Position;  ///< fill position inside m_Block
    u8 m_Key[64];   ///< HMAC key block (zero-padded key)
    u8 m_Digest[20];
};

/// SHA-1 of `length` bytes into `digest` (standard byte order). Null data is allowed for length 0.
void Sha1(const char* data, u64 length, u8 digest[20]);
/// Sets the initial chaining words, count 0 and position 0.
void Sha1Init(SSha1Context* context);
/// Feeds bytes; every full 64-byte block is compressed at once.
void Sha1Update(SSha1Context* context, const char* data, u64 length);
/// Pads, finishes and returns the 20-byte digest held inside the context.
const u8* Sha1Final(SSha1Context* context);

/// Starts an HMAC-SHA1; a key longer than 64 bytes is replaced by its SHA-1 digest. Feed the message
/// with Sha1Update.
void HmacSha1Init(SSha1Context* context, const char* key, i32 key_length);
/// Finishes the HMAC and returns the 20-byte code held inside the context.
const u8* HmacSha1Final(SSha1Context* context);

/// Base64 (standard alphabet, '=' padding) of `length` bytes; `out` must hold 4 * ceil(length / 3)
/// characters. Returns the characters written (not NUL-terminated); 0 for a length below 1.
i32 Base64Encode(char* out, const u8* in, i32 length);
/// Decodes base64 text, skipping characters outside the alphabet and stopping at the first '='.
/// `out` must hold 3 * ceil(length / 4) bytes. Returns the bytes written, or -1 when a single
/// character is left over at the end.
i32 Base64Decode(u8* out, const char* in, i32 length);

/// Copies `src` keeping unreserved characters (and those of `also_allowed`, may be null) and writing
/// every other byte as '%' and two lower-case hexadecimal digits. NUL-terminates. Returns the length
/// without the NUL, or 0 (with an empty `dst` when dst_len > 0) when the result does not fit.
u64 UrlEscape(char* dst, u64 dst_len, const char* src, const char* also_allowed);
/// Copies `src` turning each '%' followed by two hexadecimal digits into that byte; anything else
/// (also a '%' without two digits, and '+') is copied unchanged. Stops after `dst_size` characters or
/// at the end of `src` and NUL-terminates, overwriting the last character when the buffer is full.
/// Never reads past the terminator of `src`. A dst_size below 1 writes nothing.
void UrlUnescape(char* dst, i32 dst_size, const char* src);
/// The name the console's request decoding uses for UrlUnescape.
inline void HttpUrlDecode(char* dst, i32 dst_size, const char* src)
{
    UrlUnescape(dst, dst_size, src);
}

/// Bytes FormatFourCC may write, NUL included.
constexpr u32 FOURCC_TEXT_SIZE = 25;
/// Writes the value's four bytes in memory order: a letter or digit as itself, any other byte as
/// "0x%02X" between double quotes. `out` holds at least FOURCC_TEXT_SIZE bytes; returns `out`.
char* FormatFourCC(char* out, u32 value);

/// Length (1 to 4) of the well-formed UTF-8 sequence at the front of `size` bytes, with its code point
/// in `code_point` when not null; 0 for a malformed, overlong, surrogate or out-of-range sequence, or
/// one cut off by the end. Size 0 gives 0.
u32 Utf8SequenceLength(const u8* bytes, u64 size, u32* code_point);
/// True when every byte of the text belongs to a well-formed UTF-8 sequence.
bool Utf8IsValid(const char* text, u64 length);

/// Copies text for a log line: control characters, DEL and bytes of 0x80 and above are written as
/// "\xNN", backslashes as "\\". At most `max_length` characters of `text` are taken (stopping at a NUL);
/// a cut text ends in "...". Always NUL-terminates a `dst` of at least one byte; returns `dst`.
char* EscapeForLog(char* dst, u64 dst_size, const char* text, u64 max_length);
