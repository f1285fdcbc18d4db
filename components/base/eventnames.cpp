// Event names: the sorted list of known names, name parsing and the hash-to-name lookups.
#include "components/base/eventnames.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "libs/corelibs/file.h"
#include "libs/corelibs/hash.h"
#include "libs/corelibs/log.h"
#include "libs/corelibs/printf.h"

namespace NEvent
{
namespace
{
struct SKnownName
{
    u32 m_Hash;
    char* m_Text;
};

// Sorted by hash, one entry per hash; read and written on the thread that registers events.
std::vector<SKnownName>& KnownNames()
{
    static std::vector<SKnownName> s_Names;
    return s_Names;
}

bool DefaultFileSize(const char* path, u64* out_size)
{
    return FileGetSizeByPath(path, out_size) == E_FILE_OK;
}

EventFileSizeFunc s_FileSize = &DefaultFileSize;

const char* const NAME_FILE = "allhashes.hashc";
const char* const TABLE_FILE = "eventlookuptable.eventlookuptable";

char* CopyText(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}
} // namespace

bool IsEventNameKnown(u32 hash, u32* out_position)
{
    std::vector<SKnownName>& names = KnownNames();
    u32 low = 0;
    u32 high = u32(names.size());
    while (low < high)
    {
        const u32 mid = low + (high - low) / 2;
        if (names[mid].m_Hash < hash)
            low = mid + 1;
        else
            high = mid;
    }
    if (out_position)
        *out_position = low;
    return low < names.size() && names[low].m_Hash == hash;
}

const char* AddKnownEventName(u32 hash, const char* text, u32 position)
{
    char buffer[16];
    if (!text)
    {
        SNPrintf(buffer, sizeof(buffer), "0x%08X", hash);
        text = buffer;
    }
    std::vector<SKnownName>& names = KnownNames();
    if (position > names.size())
        position = u32(names.size());
    SKnownName entry = {hash, CopyText(text)};
    names.insert(names.begin() + position, entry);
    return entry.m_Text;
}

void RememberEventName(u32 hash, const char* text)
{
    u32 position = 0;
    if (!IsEventNameKnown(hash, &position))
        AddKnownEventName(hash, text, position);
}

u32 ParseEventNames(const char* text, SEventId* out_ids, u32 max_count)
{
    if (!text)
        return 0;
    char token[MAX_EVENT_NAME_LENGTH];
    u32 length = 0;
    u32 count = 0;
    bool overlong = false;
    for (const char* c = text;; ++c)
    {
        const char ch = *c;
        if (ch != ' ' && ch != 0)
        {
            // A token that does not fit is reported once and left out whole.
            if (length + 1 >= MAX_EVENT_NAME_LENGTH)
            {
                if (!overlong)
                    VD_ASSERT(size_t(length) < MAX_EVENT_NAME_LENGTH - 1 &&
                              "size_t(token_pos - token) < max_event_length");
                overlong = true;
                continue;
            }
            token[length++] = char(std::tolower(static_cast<unsigned char>(ch)));
            continue;
        }
        if (length > 0 && !overlong)
        {
            VD_ASSERT(count < max_count && "event_count < max_events");
            if (count < max_count)
            {
                token[length] = 0;
                const u32 hash = HashData(token, length, 0);
                out_ids[count++] = SEventId(hash, 0);
                RememberEventName(hash, token);
            }
        }
        length = 0;
        overlong = false;
        if (ch == 0)
            break;
    }
    return count;
}

const char* LookupEventName(u32 hash, const char* prefix, u32 prefix_length)
{
    u32 position = 0;
    if (IsEventNameKnown(hash, &position))
    {
        const char* text = KnownNames()[position].m_Text;
        if (!prefix || std::strncmp(text, prefix, prefix_length) == 0)
            return text;
        return nullptr;
    }
    if (prefix)
        return nullptr;
    return AddKnownEventName(hash, nullptr, position);
}

u32 GetKnownEventNameCount()
{
    return u32(KnownNames().size());
}

void LoadEventLookupTable()
{
    u64 size = 0;
    if (!s_FileSize(NAME_FILE, &size))
    {
        VD_LOG_WARNING("EVENT", "No hash lookup table found (%s). String debugging not available", NAME_FILE);
        return;
    }
    if (!s_FileSize(TABLE_FILE, &size))
    {
        VD_LOG_WARNING("EVENT", "No hash lookup table found (%s). String debugging not available", TABLE_FILE);
        return;
    }
    // The table is a typed-data instance; this build has no typed-data reader for it yet, so names come
    // from registrations only.
    VD_LOG_ERROR("EVENT", "Read tdf type library for events failed");
}

void UnloadEventNames()
{
    std::vector<SKnownName>& names = KnownNames();
    for (SKnownName& entry : names)
        std::free(entry.m_Text);
    names.clear();
    names.shrink_to_fit();
}

void SetEventFileSizeFunc(EventFileSizeFunc func)
{
    s_FileSize = func ? func : &DefaultFileSize;
}
} // namespace NEvent
