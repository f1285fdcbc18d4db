// Event names: the sorted list of known names, name parsing and the hash-to-name lookups.
#include "components/events/eventnames.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "components/filesystem/file.h"
#include "components/base/tdflibrarybuilder.h"
#include "components/base/tdfrecordarray.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/hashstring/hashstring.h"
#include "libs/io/vfs.h"
#include "libs/tdf/tdfread.h"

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

const char* const NAME_FILE = "allhashes.hashc";
const char* const TABLE_FILE = "eventlookuptable.eventlookuptable";

struct SEventLookup
{
    u32 m_Hash;
    u32 m_Index;
};

/// The loaded table: every named hash and the offset of its name in the name file, sorted by hash.
struct SEventLookupTable
{
    TTdfRecordArray<SEventLookup> m_Events;
};

const STdfLibraryMember LOOKUP_MEMBERS[] = {{"Hash", "uint32", 0}, {"Index", "uint32", 4}};
const STdfLibraryMember TABLE_MEMBERS[] = {{"Events", "A[EventLookup]", 0}};
const STdfLibraryType EVENT_LOOKUP_TYPES[] = {
    {"EventLookup", 8, 4, HashString("EventLookup"), nullptr, LOOKUP_MEMBERS, 2},
    {"A[EventLookup]", 16, 8, HashString("A[EventLookup]"), "EventLookup", nullptr, 0},
    {"EventLookupTable", 16, 8, EVENT_LOOKUP_TABLE_TYPE_HASH, nullptr, TABLE_MEMBERS, 1},
};

STdfContext* s_EventLookupContext = nullptr;
SEventLookupTable* s_EventLookup = nullptr;
// A name read from the name file; valid until the next such lookup.
char s_NameBuffer[1024];

/// The size of a file in the virtual file system that file streams read through.
bool FileSizeInVfs(const char* path, u64* out_size)
{
    SVfs* vfs = GetFileHackVfs();
    return vfs && VfsGetFileSize(vfs, path, out_size) == E_VFS_ERROR_OK;
}

/// The table entry of a hash, or null.
const SEventLookup* FindInTable(u32 hash)
{
    return s_EventLookup ? FindByHash(s_EventLookup->m_Events, hash) : nullptr;
}

/// Reads the name at the entry's offset of the name file into the shared buffer; null when the read
/// fails or the name does not start with the prefix.
const char* ReadNameFromFile(const SEventLookup& entry, const char* prefix, u32 prefix_length)
{
    SVfs* vfs = GetFileHackVfs();
    u64 read = 0;
    if (!vfs || VfsReadFile(vfs, NAME_FILE, entry.m_Index, s_NameBuffer, sizeof(s_NameBuffer) - 1, &read) != E_VFS_ERROR_OK)
        return nullptr;
    s_NameBuffer[read] = 0;
    if (prefix && (read < prefix_length || std::strncmp(s_NameBuffer, prefix, prefix_length) != 0))
        return nullptr;
    const u32 start = prefix ? prefix_length : 0;
    if (char* tab = std::strchr(s_NameBuffer + start, '\t'))
        *tab = 0;
    return s_NameBuffer;
}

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
    const u32 low = LowerBoundByHash(names.data(), u32(names.size()), hash);
    if (out_position)
        *out_position = low;
    return (low < names.size() && names[low].m_Hash == hash) || FindInTable(hash) != nullptr;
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
    std::vector<SKnownName>& names = KnownNames();
    IsEventNameKnown(hash, &position);
    if (position < names.size() && names[position].m_Hash == hash)
    {
        const char* text = names[position].m_Text;
        if (!prefix || std::strncmp(text, prefix, prefix_length) == 0)
            return text;
        return nullptr;
    }
    if (const SEventLookup* entry = FindInTable(hash))
        return ReadNameFromFile(*entry, prefix, prefix_length);
    if (prefix)
        return nullptr;
#if VD_HASH_REGISTRY_ENABLED
    // A name the hash-name registry knows ("<id> = <name>") is remembered like a registered one.
    const char* registered = HashStringLookup(hash, "event");
    if (const char* separator = std::strstr(registered, " = "); separator && separator[3])
        return AddKnownEventName(hash, separator + 3, position);
#endif
    return AddKnownEventName(hash, nullptr, position);
}

u32 GetKnownEventNameCount()
{
    return u32(KnownNames().size());
}

bool LoadEventLookupTypeLibrary(STdfContext* context)
{
    std::vector<u8> library;
    return TdfBuildTypeLibrary("EventLookup.tdf in  ", EVENT_LOOKUP_TYPES, ARRAY_LENGTH(EVENT_LOOKUP_TYPES), &library) &&
           TdfContextReadTypeLibraryEx(context, library.data(), library.size(), 3) == E_TDF_ERROR_OK;
}

void LoadEventLookupTable()
{
    u64 size = 0;
    if (!FileSizeInVfs(NAME_FILE, &size))
    {
        VD_LOG_WARNING("EVENT", "No hash lookup table found (%s). String debugging not available", NAME_FILE);
        return;
    }
    if (!FileSizeInVfs(TABLE_FILE, &size))
    {
        VD_LOG_WARNING("EVENT", "No hash lookup table found (%s). String debugging not available", TABLE_FILE);
        return;
    }
    if (!s_EventLookupContext)
        s_EventLookupContext = TdfContextCreateDefault();
    if (!s_EventLookupContext)
        return;
    if (!LoadEventLookupTypeLibrary(s_EventLookupContext))
        VD_LOG_ERROR("EVENT", "Read tdf type library for events failed");

    std::vector<u8> table(size);
    u64 read = 0;
    if (VfsReadFile(GetFileHackVfs(), TABLE_FILE, 0, table.data(), size, &read) != E_VFS_ERROR_OK || read != size)
    {
        VD_LOG_WARNING("EVENT", "Can read hash lookup table (%s). String debugging not available", TABLE_FILE);
        return;
    }
    STdfInstanceInfo info;
    const ETdfError result = TdfGetInstanceInfo(s_EventLookupContext, table.data(), size, 0, &info);
    if (result != E_TDF_ERROR_OK && result != E_TDF_ERROR_UNRESOLVED_TYPES)
    {
        VD_LOG_ERROR("EVENT", "Failed to get TDF instance info from '%s' - %s", TABLE_FILE, TdfGetErrorName(result));
        return;
    }
    STdfReadParams params;
    TdfReadParamsInit(&params, table.data(), size, info.m_NameHash, info.m_TypeHash);
    STdfReadResult instance = {};
    const ETdfError read_result = TdfContextReadInstance(s_EventLookupContext, &params, &instance);
    VD_ASSERT(read_result == E_TDF_ERROR_OK);
    if (read_result != E_TDF_ERROR_OK || info.m_TypeHash != EVENT_LOOKUP_TABLE_TYPE_HASH)
    {
        // Only a table of the expected type is used (its records are read as such).
        TdfContextFree(s_EventLookupContext, instance.m_Instance);
        return;
    }
    TdfContextFree(s_EventLookupContext, s_EventLookup);
    s_EventLookup = static_cast<SEventLookupTable*>(instance.m_Instance);
    VD_ASSERT(s_EventLookup != 0x0);
}

void UnloadEventNames()
{
    std::vector<SKnownName>& names = KnownNames();
    for (SKnownName& entry : names)
        std::free(entry.m_Text);
    names.clear();
    names.shrink_to_fit();
    if (s_EventLookupContext)
    {
        TdfContextFree(s_EventLookupContext, s_EventLookup);
        TdfContextDestroy(s_EventLookupContext);
    }
    s_EventLookup = nullptr;
    s_EventLookupContext = nullptr;
}

} // namespace NEvent
