// Small base helpers: ring buffer, text helpers, loading lock, main thread, hashed names.
#include "components/base/basehelpers.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/thread.h"
#include "libs/hashstring/hashstring.h"

// ---- Ring buffer ----

CByteRingBuffer::CByteRingBuffer(u64 capacity)
    : m_Data(capacity ? new u8[capacity] : nullptr), m_Capacity(capacity), m_ReadPosition(0), m_Fill(0)
{
}

CByteRingBuffer::~CByteRingBuffer()
{
    delete[] m_Data;
}

u64 CByteRingBuffer::Write(const void* bytes, u64 length)
{
    const u8* source = static_cast<const u8*>(bytes);
    u64 stored = 0;
    while (stored < length && m_Fill < m_Capacity)
    {
        const u64 write_position = (m_ReadPosition + m_Fill) % m_Capacity;
        const u64 piece = std::min({length - stored, m_Capacity - m_Fill, m_Capacity - write_position});
        std::memcpy(m_Data + write_position, source + stored, piece);
        m_Fill += piece;
        stored += piece;
    }
    return stored;
}

u64 CByteRingBuffer::Read(void* destination, u64 length)
{
    u8* target = static_cast<u8*>(destination);
    u64 read = 0;
    while (read < length && m_Fill > 0)
    {
        const u64 piece = std::min({length - read, m_Fill, m_Capacity - m_ReadPosition});
        std::memcpy(target + read, m_Data + m_ReadPosition, piece);
        m_ReadPosition = (m_ReadPosition + piece) % m_Capacity;
        m_Fill -= piece;
        read += piece;
    }
    return read;
}

// ---- Loading lock and main thread ----

namespace
{
std::atomic<i32> s_LoadingLockCount{0};
std::atomic<u32> s_MainThreadId{0};
} // namespace

Base::SLoadingLock::SLoadingLock()
{
    ++s_LoadingLockCount;
}

Base::SLoadingLock::~SLoadingLock()
{
    --s_LoadingLockCount;
}

std::shared_ptr<Base::SLoadingLock> CreateLoadingLock()
{
    return std::make_shared<Base::SLoadingLock>();
}

bool IsLoadingLocked()
{
    return s_LoadingLockCount.load() > 0;
}

void SetMainThread()
{
    s_MainThreadId = ThreadGetCurrentID();
}

bool IsMainThread()
{
    return s_MainThreadId.load() == ThreadGetCurrentID();
}

// ---- Text conversions ----

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring result;
    const u8* p = reinterpret_cast<const u8*>(text.data());
    const u8* end = p + text.size();
    while (p < end)
    {
        u32 code = *p++;
        u32 extra = 0;
        u32 minimum = 0;
        if (code < 0x80)
            extra = 0;
        else if ((code & 0xE0) == 0xC0)
            extra = 1, code &= 0x1F, minimum = 0x80;
        else if ((code & 0xF0) == 0xE0)
            extra = 2, code &= 0x0F, minimum = 0x800;
        else if ((code & 0xF8) == 0xF0)
            extra = 3, code &= 0x07, minimum = 0x10000;
        else
            return std::wstring();
        if (u64(end - p) < extra)
            return std::wstring();
        for (u32 i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xC0) != 0x80)
                return std::wstring();
            code = (code << 6) | (*p & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::wstring();
        result.push_back(wchar_t(code));
    }
    return result;
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string result;
    for (wchar_t wide : text)
    {
        const u32 code = u32(wide);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::string();
        if (code < 0x80)
            result.push_back(char(code));
        else if (code < 0x800)
        {
            result.push_back(char(0xC0 | (code >> 6)));
            result.push_back(char(0x80 | (code & 0x3F)));
        }
        else if (code < 0x10000)
        {
            result.push_back(char(0xE0 | (code >> 12)));
            result.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(char(0x80 | (code & 0x3F)));
        }
        else
        {
            result.push_back(char(0xF0 | (code >> 18)));
            result.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            result.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            result.push_back(char(0x80 | (code & 0x3F)));
        }
    }
    return result;
}

const std::string& GetDebugOutputFolder()
{
    static const std::string folder = []() {
        char directory[4096];
        if (!getcwd(directory, sizeof(directory)))
            return std::string();
        return std::string(directory) + "/DebugOutput/";
    }();
    return folder;
}

bool HasDebugOutputFolder()
{
    return !GetDebugOutputFolder().empty();
}

std::string GetUrlHost(const std::string& text)
{
    const size_t scheme = text.find("//");
    if (scheme == std::string::npos)
        return text;
    const size_t start = scheme + 2;
    const size_t slash = text.find('/', start);
    return text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
}

// ---- Hashed names ----

u32 RegisterHashedName(const char* text)
{
    const u32 hash = HashString(text);
    HashStringRegister(hash, text);
    return hash;
}

u32 RegisterHashedName(const char* begin, const char* end)
{
    const std::string text(begin, end);
    const u32 hash = HashData(text.data(), text.size(), 0);
    HashStringRegister(hash, text.c_str());
    return hash;
}

u64 RegisterHashedName64(const char* text)
{
    const u64 hash = HashString64(text);
    HashStringRegister(hash, text);
    return hash;
}

u64 RegisterHashedName64(const char* begin, const char* end)
{
    const std::string text(begin, end);
    const u64 hash = HashData64(text.data(), i32(text.size()), 0);
    HashStringRegister(hash, text.c_str());
    return hash;
}

char* DuplicateStringWith(void* (*allocate)(u64 size, u64 alignment), const char* text)
{
    if (!text)
        return nullptr;
    const u64 size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(allocate(size, 1));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// ---- Cutting texts ----

std::vector<std::string> SplitText(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    if (text.empty() || separator.empty())
        return pieces;
    size_t start = 0;
    for (size_t found = text.find(separator); found != std::string::npos; found = text.find(separator, start))
    {
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

void TokenizeText(const char* text, const char* delimiters, std::vector<STokenText>& tokens)
{
    const size_t length = std::strlen(text);
    VD_ASSERT(length < 3072);
    if (length >= 3072)
        return;
    const char* p = text;
    while (*p)
    {
        const size_t run = std::strcspn(p, delimiters);
        if (run > 0)
        {
            STokenText token;
            const size_t kept = std::min<size_t>(run, sizeof(token.m_Text) - 1);
            std::memcpy(token.m_Text, p, kept);
            token.m_Text[kept] = '\0';
            tokens.push_back(token);
            p += run;
        }
        else
            ++p;
    }
}

i32 CompareTextNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        const i32 ca = (*a >= 'A' && *a <= 'Z') ? *a + 32 : u8(*a);
        const i32 cb = (*b >= 'A' && *b <= 'Z') ? *b + 32 : u8(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// ---- Streaming installation ----

i32 StreamInstallInit()
{
    return E_SIS_ERROR_NOT_IMPLEMENTED;
}

void StreamInstallShutdown()
{
}

bool StreamInstallIsInstalling(const void*)
{
    return false;
}

bool StreamInstallSetCallback(const void*, StreamInstallCallback)
{
    return false;
}

bool StreamInstallIsAvailable()
{
    return false;
}
