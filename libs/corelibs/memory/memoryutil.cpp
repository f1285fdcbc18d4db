// Tag names, heap allocator records, memory and leak reports, the out-of-memory report and the
// memory options read from text.
#include "libs/corelibs/memory/memoryutil.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/file/path.h"

namespace
{
const char* const g_TagNames[] = {
    "Untagged", "Render", "Audio", "Debug", "UI", "VFX", "Manmade", "Characters", "Weapons", "Vehicles",
    "Landscape", "Biomes", "Roads", "Lights", "Atmosphere", "Post Effects", "Tools", "Tree Billboards", "Water",
    "GPU Vegetation Sampling", "GPU Vegetation Update", "AI", "Animation", "Console", "Animals", "Game", "Online",
    "Physics", "Resources", "Spawn", "Vegetation", "IO", "Profiling", "Texture streams", "User 0", "User 1",
    "User 2", "_COUNT_"};
constexpr u32 kNamedTags = 37;

const char* const g_KindNames[E_MEMORY_HEAP_ID_COUNT][E_MEMORY_TYPE_COUNT] = {
    {"cpu", "cpu_wc"}, {"onion", "garlic"}, {"debug", "debug_wc"}};

constexpr f64 kMiB = 1.0 / 1048576.0;
const char* const kLine = "[----------------------------------------------------------------------]";
const char* const kSeparator = "|----------------------------------------------------------------------|";
const char* const kEmpty = "|                                                                      |";

struct SHeapAllocator
{
    SAllocator m_Allocator;
    u32 m_Heap;
};

void* HeapAllocatorAlloc(SAllocator* allocator, u64 size, u32 alignment)
{
    u32 heap = reinterpret_cast<SHeapAllocator*>(allocator)->m_Heap;
    return MemoryAlloc(heap, size, alignment ? alignment : 1, MemoryScopeGetTag(), E_MEMORY_TYPE_CACHEABLE);
}

void HeapAllocatorFree(SAllocator* allocator, void* block)
{
    MemoryFree(reinterpret_cast<SHeapAllocator*>(allocator)->m_Heap, block);
}

SHeapAllocator g_HeapAllocators[E_MEMORY_HEAP_ID_COUNT] = {
    {{&HeapAllocatorAlloc, &HeapAllocatorFree}, 0},
    {{&HeapAllocatorAlloc, &HeapAllocatorFree}, 1},
    {{&HeapAllocatorAlloc, &HeapAllocatorFree}, 2},
};

void Emit(MemoryReportOutput output, void* user, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Emit(MemoryReportOutput output, void* user, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    output(user, line);
}

/// Reads the statistics of every heap; a heap without statistics stays zero.
void ReadAllStats(SMemoryHeapStats* stats)
{
    for (u32 heap = 0; heap < E_MEMORY_HEAP_ID_COUNT; ++heap)
    {
        std::memset(&stats[heap], 0, sizeof(stats[heap]));
        if (MemoryIsInitialized())
            MemoryHeapGetStats(heap, -1, &stats[heap]);
    }
}

// ---- Leak walk ----------------------------------------------------------------------------------
struct SLeakWalk
{
    const SMemoryLeakReportParams* m_Params;
    u32 m_Count;
    u64 m_Bytes;
    u64 m_TagCount[E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT];
    u64 m_TagBytes[E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT];
};

bool CountedTag(u32 tag)
{
    return tag <= 48 || tag == 57 || tag == 58;
}

void LeakHeader(const SMemoryLeakReportParams* p)
{
    const char* line = "[------------------------------------------------------------]";
    const char* separator = "|------------------------------------------------------------|";
    p->m_Output(p->m_User, line);
    Emit(p->m_Output, p->m_User, "| %-58s |", p->m_Title ? p->m_Title : "Memory leaks detected!");
    Emit(p->m_Output, p->m_User, "| %-58s |", p->m_Subtitle ? p->m_Subtitle : "");
    p->m_Output(p->m_User, separator);
    p->m_Output(p->m_User, "| Tag                                    Count          Size |");
    p->m_Output(p->m_User, separator);
}

bool LeakBlock(void* user, void*, u64 size, u32 tag, u32, u32)
{
    SLeakWalk* walk = static_cast<SLeakWalk*>(user);
    if (tag >= E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT || !CountedTag(tag))
        return true;
    const SMemoryLeakReportParams* p = walk->m_Params;
    if (walk->m_Count == 0)
        LeakHeader(p);
    ++walk->m_Count;
    walk->m_Bytes += size;
    ++walk->m_TagCount[tag];
    walk->m_TagBytes[tag] += size;
    if (p->m_Mode == 0)
    {
        char name[64];
        Emit(p->m_Output, p->m_User, "| %-32s    %8d    %10d |", MemoryTagDisplayName(tag, name), 1, i32(size));
    }
    return true;
}

/// Reads a number after an option: decimal, and hexadecimal when the decimal reading gives 0.
u64 ReadNumberAfter(const char* text, const char* option, bool hex_fallback)
{
    const char* at = std::strstr(text, option);
    if (!at)
        return 0;
    at += std::strlen(option);
    unsigned long long value = 0;
    if (std::sscanf(at, " %llu", &value) != 1)
        value = 0;
    if (value == 0 && hex_fallback && std::sscanf(at, " %llx", &value) != 1)
        value = 0;
    return value;
}
} // namespace

const char* MemoryTagName(u32 tag)
{
    return tag <= kNamedTags ? g_TagNames[tag] : "";
}

const char* MemoryTagDisplayName(u32 tag, char* buffer)
{
    const char* name = nullptr;
    if (tag < kNamedTags)
        name = g_TagNames[tag];
    else if (tag == 57)
        name = "Vendor";
    else if (tag == 58)
        name = "Platform";
    else if (tag == 61)
        name = "[ Pools ]";
    else if (tag == 62)
        name = "[ Metadata ]";
    else if (tag == 63)
        name = "[ Available ]";
    if (name)
        std::snprintf(buffer, 64, "%s", name);
    else
        std::snprintf(buffer, 64, "Tag %d", i32(tag));
    return buffer;
}

const char* MemoryKindName(u32 heap, u32 type)
{
    return heap < E_MEMORY_HEAP_ID_COUNT && type < E_MEMORY_TYPE_COUNT ? g_KindNames[heap][type] : "";
}

const char* MemoryTypeName(u32 type)
{
    return type == E_MEMORY_TYPE_CACHEABLE ? "cacheable" : type == E_MEMORY_TYPE_WRITE_COMBINE ? "write-combine" : "";
}

SAllocator* GetHeapAllocator(u32 heap)
{
    VD_ASSERT(heap < E_MEMORY_HEAP_ID_COUNT);
    return heap < E_MEMORY_HEAP_ID_COUNT ? &g_HeapAllocators[heap].m_Allocator : nullptr;
}

void MemoryReportToLog(void*, [[maybe_unused]] const char* line)
{
    VD_LOG_INFO("DEFAULT", "%s", line);
}

void MemoryReport(const char* title, const char* subtitle, MemoryReportOutput output, void* user)
{
    static SMemoryHeapStats s_Stats[E_MEMORY_HEAP_ID_COUNT]; // large: kept off the stack
    SMemoryHeapStats* stats = s_Stats;
    ReadAllStats(stats);
    const SArenaStats* columns[3] = {&stats[0].m_Arenas[0], &stats[1].m_Arenas[0], &stats[1].m_Arenas[1]};
    output(user, kLine);
    Emit(output, user, "|%-70s|", title ? title : "");
    Emit(output, user, "|%-70s|", subtitle ? subtitle : "");
    output(user, kSeparator);
    output(user, "| Tag                                  cpu   onion  garlic    total    |");
    output(user, kSeparator);
    f64 sums[3] = {0, 0, 0};
    for (u32 tag = 0; tag < E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT; ++tag)
    {
        f64 v[3];
        for (u32 c = 0; c < 3; ++c)
            v[c] = f64(columns[c]->m_Tags[tag][0]) * kMiB;
        if (columns[0]->m_Tags[tag][0] + columns[1]->m_Tags[tag][0] + columns[2]->m_Tags[tag][0] == 0)
            continue;
        char name[64];
        Emit(output, user, "| %-32s  %6.1f  %6.1f  %6.1f  (%6.1f)   |", MemoryTagDisplayName(tag, name), v[0], v[1],
             v[2], v[0] + v[1] + v[2]);
        for (u32 c = 0; c < 3; ++c)
            sums[c] += v[c];
    }
    output(user, kSeparator);
    Emit(output, user, "| %-32s  %6.1f  %6.1f  %6.1f  (%6.1f)   |", "Total", sums[0], sums[1], sums[2],
         sums[0] + sums[1] + sums[2]);
    output(user, kSeparator);
    output(user, kEmpty);
    struct SFigure
    {
        const char* m_Name;
        u64 SArenaStats::*m_Field;
    };
    const SFigure figures[] = {
        {"Reserved", &SArenaStats::m_Reserved}, {"Mapped", &SArenaStats::m_Committed}, {"Active", &SArenaStats::m_Active}};
    for (const SFigure& f : figures)
    {
        f64 v[3];
        for (u32 c = 0; c < 3; ++c)
            v[c] = f64(columns[c]->*f.m_Field) * kMiB;
        Emit(output, user, "| %-32s  %6.1f  %6.1f  %6.1f  (%6.1f)   |", f.m_Name, v[0], v[1], v[2], v[0] + v[1] + v[2]);
    }
    output(user, kEmpty);
    output(user, kSeparator);
    output(user, "| Pool         type         active   total   avail   waste    frag %   |");
    output(user, kSeparator);
    u64 active_sum[E_MEMORY_HEAP_ID_COUNT][E_MEMORY_TYPE_COUNT] = {};
    f64 total_sum[E_MEMORY_HEAP_ID_COUNT][E_MEMORY_TYPE_COUNT] = {};
    f64 avail_sum[E_MEMORY_HEAP_ID_COUNT][E_MEMORY_TYPE_COUNT] = {};
    f64 waste_sum[E_MEMORY_HEAP_ID_COUNT][E_MEMORY_TYPE_COUNT] = {};
    for (u32 bin = 0; bin < ARENA_BIN_COUNT; ++bin)
    {
        for (u32 heap = 0; heap < E_MEMORY_HEAP_ID_COUNT; ++heap)
        {
            for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
            {
                const SArenaBinStats& b = stats[heap].m_Arenas[type].m_Bins[bin];
                if (b.m_Capacity == 0 || b.m_Size == 0)
                    continue;
                f64 total = f64(b.m_Capacity * b.m_Size) * kMiB;
                f64 avail = f64((b.m_Capacity - b.m_Live) * b.m_Size) * kMiB;
                f64 waste = b.m_BlocksPerRun ? f64((b.m_Capacity / b.m_BlocksPerRun) * b.m_Waste) * kMiB : 0.0;
                i32 frag = i32((1.0 - f64(b.m_Live * b.m_Size) / f64(b.m_Capacity * b.m_Size)) * 100.0);
                Emit(output, user, "| %-12" PRIu64 " %-6s     %8" PRIu64 " %7.2f %7.2f %7.2f   %6d    |", b.m_Size,
                     MemoryKindName(heap, type), b.m_Live, total, avail, waste, frag);
                active_sum[heap][type] += b.m_Live;
                total_sum[heap][type] += total;
                avail_sum[heap][type] += avail;
                waste_sum[heap][type] += waste;
            }
        }
    }
    output(user, kSeparator);
    for (u32 heap = 0; heap < E_MEMORY_HEAP_ID_COUNT; ++heap)
    {
        for (u32 type = 0; type < E_MEMORY_TYPE_COUNT; ++type)
        {
            if (!active_sum[heap][type] && total_sum[heap][type] == 0 && avail_sum[heap][type] == 0 &&
                waste_sum[heap][type] == 0)
                continue;
            Emit(output, user, "| %-12s %-6s     %8d %7.2f %7.2f %7.2f             |", type == 0 ? "Total" : "",
                 MemoryKindName(heap, type), i32(active_sum[heap][type]), total_sum[heap][type], avail_sum[heap][type],
                 waste_sum[heap][type]);
        }
    }
    output(user, kLine);
}

u32 MemoryReportLeaks(const SMemoryLeakReportParams* params)
{
    SLeakWalk walk;
    std::memset(&walk, 0, sizeof(walk));
    walk.m_Params = params;
    if (MemoryIsInitialized())
        for (u32 heap = 0; heap < E_MEMORY_HEAP_ID_COUNT; ++heap)
            MemoryHeapWalk(heap, &LeakBlock, -1, &walk);
    if (walk.m_Count == 0)
        return 0;
    if (params->m_Mode == 1)
    {
        for (u32 tag = 0; tag < E_MEMORY_CONSTANTS_ALLOC_TAG_COUNT; ++tag)
        {
            if (!walk.m_TagCount[tag])
                continue;
            char name[64];
            Emit(params->m_Output, params->m_User, "| %-32s    %8d    %10d |", MemoryTagDisplayName(tag, name),
                 i32(walk.m_TagCount[tag]), i32(walk.m_TagBytes[tag]));
        }
    }
    const char* separator = "|------------------------------------------------------------|";
    params->m_Output(params->m_User, separator);
    Emit(params->m_Output, params->m_User, "| %-32s    %8d    %10d |", "Total", i32(walk.m_Count), i32(walk.m_Bytes));
    params->m_Output(params->m_User, separator);
    if (params->m_Footer && params->m_Footer[0])
        Emit(params->m_Output, params->m_User, "| %-58s |", params->m_Footer);
    params->m_Output(params->m_User, "[------------------------------------------------------------]");
    return walk.m_Count;
}

void MemoryOutOfMemoryReport(u64 size, u64 alignment, u32 tag, u32, u32 type)
{
    char subtitle[160];
    char name[64];
    std::snprintf(subtitle, sizeof(subtitle), "     size: %zu, align: %zu, type: %s, tag: %s", size_t(size),
                  size_t(alignment), MemoryTypeName(type), MemoryTagDisplayName(tag, name));
    MemoryReport(" Memory allocation failure:", subtitle, &MemoryReportToLog, nullptr);
    VD_ASSERT(false && "out of memory");
}

namespace
{
/// One option a source gave, kept until the log can take it (the options are read before it starts).
struct SMemoryOptionNote
{
    const char* m_Source;
    bool m_Refused;
    char m_Text[300];
};
SMemoryOptionNote s_Notes[24];
u32 s_NoteCount = 0;

void Note(const char* source, bool refused, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Note(const char* source, bool refused, const char* format, ...)
{
    if (!source || s_NoteCount >= sizeof(s_Notes) / sizeof(s_Notes[0]))
        return;
    SMemoryOptionNote& note = s_Notes[s_NoteCount++];
    note.m_Source = source;
    note.m_Refused = refused;
    va_list args;
    va_start(args, format);
    std::vsnprintf(note.m_Text, sizeof(note.m_Text), format, args);
    va_end(args);
}

/// ParseMemoryOptions with each option noted under `source` (null: nothing noted). With
/// `plain_names_only` (a settings file) a trace file must be a plain name: a path is refused.
bool ParseMemoryOptionsFrom(SMemoryInitParams* params, const char* text, const char* source, bool plain_names_only)
{
    if (!text || !text[0])
        return true;
    bool ok = true;
    struct SFlagOption
    {
        const char* m_Name;
        u32 m_Flags;
    };
    static const SFlagOption flag_options[] = {
        {"-mem_reserve", E_MEMORY_FLAG_RESERVE},
        {"-mem_debug", E_MEMORY_FLAG_DEBUG},
        {"-mem_tag", E_MEMORY_FLAG_TAG | E_MEMORY_FLAG_DEBUG},
        {"-mem_fill", E_MEMORY_FLAG_FILL},
        {"-mem_map", E_MEMORY_FLAG_MAP},
        {"-mem_age", E_MEMORY_FLAG_AGE},
        {"-mem_native", E_MEMORY_FLAG_NATIVE},
    };
    for (const SFlagOption& option : flag_options)
        if (std::strstr(text, option.m_Name))
        {
            params->m_Flags |= option.m_Flags;
            Note(source, false, "%s", option.m_Name);
        }
    if (std::strstr(text, "-mem_fill"))
        params->m_FillHeapMask |= 0x5;
    if (std::strstr(text, "-mem_panic_util"))
    {
        params->m_PanicCallback = &MemoryOutOfMemoryReport;
        Note(source, false, "-mem_panic_util");
    }
    if (const char* trace = std::strstr(text, "-mem_trace"))
    {
        params->m_Flags |= E_MEMORY_FLAG_TRACE;
        const char* rest = trace + std::strlen("-mem_trace");
        if (*rest == ':')
        {
            char host[124] = {};
            int port = 0;
            if (std::sscanf(rest + 1, "%123[^: \t\r\n]:%d", host, &port) == 2 && port > 0 && port < 65536)
            {
                std::memcpy(params->m_TraceHost, host, sizeof(host));
                params->m_TracePort = port;
                Note(source, false, "-mem_trace:%s:%d", host, port);
            }
            else if (std::sscanf(rest + 1, "%123[^: \t\r\n]", host) == 1)
            {
                std::memcpy(params->m_TraceHost, host, sizeof(host));
                Note(source, false, "-mem_trace:%s", host);
            }
            else
                ok = false;
        }
        else if (*rest == '=')
        {
            char path[260] = {};
            if (std::sscanf(rest + 1, "%259s", path) != 1)
                ok = false;
            else if (plain_names_only && !PathIsPlainName(path))
            {
                // A data folder must not aim a file the program writes at any file of the user's.
                Note(source, true, "-mem_trace=%s (a trace file named here is a plain name)", path);
                ok = false;
            }
            else
            {
                std::memcpy(params->m_TraceFileName, path, sizeof(path));
                Note(source, false, "-mem_trace=%s", path);
            }
        }
        else
            Note(source, false, "-mem_trace");
    }
    if (std::strstr(text, "-mem_shark"))
    {
        params->m_Flags |= E_MEMORY_FLAG_SHARK;
        params->m_SharkMinSize = i64(ReadNumberAfter(text, "-mem_shark_min", false));
        params->m_SharkMaxSize = i64(ReadNumberAfter(text, "-mem_shark_max", false));
        params->m_SharkHeapMask = u32(ReadNumberAfter(text, "-mem_shark_heaps", true));
        params->m_SharkTagMask = ReadNumberAfter(text, "-mem_shark_tags", true);
        Note(source, false, "-mem_shark (min %lld, max %lld, heaps 0x%x, tags 0x%llx)",
             (long long)params->m_SharkMinSize, (long long)params->m_SharkMaxSize, params->m_SharkHeapMask,
             (unsigned long long)params->m_SharkTagMask);
    }
    return ok;
}
} // namespace

bool ParseMemoryOptions(SMemoryInitParams* params, const char* text)
{
    return ParseMemoryOptionsFrom(params, text, nullptr, false);
}

bool MemoryOptionsLoad(SMemoryInitParams* params, const char* config_path, int argc, const char* const* argv)
{
    std::memset(params, 0, sizeof(*params));
    s_NoteCount = 0;
    bool ok = ParseMemoryOptions(params, MEMORY_DEFAULT_OPTIONS);
    if (config_path)
    {
        if (FILE* file = std::fopen(config_path, "rb"))
        {
            static char s_Text[65537];
            size_t length = std::fread(s_Text, 1, sizeof(s_Text) - 1, file);
            s_Text[length] = '\0';
            std::fclose(file);
            ok = ParseMemoryOptionsFrom(params, s_Text, MEMORY_CONFIG_FILE, true) && ok;
        }
    }
    // The arguments are read as one text, so that an option and its value may be separate arguments.
    static char s_CommandLine[32768];
    size_t used = 0;
    s_CommandLine[0] = '\0';
    for (int i = 1; i < argc && argv[i]; ++i)
    {
        int written = std::snprintf(s_CommandLine + used, sizeof(s_CommandLine) - used, "%s%s", used ? " " : "", argv[i]);
        if (written < 0 || size_t(written) >= sizeof(s_CommandLine) - used)
            break;
        used += size_t(written);
    }
    return ParseMemoryOptionsFrom(params, s_CommandLine, "the command line", false) && ok;
}

void MemoryOptionsLogAccepted()
{
    for (u32 i = 0; i < s_NoteCount; ++i)
    {
        const SMemoryOptionNote& note = s_Notes[i];
        if (note.m_Refused)
            VD_LOG_WARNING("DEFAULT", "Memory option from %s refused: %s", note.m_Source, note.m_Text);
        else
            VD_LOG_INFO("DEFAULT", "Memory option from %s: %s", note.m_Source, note.m_Text);
    }
}
