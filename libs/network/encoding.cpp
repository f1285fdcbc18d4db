// SHA-1 and HMAC-SHA1, base64, URL escaping and the four-character-code formatter.
#include "libs/network/encoding.h"

#include <cstdio>
#include <cstring>

#include "libs/corelibs/text/strutil.h"

namespace
{
inline u32 Rotl(u32 value, u32 bits)
{
    return (value << bits) | (value >> (32 - bits));
}

void Sha1Compress(u32 state[5], const u8 block[64])
{
    u32 w[80];
    for (u32 i = 0; i < 16; ++i)
        w[i] = (u32(block[i * 4]) << 24) | (u32(block[i * 4 + 1]) << 16) | (u32(block[i * 4 + 2]) << 8) |
               u32(block[i * 4 + 3]);
    for (u32 i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    u32 a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (u32 i = 0; i < 80; ++i)
    {
        u32 f, k;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        u32 t = Rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

const char g_Base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

i32 Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool IsAsciiAlnum(u8 c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace

// ---- SHA-1 ----

void Sha1Init(SSha1Context* context)
{
    context->m_State[0] = 0x67452301u;
    context->m_State[1] = 0xEFCDAB89u;
    context->m_State[2] = 0x98BADCFEu;
    context->m_State[3] = 0x10325476u;
    context->m_State[4] = 0xC3D2E1F0u;
    context->m_Count = 0;
    context->m_Position = 0;
}

void Sha1Update(SSha1Context* context, const char* data, u64 length)
{
    const u8* bytes = reinterpret_cast<const u8*>(data);
    context->m_Count += length;
    while (length > 0)
    {
        u64 room = 64 - context->m_Position;
        u64 take = length < room ? length : room;
        std::memcpy(context->m_Block + context->m_Position, bytes, size_t(take));
        context->m_Position = u8(context->m_Position + take);
        bytes += take;
        length -= take;
        if (context->m_Position == 64)
        {
            Sha1Compress(context->m_State, context->m_Block);
            context->m_Position = 0;
        }
    }
}

const u8* Sha1Final(SSha1Context* context)
{
    u64 bit_count = context->m_Count * 8;
    context->m_Block[context->m_Position++] = 0x80;
    if (context->m_Position > 56)
    {
        std::memset(context->m_Block + context->m_Position, 0, 64 - context->m_Position);
        Sha1Compress(context->m_State, context->m_Block);
        context->m_Position = 0;
    }
    std::memset(context->m_Block + context->m_Position, 0, 56 - context->m_Position);
    for (u32 i = 0; i < 8; ++i)
        context->m_Block[56 + i] = u8(bit_count >> (56 - 8 * i));
    Sha1Compress(context->m_State, context->m_Block);
    context->m_Position = 0;
    for (u32 i = 0; i < 5; ++i)
        for (u32 j = 0; j < 4; ++j)
            context->m_Digest[i * 4 + j] = u8(context->m_State[i] >> (24 - 8 * j));
    return context->m_Digest;
}

void Sha1(const char* data, u64 length, u8 digest[20])
{
    SSha1Context context;
    Sha1Init(&context);
    Sha1Update(&context, data, length);
    std::memcpy(digest, Sha1Final(&context), 20);
}

// ---- HMAC-SHA1 ----

void HmacSha1Init(SSha1Context* context, const char* key, i32 key_length)
{
    u8 key_block[64] = {};
    if (key_length > 64)
        Sha1(key, u64(key_length), key_block);
    else if (key_length > 0)
        std::memcpy(key_block, key, size_t(key_length));

    Sha1Init(context);
    std::memcpy(context->m_Key, key_block, 64);
    u8 inner[64];
    for (u32 i = 0; i < 64; ++i)
        inner[i] = key_block[i] ^ 0x36;
    Sha1Update(context, reinterpret_cast<const char*>(inner), 64);
}

const u8* HmacSha1Final(SSha1Context* context)
{
    u8 inner_digest[20];
    std::memcpy(inner_digest, Sha1Final(context), 20);
    u8 outer[64];
    for (u32 i = 0; i < 64; ++i)
        outer[i] = context->m_Key[i] ^ 0x5c;
    Sha1Init(context);
    Sha1Update(context, reinterpret_cast<const char*>(outer), 64);
    Sha1Update(context, reinterpret_cast<const char*>(inner_digest), 20);
    return Sha1Final(context);
}

// ---- Base64 ----

i32 Base64Encode(char* out, const u8* in, i32 length)
{
    if (length < 1)
        return 0;
    i32 written = 0;
    i32 i = 0;
    for (; i + 2 < length; i += 3)
    {
        u32 group = (u32(in[i]) << 16) | (u32(in[i + 1]) << 8) | u32(in[i + 2]);
        out[written++] = g_Base64Alphabet[(group >> 18) & 63];
        out[written++] = g_Base64Alphabet[(group >> 12) & 63];
        out[written++] = g_Base64Alphabet[(group >> 6) & 63];
        out[written++] = g_Base64Alphabet[group & 63];
    }
    i32 left = length - i;
    if (left > 0)
    {
        u32 group = u32(in[i]) << 16;
        if (left == 2)
            group |= u32(in[i + 1]) << 8;
        out[written++] = g_Base64Alphabet[(group >> 18) & 63];
        out[written++] = g_Base64Alphabet[(group >> 12) & 63];
        out[written++] = left == 2 ? g_Base64Alphabet[(group >> 6) & 63] : '=';
        out[written++] = '=';
    }
    return written;
}

i32 Base64Decode(u8* out, const char* in, i32 length)
{
    i32 written = 0;
    u32 group = 0;
    i32 count = 0;
    for (i32 i = 0; i < length; ++i)
    {
        if (in[i] == '=')
            break;
        i32 value = Base64Value(in[i]);
        if (value < 0)
            continue;
        group = (group << 6) | u32(value);
        if (++count == 4)
        {
            out[written++] = u8(group >> 16);
            out[written++] = u8(group >> 8);
            out[written++] = u8(group);
            group = 0;
            count = 0;
        }
    }
    switch (count)
    {
    case 1:
        return -1;
    case 2:
        out[written++] = u8(group >> 4);
        break;
    case 3:
        out[written++] = u8(group >> 10);
        out[written++] = u8(group >> 2);
        break;
    default:
        break;
    }
    return written;
}

// ---- URL escaping ----

u64 UrlEscape(char* dst, u64 dst_len, const char* src, const char* also_allowed)
{
    static const char unreserved[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~";
    if (dst_len == 0)
        return 0;
    u64 used = 0;
    for (const char* p = src; *p; ++p)
    {
        bool keep = std::strchr(unreserved, *p) != nullptr || (also_allowed && std::strchr(also_allowed, *p));
        u64 need = keep ? 1 : 3;
        if (used + need + 1 > dst_len)
        {
            dst[0] = '\0';
            return 0;
        }
        if (keep)
            dst[used++] = *p;
        else
        {
            std::snprintf(dst + used, 4, "%%%.2x", unsigned(u8(*p)));
            used += 3;
        }
    }
    dst[used] = '\0';
    return used;
}

void UrlUnescape(char* dst, i32 dst_size, const char* src)
{
    if (dst_size < 1)
        return;
    i32 written = 0;
    const char* p = src;
    while (*p && written < dst_size)
    {
        i32 high, low;
        // p[1] is checked before p[2] is read, so a text ending in "%" or "%x" is never overrun.
        if (p[0] == '%' && (high = StrHexDigitValue(p[1])) >= 0 && (low = StrHexDigitValue(p[2])) >= 0)
        {
            dst[written++] = char((high << 4) | low);
            p += 3;
        }
        else
            dst[written++] = *p++;
    }
    dst[written < dst_size ? written : dst_size - 1] = '\0';
}

// ---- Four-character codes ----

char* FormatFourCC(char* out, u32 value)
{
    u32 used = 0;
    for (u32 i = 0; i < 4; ++i)
    {
        u8 byte = u8(value >> (8 * i));
        if (IsAsciiAlnum(byte))
            out[used++] = char(byte);
        else
            used += u32(std::snprintf(out + used, FOURCC_TEXT_SIZE - used, "\"0x%02X\"", unsigned(byte)));
    }
    out[used] = '\0';
    return out;
}

// ---- UTF-8 ----

u32 Utf8SequenceLength(const u8* bytes, u64 size, u32* code_point)
{
    if (size == 0)
        return 0;
    const u8 lead = bytes[0];
    u32 length;
    u32 value;
    u32 smallest;
    if (lead < 0x80)
    {
        if (code_point)
            *code_point = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        value = lead & 0x1F;
        smallest = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        value = lead & 0x0F;
        smallest = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        value = lead & 0x07;
        smallest = 0x10000;
    }
    else
        return 0;
    if (size < length)
        return 0;
    for (u32 i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values beyond U+10FFFF are not UTF-8.
    if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    if (code_point)
        *code_point = value;
    return length;
}

bool Utf8IsValid(const char* text, u64 length)
{
    const u8* bytes = reinterpret_cast<const u8*>(text);
    u64 at = 0;
    while (at < length)
    {
        // Runs of ASCII are the common case.
        if (bytes[at] < 0x80)
        {
            ++at;
            continue;
        }
        const u32 step = Utf8SequenceLength(bytes + at, length - at, nullptr);
        if (step == 0)
            return false;
        at += step;
    }
    return true;
}

// ---- Log-safe text ----

char* EscapeForLog(char* dst, u64 dst_size, const char* text, u64 max_length)
{
    if (dst_size == 0)
        return dst;
    static const char HEX[] = "0123456789abcdef";
    u64 used = 0;
    u64 taken = 0;
    // Room is kept for "..." and the NUL.
    const u64 limit = dst_size > 4 ? dst_size - 4 : 0;
    bool cut = false;
    for (; text && text[taken]; ++taken)
    {
        if (taken >= max_length)
        {
            cut = true;
            break;
        }
        const u8 c = u8(text[taken]);
        const bool plain = c >= 0x20 && c < 0x7F && c != '\\';
        const u64 need = plain ? 1 : (c == '\\' ? 2 : 4);
        if (used + need > limit)
        {
            cut = true;
            break;
        }
        if (plain)
            dst[used++] = char(c);
        else if (c == '\\')
        {
            dst[used++] = '\\';
            dst[used++] = '\\';
        }
        else
        {
            dst[used++] = '\\';
            dst[used++] = 'x';
            dst[used++] = HEX[c >> 4];
            dst[used++] = HEX[c & 15];
        }
    }
    if (cut && dst_size > 4)
    {
        dst[used++] = '.';
        dst[used++] = '.';
        dst[used++] = '.';
    }
    dst[used < dst_size ? used : dst_size - 1] = '\0';
    return dst;
}
